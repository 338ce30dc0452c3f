# The product's stories (stories_test.py): the product installed in a throw-away machine by
# scripts/install-product from this build, its tray program run as ordinary users, and a person in
# headless Chromium at the sessions' desktops. One browser at a time; screenshots under
# browser-screenshots/stories/<story>/ of the build folder; the source tree gets no compiled python.
set(STORIES first_start_and_registration two_users_in_two_sessions_at_once
            detection_removed_quarantined_and_restored detection_trusted_then_deleted_from_the_allowed_items
            update_offered_and_downloaded shutdown_detected_then_shut_down_by_an_administrator_and_started_again
            agent_stopped_by_the_utility_while_its_dialogs_are_open language_switched_to_german_in_the_control_center
            language_switched_to_german_at_the_next_log_on)
foreach(story ${STORIES})
  add_test(NAME story.${story}
           COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/stories_test.py ${PROJECT_BINARY_DIR}
                   ${PROJECT_BINARY_DIR}/browser-screenshots/stories Stories.test_${story})
  set_tests_properties(story.${story} PROPERTIES TIMEOUT 300 LABELS "browser;stories" RESOURCE_LOCK browser
                       SKIP_REGULAR_EXPRESSION "OK \\(skipped=")
endforeach()
