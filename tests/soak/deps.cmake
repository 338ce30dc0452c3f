# The soak runs the real tray program against this program as the agent's side of the channel: it
# builds the agent's messages as the stand-in does and reaches the session's desktop.
target_link_libraries(${target} PRIVATE agentstandin oslayer-machine-core)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/soak)
add_dependencies(${target} KWZTPNUI KWZTPNMonitor KWZTPNAgent KWZTPNWatcher)
target_compile_definitions(${target} PRIVATE TRAY_PROGRAM="$<TARGET_FILE:KWZTPNUI>"
                                             MONITOR_PROGRAM="$<TARGET_FILE:KWZTPNMonitor>"
                                             AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>"
                                             WATCHER_PROGRAM="$<TARGET_FILE:KWZTPNWatcher>"
                                             KWZ_OUTSIDE_RESOURCES="${CMAKE_SOURCE_DIR}/outside/resources")
# The reportable events of the sample configuration, so that the agent's events reach the activity page.
target_compile_definitions(${target} PRIVATE KWZ_SAMPLE_CONFIG="${KWZ_SAMPLE_CONFIG_DIR}")
add_dependencies(${target} sample-config)
# The tray's bound on the detections that wait, which the ledger checks.
target_link_libraries(${target} PRIVATE traymodels)
