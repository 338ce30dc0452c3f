# The layer's tests also reach its internal interfaces (path mapping, handle table, waits).
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer/src)
# The pipe tests start a peer program as another process.
add_dependencies(${target} pipe-peer)
target_compile_definitions(${target} PRIVATE PIPE_PEER_PROGRAM="$<TARGET_FILE:pipe-peer>")
