# The agent stand-in's checks are tested in its library; its behaviour through the program itself.
target_link_libraries(${target} PRIVATE agentstandin)
add_dependencies(${target} KWZTPNAgent)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
# The host program is tested with a probe library.
add_dependencies(${target} host host-probe)
target_compile_definitions(${target} PRIVATE HOST_PROGRAM="$<TARGET_FILE:host>"
                                             HOST_PROBE_LIBRARY="$<TARGET_FILE:host-probe>")
# The process-scanner stand-in is started as the watchdog starts it.
add_dependencies(${target} KWZTPNMonitor)
target_compile_definitions(${target} PRIVATE MONITOR_PROGRAM="$<TARGET_FILE:KWZTPNMonitor>")
# The stories kept beside the agent stand-in.
target_compile_definitions(${target} PRIVATE AGENT_SCENARIOS="${PROJECT_SOURCE_DIR}/outside/agent/scenarios")
# The product's resource libraries are checked where they lie.
target_compile_definitions(${target} PRIVATE KWZ_OUTSIDE_RESOURCES="${CMAKE_SOURCE_DIR}/outside/resources")
# The update installer stand-in is run where the agent stand-in leaves it.
add_dependencies(${target} update-installer)
target_compile_definitions(${target} PRIVATE UPDATE_INSTALLER_PROGRAM="$<TARGET_FILE:update-installer>")
# The help viewer and browser stand-ins are checked through the session desktop's state.
target_link_libraries(${target} PRIVATE oslayer-machine-core nlohmann_json::nlohmann_json)
