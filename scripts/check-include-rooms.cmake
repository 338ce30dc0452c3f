# Checks the include rules of the tree (run by the build: cmake -DSOURCE_DIR=<tree> -P <this file>).
#
# 1. No two headers share a file name, so a plain include and a search for a header name find one
#    file.
# 2. The os layer's sources are rooms (the folders of oslayer/src). A room's private headers are
#    included only from inside the room, and always with the room's prefix ("pipes/PipeName.h"),
#    so a reader sees where a header comes from. The shared base ("base/...") may be included from
#    anywhere; so may the os layer's public headers ("os/..."), its foundation ("foundation/..."),
#    the machine's shared code ("machine-core/...") and the wire protocol ("protocol/...").
# 3. The daemon's headers (oslayer/daemon) are its own, and its fuzz target's.
# 4. The tray program is rooms too (the folders of tray/), and no source lies directly in tray/. A
#    tray header is always included with its room's prefix ("frame/HiddenFrame.h"), from anywhere;
#    a header of the tray's tests with its path below tests/ ("tray/frame/TestFrame.h").
# 5. The os layer's libraries build one way, each only on those below it: the public headers
#    (oslayer/include), the foundation (oslayer/foundation), the wire protocol (oslayer/protocol),
#    the machine's shared code (oslayer/machine-core), the rooms (oslayer/src). An include back up
#    would make two libraries need each other.
#
# An include names the header whose path ends with the included text; includes of headers outside
# the tree (system, libraries) name none and are not checked.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(checked_folders oslayer Core watcher utility installer outside tests benchmarks fuzz tray)
set(headers)
set(sources)
foreach(folder ${checked_folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    file(GLOB_RECURSE found_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp)
    file(GLOB_RECURSE found_sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c)
    list(APPEND headers ${found_headers})
    list(APPEND sources ${found_headers} ${found_sources})
  endif()
endforeach()

set(faults)

# The os layer's folders from the bottom up, for rule 5.
set(layer_levels oslayer/include oslayer/foundation oslayer/protocol oslayer/machine-core oslayer/src)
function(layer_level path out)
  set(level -1)
  set(index 0)
  foreach(folder ${layer_levels})
    if(path MATCHES "^${folder}/")
      set(level ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# Rule 4's place of the tray's sources.
foreach(source ${sources})
  if(source MATCHES "^tray/[^/]+$")
    list(APPEND faults "${source} lies directly in tray/: it belongs in one of the tray's rooms")
  endif()
endforeach()

# Rule 1, and the table from a header's file name to its path.
foreach(header ${headers})
  get_filename_component(name ${header} NAME)
  if(DEFINED "path_of_${name}")
    list(APPEND faults "two headers are named ${name}: ${path_of_${name}} and ${header}")
  else()
    set("path_of_${name}" ${header})
  endif()
endforeach()

# Rules 2 to 5.
foreach(source ${sources})
  layer_level(${source} source_level)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    get_filename_component(name ${included} NAME)
    if(NOT DEFINED "path_of_${name}")
      continue()
    endif()
    set(header ${path_of_${name}})
    # Rule 4: a tray header by any other text than its room path is a fault, even one that finds it
    # by a relative path.
    set(room_path)
    if(header MATCHES "^tray/([^/]+)/[^/]+$")
      set(room_path "${CMAKE_MATCH_1}/${name}")
    elseif(header MATCHES "^tests/(tray/.+)$")
      set(room_path "${CMAKE_MATCH_1}")
    endif()
    if(room_path)
      if(NOT included STREQUAL room_path)
        list(APPEND faults "${source}: include \"${included}\" as \"${room_path}\"")
      endif()
      continue()
    endif()
    string(LENGTH "${header}" header_length)
    string(LENGTH "${included}" included_length)
    math(EXPR start "${header_length} - ${included_length}")
    if(start LESS 0)
      continue()
    endif()
    string(SUBSTRING "${header}" ${start} -1 tail)
    if(NOT tail STREQUAL included)
      continue()
    endif()
    if(start GREATER 0)
      math(EXPR before "${start} - 1")
      string(SUBSTRING "${header}" ${before} 1 separator)
      if(NOT separator STREQUAL "/")
        continue()
      endif()
    endif()
    if(header MATCHES "^oslayer/src/([^/]+)/")
      set(room ${CMAKE_MATCH_1})
      if(NOT included STREQUAL "${room}/${name}")
        list(APPEND faults "${source}: include \"${included}\" as \"${room}/${name}\"")
      elseif(NOT room STREQUAL "base" AND NOT source MATCHES "^oslayer/src/${room}/")
        list(APPEND faults "${source}: \"${included}\" is private to the room oslayer/src/${room}")
      endif()
    elseif(header MATCHES "^oslayer/daemon/" AND NOT source MATCHES "^(oslayer/daemon|fuzz)/")
      list(APPEND faults "${source}: \"${included}\" is the daemon's own")
    endif()
    if(source_level GREATER_EQUAL 0)
      layer_level(${header} header_level)
      if(header_level GREATER source_level)
        list(GET layer_levels ${source_level} source_folder)
        list(GET layer_levels ${header_level} header_folder)
        list(APPEND faults "${source}: \"${included}\" lies above it (${header_folder} builds on ${source_folder})")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Include rules broken:\n  ${text}")
endif()
