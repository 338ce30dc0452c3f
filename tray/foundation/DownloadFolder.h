#pragma once
// The product's download folder: where the agent leaves the updates it downloads, below the
// product's data folder, and the only place from which the tray program opens a downloaded
// installer. Only the system account may write there (the product's setup makes it so), so a file
// found there came from the agent, whatever the user-interface channel claims.
#include <string>

namespace tray {

// The folder's name below the data folder.
constexpr const wchar_t* DOWNLOAD_FOLDER_NAME = L"Updates";

// The download folder: the product's data folder followed by "\Updates"; empty when the data folder
// cannot be found.
std::wstring getDownloadFolder();

// Whether the existing file at `path` lies in the download folder once every link and ".." of its
// path is followed; `resolved` then receives that path, which is the one to open. False, with
// `resolved` empty, for a file elsewhere, one that cannot be opened, or without a download folder.
bool resolveDownloadedFile(const std::wstring& path, std::wstring& resolved);

}  // namespace tray
