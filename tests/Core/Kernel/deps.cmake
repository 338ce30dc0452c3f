# The command channel's tests send to the agent stand-in as a process of its own.
add_dependencies(${target} KWZTPNAgent)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
