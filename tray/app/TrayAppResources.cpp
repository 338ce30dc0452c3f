// The product's resource and message libraries and its help (TrayApp.h).
#include <cstdint>
#include <string>
#include <vector>

#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "os/Dialog.h"
#include "os/FilesByPath.h"
#include "os/Processes.h"
#include "os/Shell.h"
#include "os/System.h"
#include "platform/PlatformInfo.h"
#include "platform/ProgramFolder.h"

namespace tray {

namespace {

// The shared library is looked for only in the program folder. Once loaded, it becomes the
// resource handle for every later resource lookup.
constexpr const wchar_t* SHARED_LIBRARY = L"PanelShared.dll";
constexpr const wchar_t* HELP_VIEWER = L"hh.exe";
constexpr const wchar_t* SCRIPTING_LIBRARY = L"JScript.dll";
constexpr std::uint32_t SHARED_LIBRARY_LOG_LINE = 1603;
constexpr std::uint32_t MESSAGE_LIBRARY_LOG_LINE = 1628;

// Without its libraries the program has no title to show: the box's caption is its command line.
void reportStartFailure(const wchar_t* text, std::uint32_t logLine) {
    os::MessageBoxW(nullptr, text, os::GetCommandLineW(), os::MB_ICONERROR);
    writeTrayLog(text, logLine);
}

}  // namespace

// On success the library is kept loaded in sharedResources. On failure a box and a log line report
// it, sharedResources is left as it was and false ends start-up.
bool CTrayApp::LoadCommonResources() {
    const vq::StackStringTempl<> path = vq::getProgramFolderPath(vq::StackStringTempl<>(SHARED_LIBRARY));
    os::UniqueLibrary library(os::LoadLibraryW(path.c_str()));
    if (!library) {
        reportStartFailure(L"Failed to load resources dll file. Click OK to exit.", SHARED_LIBRARY_LOG_LINE);
        return false;
    }
    // The handle is read from the local owner before the move empties that owner. The library
    // stays loaded because sharedResources takes ownership.
    os::AfxSetResourceHandle(library.get());
    sharedResources = std::move(library);
    return true;
}

void CTrayApp::LoadScriptingLibrary() {
    const vq::StackStringTempl<> name(SCRIPTING_LIBRARY);
    // Without a program folder a bare name would be looked for in the current folder, which anyone
    // may have put a library into.
    if (!programFolder.empty())
        scriptingLibrary.reset(os::LoadLibraryW(vq::joinFilePath(vq::StackStringTempl<>(programFolder), name).c_str()));
    // The system folder is tried when the program folder is unknown or has no such library. When
    // both fail, scriptingLibrary stays empty and nothing reports it.
    if (!scriptingLibrary) scriptingLibrary.reset(os::LoadLibraryW(vq::getSystemFilePath(name).c_str()));
}

bool CTrayApp::LoadMessagesDll() {
    // An empty pick is reported the same way as a library that failed to load.
    if (!messageLibrary.picked().empty() && LoadMessagesLibrary(messageLibrary.picked())) return true;
    reportStartFailure(L"Failed to load messages dll file. Click OK to exit.", MESSAGE_LIBRARY_LOG_LINE);
    return false;
}

void CTrayApp::ShowHelp() {
    std::wstring path;
    // A nonzero result from getPath means there is no help file to show, and the box names
    // HELP_FILE.
    if (helpFile.getPath(path) != 0) {
        os::MessageBoxW(nullptr, formatMessageText(MSG_HELP_NOT_FOUND, {HELP_FILE}).c_str(), GetAppTitle().c_str(),
                        os::MB_ICONERROR);
        return;
    }
    LaunchHelpViewer(path);
}

void CTrayApp::LaunchHelpViewer(const std::wstring& path) {
    wchar_t viewer[os::MAX_PATH] = {};
    // FindExecutableW returns a value above 32 on success. A value of 32 or below is an error, so
    // the viewer is reported as not found.
    const os::HINSTANCE found = os::FindExecutableW(path.c_str(), nullptr, viewer);
    if (reinterpret_cast<std::intptr_t>(found) <= 32) {
        os::MessageBoxW(nullptr, formatMessageText(MSG_HELP_NOT_FOUND, {HELP_VIEWER}).c_str(), GetAppTitle().c_str(),
                        os::MB_ICONERROR);
        return;
    }
    const std::wstring line = std::wstring(viewer) + L" " + path;
    // CreateProcessW may write into its command line, so it gets a writable, null-terminated copy
    // instead of line's own buffer.
    std::vector<wchar_t> commandLine(line.begin(), line.end());
    commandLine.push_back(L'\0');
    os::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    os::PROCESS_INFORMATION started{};
    if (!os::CreateProcessW(viewer, commandLine.data(), nullptr, nullptr, false, os::CREATE_UNICODE_ENVIRONMENT,
                            nullptr, nullptr, &startup, &started)) {
        os::MessageBoxW(nullptr, formatErrorText(0).c_str(), GetAppTitle().c_str(), os::MB_ICONERROR);
        return;
    }
    // The viewer runs on its own; its handles are not needed.
    os::UniqueKernelHandle process(started.hProcess);
    os::UniqueKernelHandle thread(started.hThread);
}

}  // namespace tray
