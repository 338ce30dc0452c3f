#pragma once
// The page, its script and style, and the dialog frame's script, compiled into the library from
// the files of page/ (EmbedPageFiles.cmake), so the desktop serves them without an installed folder.
#include <string_view>

namespace os::desktop::web {

struct PageFile {
    std::string_view name;         // "desktop.js"
    std::string_view contentType;
    std::string_view bytes;
};

// The file of that name; null when there is none.
const PageFile* findPageFile(std::string_view name);

}  // namespace os::desktop::web
