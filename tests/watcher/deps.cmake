# The watcher's tests run the program itself, the agent stand-in beside it, and reach the watcher's
# pieces through its library.
target_link_libraries(${target} PRIVATE watcherservice)
add_dependencies(${target} KWZTPNWatcher KWZTPNAgent)
target_compile_definitions(${target} PRIVATE WATCHER_PROGRAM="$<TARGET_FILE:KWZTPNWatcher>"
                                             AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
