# Beside the tests of the messaging area: the packager's benchmark (run by hand), and the message
# factory's fuzz target, built only in a clang build configured with -DKWZ_FUZZ=ON (see .ci/run).
find_package(benchmark REQUIRED)
add_executable(bench_Kernel ${PROJECT_SOURCE_DIR}/bench/Kernel/PackagerBenchmark.cpp)
target_link_libraries(bench_Kernel PRIVATE core benchmark::benchmark)

if(KWZ_FUZZ)
  add_executable(fuzz_Kernel ${PROJECT_SOURCE_DIR}/fuzz/Kernel/MessageFactoryFuzzer.cpp)
  target_link_libraries(fuzz_Kernel PRIVATE core)
  target_link_options(fuzz_Kernel PRIVATE -fsanitize=fuzzer)
endif()
# The command channel's tests send to the agent stand-in as a process of its own.
add_dependencies(${target} KWZTPNAgent)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
