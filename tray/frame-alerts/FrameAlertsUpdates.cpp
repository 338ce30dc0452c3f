// The hidden frame's restoration and update alerts. The reader thread only posts what the agent
// said; the update dialogs' slots are read and written here, on the user-interface thread, in the
// order the messages came.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/CRestorationFinishedDlg.h"
#include "dialogs/CUpdateAvailableDlg.h"
#include "dialogs/CUpdateCheckDlg.h"
#include "dialogs/CUpdateErrorDlg.h"
#include "dialogs/CUpdateProgressDlg.h"
#include "dialogs/CUpdateUnavailableDlg.h"
#include "dialogs/DialogSlot.h"
#include "foundation/DownloadFolder.h"
#include "foundation/ExistingFile.h"
#include "frame-alerts/FrameAlerts.h"
#include "foundation/TextShapes.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "dialogs/UpdateDialogsLink.h"
#include "os/Shell.h"

namespace tray {

namespace {

constexpr std::uint32_t MSG_UPDATE_NOT_ALLOWED = 0x7000F;  // insert: 1 over the foreground window, 2 over the frame
constexpr std::uint32_t MSG_INSTALLER_MISSING = 0x70010;   // insert: the installer's path
constexpr std::uint32_t UPDATE_DOWNLOADED_LINE = 1529;
constexpr std::uint32_t INSTALLER_REFUSED_LINE = 1540;

// What a restoration-finished dialog shows of its item, copied before the item goes.
struct RestoredItemTexts {
    std::wstring fileName;
    std::wstring folderPath;
    std::wstring restorationXml;
};

// Opens the update-error dialog with `text` unless one is open.
void openErrorDialog(CTrayApp& app, os::CWnd& frame, const std::wstring& text) {
    if (app.updateErrorDialog != nullptr) return;
    auto* dialog = new CUpdateErrorDlg(app);
    dialog->errorDescription = text;
    app.updateErrorDialog = dialog;
    dialog->Open(&frame);
}

}  // namespace

void FrameAlerts::OnRestorationFinished() {
    CQuarantineArray& page = app_.lists.quarantineList;
    // The items' texts are taken under the lock and the windows made after it: a window's page may
    // read the lists while it loads.
    std::vector<RestoredItemTexts> restored;
    ExclusiveHold hold(page.lock());
    if (!hold) return;
    for (int i = 0; i < page.GetCount();) {
        const QuarantineItem* item = page.GetAt(i);
        if (item->status != QuarantineItem::RESTORED) {
            ++i;
            continue;
        }
        const std::wstring& imageOrPath = item->leadExecutablePath.empty() ? item->path : item->leadExecutablePath;
        restored.push_back({item->GetDisplayNameAndPath(), getFolderPart(imageOrPath), item->detailsText});
        page.DeleteAt(i);
    }
    hold.release();
    for (RestoredItemTexts& texts : restored) {
        auto* dialog = new CRestorationFinishedDlg(app_);
        dialog->fileName = std::move(texts.fileName);
        dialog->folderPath = std::move(texts.folderPath);
        dialog->restorationXml = std::move(texts.restorationXml);
        dialog->Open(&frame_);
    }
    if (restored.empty()) return;
    page.Sort();
    postToFrame(frame_.GetSafeHwnd(), WM_REFRESH_PAGE, PAGE_QUARANTINE);
}

void FrameAlerts::OnUpdateAvailable(os::LPARAM offerRecord) {
    const std::unique_ptr<UpdateOffer> offer(reinterpret_cast<UpdateOffer*>(offerRecord));
    if (!offer) return;
    requestSlotClose(app_.updateCheckDialog);
    if (app_.updateAvailableDialog != nullptr) return;
    if (app_.removalInProgress != 0) {
        // No update starts while a removal is under way; the log keeps that one was offered.
        writeTrayLog(L"Update offer ignored: a removal is in progress.");
        return;
    }
    app_.updateInProgress = 1;
    if (!app_.IsPrivilegedUser()) {
        // Only a user who may change the product installs its updates: the offer is declined here.
        const os::HWND foreground = os::GetForegroundWindow();
        const std::uint32_t where = foreground != nullptr ? 1 : 2;
        os::MessageBoxW(foreground != nullptr ? foreground : frame_.GetSafeHwnd(),
                        formatMessageText(MSG_UPDATE_NOT_ALLOWED, {where}).c_str(), app_.GetAppTitle().c_str(),
                        os::MB_ICONWARNING);
        app_.CancelUpdate(false);
        return;
    }
    auto* dialog = new CUpdateAvailableDlg(app_);
    dialog->updateDetails = offer->text4;
    app_.updateAvailableDialog = dialog;
    dialog->Open(&frame_);
}

void FrameAlerts::OnUpdateUnavailable(os::LPARAM updateText) {
    delete reinterpret_cast<std::wstring*>(updateText);
    requestSlotClose(app_.updateCheckDialog);
    if (app_.updateUnavailableDialog != nullptr) return;
    auto* dialog = new CUpdateUnavailableDlg(app_);
    app_.updateUnavailableDialog = dialog;
    dialog->Open(&frame_);
}

void FrameAlerts::OnUpdateError(os::LPARAM failureRecord) {
    const std::unique_ptr<UpdateFailure> failure(reinterpret_cast<UpdateFailure*>(failureRecord));
    closeUpdateDialogs(app_);
    if (failure && !failure->text.empty()) openErrorDialog(app_, frame_, failure->text);
}

void FrameAlerts::OnUpdateDownloaded(os::LPARAM installerPath) {
    // The path lives only as long as this handler: whatever happens, it is forgotten at the end.
    const std::unique_ptr<std::wstring> path(reinterpret_cast<std::wstring*>(installerPath));
    app_.updateTicks = 0;
    closeUpdateDialogs(app_);
    writeTrayLog(L"Processing Update downloaded.", UPDATE_DOWNLOADED_LINE);
    if (!path || app_.updateInProgress != 1) return;
    app_.CancelUpdate(false);
    const std::wstring title = app_.GetAppTitle();
    if (!isExistingFile(*path)) {
        os::MessageBoxW(frame_.GetSafeHwnd(), formatMessageText(MSG_INSTALLER_MISSING, {*path}).c_str(), title.c_str(),
                        os::MB_ICONERROR);
        return;
    }
    std::wstring installer;
    if (!resolveDownloadedFile(*path, installer)) {
        writeTrayLog(L"The downloaded update \"" + *path + L"\" does not lie in the download folder \"" +
                         getDownloadFolder() + L"\"; it is not opened.",
                     INSTALLER_REFUSED_LINE);
        openErrorDialog(app_, frame_, formatMessageText(MSG_UPDATE_DOWNLOAD_FAILED, {title}));
        return;
    }
    writeTrayLog(L"Update file: " + installer);
    const auto result = reinterpret_cast<std::intptr_t>(
        os::ShellExecuteW(frame_.GetSafeHwnd(), L"open", installer.c_str(), nullptr, nullptr, os::SW_SHOWNORMAL));
    if (result <= 32) {
        const std::wstring text = L"Failed to launch installer \"" + installer + L"\". " +
                                  formatErrorText(static_cast<std::uint32_t>(result));
        os::MessageBoxW(frame_.GetSafeHwnd(), text.c_str(), title.c_str(), os::MB_ICONERROR);
    }
}

}  // namespace tray
