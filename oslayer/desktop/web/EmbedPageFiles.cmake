# Writes OUTPUT, a C++ source holding the files of PAGE_DIR (cmake -P), so the library carries the
# page it serves. Each file becomes a raw string; the delimiter is one no page file contains.
file(GLOB page_files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT page_files)
set(entries "")
foreach(name ${page_files})
  file(READ ${PAGE_DIR}/${name} content)
  string(FIND "${content}" ")vqpage\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} contains the embedding delimiter")
  endif()
  get_filename_component(extension ${name} EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "no content type for ${name}")
  endif()
  string(APPEND entries "    {\"${name}\", \"${type}\", R\"vqpage(${content})vqpage\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from oslayer/desktop/web/page by EmbedPageFiles.cmake.
#include \"PageFiles.h\"

namespace os::desktop::web {

namespace {
const PageFile files[] = {
${entries}};
}  // namespace

const PageFile* findPageFile(std::string_view name) {
    for (const PageFile& file : files) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

}  // namespace os::desktop::web
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
