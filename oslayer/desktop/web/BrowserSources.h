#pragma once
// What the browser view needs from the desktop besides the session's state: the folders of the
// resource libraries a dialog's page names, and the images of the notification-area icons.
#include <filesystem>
#include <optional>
#include <string>

namespace os::desktop::web {

class BrowserSources {
public:
    virtual ~BrowserSources() = default;
    // The host folder holding the files of the library a page names in its res:// URLs, given as
    // written there ("C:\Program Files\Product\PanelSkin.dll"); none when it names no library.
    virtual std::optional<std::filesystem::path> libraryFolder(const std::wstring& module) const = 0;
    // The bytes of an icon's image as the snapshot names it ("icon/<n>"); none when it has none.
    virtual std::optional<std::string> iconImage(const std::string& image) const = 0;
};

}  // namespace os::desktop::web
