# The sample resource libraries and configuration files of outside/ serve as the tests' data.
target_compile_definitions(${target} PRIVATE KWZ_OUTSIDE_RESOURCES="${CMAKE_SOURCE_DIR}/outside/resources")
target_compile_definitions(${target} PRIVATE KWZ_SAMPLE_CONFIG="${KWZ_SAMPLE_CONFIG_DIR}")
add_dependencies(${target} sample-config)
