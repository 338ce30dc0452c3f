# The command utility's code is linked in; the agent stand-in receives what it sends, and the
# programs themselves are run as processes: the library through the host program, and QuietHelper.
target_link_libraries(${target} PRIVATE utilitycommands)
add_dependencies(${target} KWZTPNAgent Utility host QuietHelper)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>"
                                             UTILITY_LIBRARY="$<TARGET_FILE:Utility>"
                                             HOST_PROGRAM="$<TARGET_FILE:host>"
                                             QUIET_HELPER_PROGRAM="$<TARGET_FILE:QuietHelper>")
# QuietHelper's resources: its icon is the product's application icon, found again in the program's
# resource section.
target_compile_definitions(${target} PRIVATE OBJCOPY_PROGRAM="${CMAKE_OBJCOPY}"
    APPLICATION_ICON="${CMAKE_SOURCE_DIR}/outside/resources/PanelShared.dll/icons/150.ico")
