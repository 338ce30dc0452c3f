# The product's stories (stories_test.py): the product installed in a throw-away machine by
# scripts/install-product from this build, its tray program run as ordinary users, and a person in
# headless Chromium at the sessions' desktops. One browser at a time; screenshots under
# browser-screenshots/stories/<story>/ of the build folder; the source tree gets no compiled python.
set(STORIES first_start_and_registration two_users_in_two_sessions_at_once agent_stopped_by_the_utility
            language_switched_to_german update_offered_and_downloaded)
foreach(story ${STORIES})
  add_test(NAME story.${story}
           COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/stories_test.py ${PROJECT_BINARY_DIR}
                   ${PROJECT_BINARY_DIR}/browser-screenshots/stories Stories.test_${story})
  set_tests_properties(story.${story} PROPERTIES TIMEOUT 300 LABELS "browser;stories" RESOURCE_LOCK browser
                       SKIP_REGULAR_EXPRESSION "OK \\(skipped=")
endforeach()
