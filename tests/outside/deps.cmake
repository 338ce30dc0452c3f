# The agent stand-in's checks are tested in its library; its behaviour through the program itself.
target_link_libraries(${target} PRIVATE agentstandin)
add_dependencies(${target} KWZTPNAgent)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
