# The layer's tests also reach its internal interfaces (path mapping, handle table, waits, the
# daemon's protocol).
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer/src ${PROJECT_SOURCE_DIR}/oslayer/daemon)
# The pipe tests start a peer program as another process.
add_dependencies(${target} pipe-peer)
target_compile_definitions(${target} PRIVATE PIPE_PEER_PROGRAM="$<TARGET_FILE:pipe-peer>")
# The machine tool is tested as the program it is.
target_compile_definitions(${target} PRIVATE OSLAYER_MACHINE_PROGRAM="$<TARGET_FILE:oslayer-machine>")
add_dependencies(${target} oslayer-machine)
# Parts of the daemon tested on their own.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer/daemon/ImagePath.cpp)
