#include "frame-alerts/FrameAlerts.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/CSubmitSupportDlg.h"
#include "dialogs/CTrustedChangedDlg.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "foundation/WebAddress.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Registry.h"
#include "os/System.h"
#include "platform/RegistryAccess.h"

namespace tray {

namespace {

constexpr std::uint32_t MSG_NO_BROWSER = 0x70124;        // insert: the product's title
constexpr std::uint32_t MSG_FALLBACK_BROWSER = 0x70125;  // insert: the program files folder
constexpr std::uint32_t REFUSED_ADDRESS_LOG_LINE = 1745;
constexpr const wchar_t* BROWSER_COMMAND_KEY = L"http\\shell\\open\\command";
// The parts of the registry value and of the program files folder that count.
constexpr std::size_t BROWSER_COMMAND_CHARACTERS = 1024;
constexpr os::DWORD PROGRAM_FILES_CHARACTERS = 2048;
constexpr os::DWORD ERROR_NO_ASSOCIATION = 1155;

// Starts `commandLine` on its own; 0, or why it could not be started.
os::DWORD startProgram(const std::wstring& commandLine) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    os::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    os::PROCESS_INFORMATION started{};
    if (!os::CreateProcessW(nullptr, line.data(), nullptr, nullptr, os::FALSE, 0, nullptr, nullptr, &startup,
                            &started))
        return os::GetLastError();
    os::UniqueKernelHandle process(started.hProcess);
    os::UniqueKernelHandle thread(started.hThread);
    return 0;
}

// The address as one argument: web addresses hold no quote or white space (isWebAddress).
std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The program of the machine's command for web addresses: the value's first part between quotes,
// or up to its first quote when it does not start with one.
os::DWORD registeredBrowser(std::wstring& program) {
    os::HKEY opened = nullptr;
    const os::LONG status = os::RegOpenKeyExW(os::HKEY_CLASSES_ROOT, BROWSER_COMMAND_KEY, 0, os::KEY_QUERY_VALUE, &opened);
    if (status != os::ERROR_SUCCESS) return static_cast<os::DWORD>(status);
    os::UniqueRegistryKey key(opened);
    const std::optional<std::wstring> value = vq::readRegistryText(key.get(), L"");
    if (!value) return ERROR_NO_ASSOCIATION;
    const std::wstring command = value->substr(0, BROWSER_COMMAND_CHARACTERS);
    const std::size_t start = command.find_first_not_of(L'"');
    if (start == std::wstring::npos) return ERROR_NO_ASSOCIATION;
    program = command.substr(start, command.find(L'"', start) - start);
    return program.empty() ? ERROR_NO_ASSOCIATION : 0;
}

// The browser the product expects in the program files folder when none is registered.
std::wstring fallbackBrowserCommand() {
    std::vector<wchar_t> folder(PROGRAM_FILES_CHARACTERS + 1, L'\0');
    const os::DWORD length = os::GetEnvironmentVariableW(L"PROGRAMFILES", folder.data(), PROGRAM_FILES_CHARACTERS);
    if (length >= PROGRAM_FILES_CHARACTERS) folder[0] = L'\0';
    return formatMessageText(MSG_FALLBACK_BROWSER, {std::wstring(folder.data())});
}

}  // namespace

void FrameAlerts::OnTrustedChanged() {
    std::unique_ptr<TrustedChangedInfo> change = app_.lists.trustedChanges.PopTail();
    if (!change) return;
    // Every changed item gets its own alert; the alert owns the record from here on.
    auto* dialog = new CTrustedChangedDlg(std::move(change), nullptr);
    dialog->OpenWindow(CTrustedChangedDlg::TEMPLATE_ID, &frame_);
}

void FrameAlerts::OnSubmitForSupport() {
    if (app_.supportSubmissionDialog != nullptr) {
        app_.supportSubmissionDialog->SetForegroundWindow();
        return;
    }
    auto* form = new CSubmitSupportDlg(nullptr);
    app_.supportSubmissionDialog = form;
    os::INT_PTR result = form->DoModal();
    // The form ended only to show itself again (with what the user typed) while it asked to.
    while (app_.supportSubmissionDialog == form && result == os::IDOK && form->ReopenRequested())
        result = form->DoModal();
    if (result == -1)
        writeTrayLog(L"The support form could not be shown (error " + std::to_wstring(os::GetLastError()) +
                     L"); it is dropped.");
    if (app_.supportSubmissionDialog == form) app_.supportSubmissionDialog = nullptr;
    delete form;
}

void FrameAlerts::OnOpenUrl(os::LPARAM address) {
    const std::unique_ptr<std::wstring> url(reinterpret_cast<std::wstring*>(address));
    if (!url) return;
    // Only web pages: the address must not start a program or open a file, and must stay one
    // argument of the browser's command line.
    if (!isWebAddress(*url)) {
        writeTrayLog(L"An address that is not an http or https address was not opened.", REFUSED_ADDRESS_LOG_LINE);
        return;
    }
    std::wstring browser;
    os::DWORD failure = registeredBrowser(browser);
    if (failure == 0) failure = startProgram(quoted(browser) + L" " + quoted(*url));
    if (failure != 0) failure = startProgram(fallbackBrowserCommand() + L" " + quoted(*url));
    if (failure != 0) {
        const std::wstring title = app_.GetAppTitle();
        os::MessageBoxW(frame_.GetSafeHwnd(), formatMessageText(MSG_NO_BROWSER, {title}).c_str(), title.c_str(),
                        os::MB_ICONERROR);
    }
}

}  // namespace tray
