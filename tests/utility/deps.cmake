# The command utility's code is linked in; the agent stand-in receives what it sends, and the
# programs themselves are run as processes.
target_link_libraries(${target} PRIVATE utilitycommands)
add_dependencies(${target} KWZTPNAgent)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
