# The layer's tests also reach its internal interfaces (path mapping, handle table, waits).
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/oslayer/src)
