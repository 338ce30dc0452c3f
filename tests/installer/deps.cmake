# The installer is tested as the library the setup loads, and through the host program.
add_dependencies(${target} Installer host test-service)
target_compile_definitions(${target} PRIVATE INSTALLER_LIBRARY="$<TARGET_FILE:Installer>"
                                             HOST_PROGRAM="$<TARGET_FILE:host>")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
