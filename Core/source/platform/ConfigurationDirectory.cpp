/*
 * Gives the application-data folder when getAppDataDirectory reports that it exists, and the
 * install root otherwise.
 */
#include "platform/ConfigurationDirectory.h"

#include "platform/InstallRoot.h"
#include "platform/SpecialFolders.h"

namespace vq {

void getConfigurationDirectory(std::wstring& out) {
    std::wstring dataFolder;
    out = getAppDataDirectory(dataFolder) ? dataFolder : getInstallRoot();
}

}  // namespace vq
