# The layer's tests also reach the machine's shared code (machine.conf, accounts, the daemon's
# process and protocol, a service's image path) and the layer's shared base.
target_link_libraries(${target} PRIVATE oslayer-internals)
# The machine tool is tested as the program it is.
target_compile_definitions(${target} PRIVATE OSLAYER_MACHINE_PROGRAM="$<TARGET_FILE:oslayer-machine>")
add_dependencies(${target} oslayer-machine)
# Process and shell tests install the process peer (tests/peers) into their machine as a program.
target_compile_definitions(${target} PRIVATE PROCESS_PEER_PROGRAM="$<TARGET_FILE:process-peer>")
add_dependencies(${target} process-peer)
# The desktop's browser view: its access checks, resource paths and dialog pages.
target_link_libraries(${target} PRIVATE desktop-web)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer/desktop/web)
# The desktop's tests read its state as JSON; its shell parts (notification area, message boxes,
# popup menus) are tested as tables too.
target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json oslayer-desktop-shell)
