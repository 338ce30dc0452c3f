# The native service-name tables are checked against the reference data they are generated from.
target_compile_definitions(${target} PRIVATE
  NATIVE_SERVICES_CSV="${CMAKE_SOURCE_DIR}/Core/source/platform/native-services-x86.csv")
# The transport's tests take deliveries from the agent stand-in as a process of its own.
add_dependencies(${target} KWZTPNAgent)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
# A test that reaches the host's folders directly holds its descriptors in the layer's owner.
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer)
# The logger's exit test runs a program of its own, whose boot log no other test writes.
add_dependencies(${target} logger-exit-peer)
target_compile_definitions(${target} PRIVATE LOGGER_EXIT_PEER="$<TARGET_FILE:logger-exit-peer>")
