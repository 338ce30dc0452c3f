# The native service-name tables are checked against the reference data they are generated from.
target_compile_definitions(${target} PRIVATE
  NATIVE_SERVICES_CSV="${CMAKE_SOURCE_DIR}/Core/source/platform/native-services-x86.csv")
