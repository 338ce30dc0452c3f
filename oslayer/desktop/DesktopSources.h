#pragma once
// What the browser view reads from the machine for the desktop: the folders of the resource
// libraries the dialogs' pages name, and the notification-area icons' images.
#include <filesystem>
#include <optional>
#include <string>

#include "ShellService.h"
#include "web/BrowserSources.h"

namespace os::desktop {

class DesktopSources : public web::BrowserSources {
public:
    // `shell` keeps the icons' images; it must outlive the sources.
    DesktopSources(std::string machineFolder, const ShellService& shell);

    // The html folder of a library on one of the machine's drives ("C:\...\PanelSkin.dll"), where
    // the pages and their images lie; none for a path that is not such a library's, or that leads
    // out of the machine's folder (Z:, the host's root).
    std::optional<std::filesystem::path> libraryFolder(const std::wstring& module) const override;
    // "icon/<n>" as the snapshot names it: an ICO file's bytes.
    std::optional<std::string> iconImage(const std::string& image) const override;

private:
    std::string machineFolder_;
    const ShellService& shell_;
};

}  // namespace os::desktop
