# The watcher's tests run the program itself, the agent stand-in beside it, install them as the
# product's setup does (the installer library through the host program), and reach the watcher's
# pieces through its library.
target_link_libraries(${target} PRIVATE watcherservice)
add_dependencies(${target} KWZTPNWatcher KWZTPNAgent Installer host watcher-status-peer)
target_compile_definitions(${target} PRIVATE WATCHER_PROGRAM="$<TARGET_FILE:KWZTPNWatcher>"
                                             AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>"
                                             INSTALLER_LIBRARY="$<TARGET_FILE:Installer>"
                                             HOST_PROGRAM="$<TARGET_FILE:host>"
                                             WATCHER_STATUS_PEER="$<TARGET_FILE:watcher-status-peer>")
