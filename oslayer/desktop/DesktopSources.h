#pragma once
// What the browser view reads from the machine for the desktop: the folders of the resource
// libraries the dialogs' pages name, and the notification-area icons' images.
#include <filesystem>
#include <optional>
#include <string>

#include "web/BrowserSources.h"

namespace os::desktop {

class DesktopSources : public web::BrowserSources {
public:
    explicit DesktopSources(std::string machineFolder);

    // The html folder of a library on one of the machine's drives ("C:\...\PanelSkin.dll"), where
    // the pages and their images lie; none for a path that is not such a library's, or that leads
    // out of the machine's folder (Z:, the host's root).
    std::optional<std::filesystem::path> libraryFolder(const std::wstring& module) const override;
    std::optional<std::string> iconImage(const std::string& image) const override;

private:
    std::string machineFolder_;
};

}  // namespace os::desktop
