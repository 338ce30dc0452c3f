# The tray program's tests reach its foundations, its application object and its lists through
# their libraries.
target_link_libraries(${target} PRIVATE trayfoundation trayapp traymodels traydialogs)
# The sample message libraries of outside/ serve as the tests' texts.
target_compile_definitions(${target} PRIVATE KWZ_OUTSIDE_RESOURCES="${CMAKE_SOURCE_DIR}/outside/resources")
# The installed language list comes from the enciphered sample configuration files.
target_compile_definitions(${target} PRIVATE KWZ_SAMPLE_CONFIG="${KWZ_SAMPLE_CONFIG_DIR}")
add_dependencies(${target} sample-config)
# The reports the dialogs share.
target_link_libraries(${target} PRIVATE trayreports)
# The report samples the agent stand-in sends.
target_compile_definitions(${target} PRIVATE KWZ_AGENT_REPORTS="${CMAKE_SOURCE_DIR}/outside/agent/reports")
# The dispatcher and registration tests play the agent with its stand-in.
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>")
add_dependencies(${target} KWZTPNAgent)
# The dialog tests give the dialogs the desktop's input through the layer's shared entry.
target_link_libraries(${target} PRIVATE oslayer-internals)
# The process-scanner stand-in that the watchdog starts and watches.
add_dependencies(${target} KWZTPNMonitor)
target_compile_definitions(${target} PRIVATE MONITOR_PROGRAM="$<TARGET_FILE:KWZTPNMonitor>")
# The agent service's control: the agent stand-in and the watcher installed as the machine's services.
add_dependencies(${target} KWZTPNAgent KWZTPNWatcher)
target_compile_definitions(${target} PRIVATE AGENT_PROGRAM="$<TARGET_FILE:KWZTPNAgent>"
                                             WATCHER_PROGRAM="$<TARGET_FILE:KWZTPNWatcher>")
# The tray program itself, run in a machine by its scenario tests.
add_dependencies(${target} KWZTPNUI)
target_compile_definitions(${target} PRIVATE TRAY_PROGRAM="$<TARGET_FILE:KWZTPNUI>")
# The downloaded update the update alerts open from the download folder.
add_dependencies(${target} update-installer)
target_compile_definitions(${target} PRIVATE UPDATE_INSTALLER_PROGRAM="$<TARGET_FILE:update-installer>")
# The machine's web browser, also put where the frame looks for one when none is registered.
add_dependencies(${target} web-browser)
target_compile_definitions(${target} PRIVATE BROWSER_PROGRAM="$<TARGET_FILE:web-browser>")
# The frame tests' own operator new (tray/frame/AllocationFailure.cpp) hands every other request to
# the allocator found after the program. clang links its sanitizer's allocator into the program
# itself, where that one would hide it; this program takes the sanitizer from its shared library, as
# gcc's sanitizers come, so that the next allocator is the sanitizer's.
if(KWZ_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                  OUTPUT_VARIABLE sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(sanitizer_runtime_folder ${sanitizer_runtime} DIRECTORY)
  target_link_options(${target} PRIVATE -shared-libasan -Wl,-rpath,${sanitizer_runtime_folder})
endif()
