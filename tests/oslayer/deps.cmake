# The layer's tests also reach its internal interfaces (path mapping, handle table, waits, the
# daemon's protocol).
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer/src ${PROJECT_SOURCE_DIR}/oslayer/daemon
                                              ${PROJECT_SOURCE_DIR}/oslayer)
# The machine tool is tested as the program it is.
target_compile_definitions(${target} PRIVATE OSLAYER_MACHINE_PROGRAM="$<TARGET_FILE:oslayer-machine>")
add_dependencies(${target} oslayer-machine)
# Parts of the daemon tested on their own.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer/daemon/ImagePath.cpp)
