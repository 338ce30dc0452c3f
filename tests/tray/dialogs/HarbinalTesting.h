#pragma once
// A dialog on the HTML dialog base for the tests, its template and page in a fresh machine's
// shared resource library, the application object with a stand-in for the hidden frame that keeps
// what the dialogs send and post to it, and the tray log of the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray/foundation/SampleTexts.h"
#include "tray/models/TrayLogLines.h"
#include "dialogs/CHarbinalDlg.h"
#include "dialogs/DialogSlot.h"
#include "frame/FrameMessages.h"
#include "tray/dialogs/PumpingApp.h"
#include "app/TrayApp.h"
#include "os/Errors.h"
#include "os/Resources.h"

namespace harbinaltest {

constexpr os::UINT TEST_TEMPLATE = 301;
constexpr os::UINT TEST_PAGE = 302;
constexpr int TEST_WIDTH = 360;
constexpr int TEST_HEIGHT = 200;

inline const char TEST_PAGE_HTML[] =
    "<html><head><title>Test</title></head><body>"
    "<a href=\"#\" class=\"Trust\" id=\"trust_button\">Trust</a>"
    "<a href=\"#\" class=\"Close\" id=\"close_button\">Close</a>"
    "<input type=\"text\" id=\"name\" value=\"\"><textarea id=\"notes\"></textarea>"
    "<span id=\"mirel_custom_link\" customHRef=\"https://example.com/help?q=1\">help</span>"
    "<span id=\"branded_custom_link_1\" brandHRef=\"https://example.com/brand\">brand</span>"
    "<span id=\"mirel_navigation_link\" navigationHRef=\"quarantined\">quarantine</span>"
    "<div id=\"brand_msg1\">own brand text</div><div id=\"brand_msg2\">second brand text</div>"
    "<div id=\"holder\"></div><span id=\"count\">7</span><div id=\"buttons\"></div>"
    "</body></html>";

inline std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// What reaches the test dialogs' hooks, in order, and how many were deleted.
struct DialogRecord {
    std::vector<std::string> calls;
    int deleted = 0;
};

class TestDialog : public tray::CHarbinalDlg {
public:
    explicit TestDialog(DialogRecord& record, os::UINT titleMsgId = 0, bool useAppIcons = false)
        : CHarbinalDlg(TEST_TEMPLATE, TEST_PAGE, nullptr, titleMsgId, useAppIcons, true), record_(record) {}
    ~TestDialog() override {
        ++record_.deleted;
        if (slot != nullptr) tray::clearDialogSlot(*slot, this);
    }

    // The page filling each exchange runs; nothing by default.
    std::function<void(TestDialog&, os::CDataExchange*)> fill;
    // The application's slot this dialog clears when it goes.
    TestDialog** slot = nullptr;
    bool cancelCloses = false;
    bool selectionLocked = false;

    void FillPage(os::CDataExchange* exchange) override {
        if (fill) fill(*this, exchange);
    }
    int GetDialogWidth() override { return TEST_WIDTH; }
    int GetDialogHeight() override { return TEST_HEIGHT; }
    os::HRESULT OnLinkActivated(std::wstring name) override {
        record_.calls.push_back("link " + narrow(name));
        return os::S_OK;
    }
    os::HRESULT OnDefaultAction() override {
        record_.calls.push_back("default");
        return 0;
    }
    os::HRESULT OnCancelAction() override {
        record_.calls.push_back("cancel");
        if (cancelCloses) RequestClose();
        return 0;
    }
    bool IsSelectionLocked() override { return selectionLocked; }

protected:
    const os::DHtmlEventMap* GetDHtmlEventMap() const override {
        using tray::CHarbinalDlg;
        static const os::DHtmlEventMapEntry entries[] = {
            os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Trust"),
            os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
            os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Trust"),
            os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
            os::dhtmlEventElement<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUS, L"name"),
            os::dhtmlEventElement<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONBLUR, L"name"),
            os::dhtmlEventElement<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUS, L"notes"),
            os::dhtmlEventElement<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONBLUR, L"notes"),
            os::dhtmlEvent<&CHarbinalDlg::OnCustomLinkClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"mirel_custom_link"),
            os::dhtmlEvent<&CHarbinalDlg::OnNavigationLinkClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK,
                                                                 L"mirel_navigation_link"),
            os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK,
                                                            L"branded_custom_link_1"),
        };
        static const os::DHtmlEventMap map(entries);
        return &map;
    }

    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onClose<&TestDialog::OnCloseRecorded>(),
            os::onActivate<&CHarbinalDlg::OnActivate>(),
            os::onMessage<&TestDialog::OnSetIcon>(os::WM_SETICON),
        };
        static const os::MessageMap map(CDHtmlDialog::GetMessageMap(), entries);
        return &map;
    }

private:
    os::LRESULT OnSetIcon(os::WPARAM kind, os::LPARAM icon) {
        record_.calls.push_back(std::string(kind == os::ICON_BIG ? "big" : "small") + " icon" +
                                (icon != 0 ? "" : " (none)"));
        return Default();
    }
    void OnCloseRecorded() {
        record_.calls.push_back("close");
        OnClose();
    }

    DialogRecord& record_;
};

// The hidden frame as the dialogs reach it: it keeps the addresses it is asked to open and counts
// the requests to open the control centre.
class RecordingFrame : public os::CWnd {
public:
    std::vector<std::wstring> openedUrls;
    int controlCenterRequests = 0;
    // Runs when the control centre is asked for, as the frame would make it.
    std::function<void()> onControlCenter;
    // Runs when the frame is asked to take the next detection, as the frame's handler would.
    std::function<void()> onThreatDetected;

protected:
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onMessage<&RecordingFrame::OnOpenControlCenter>(tray::WM_OPEN_CONTROL_CENTER),
            os::onMessage<&RecordingFrame::OnOpenUrl>(tray::WM_OPEN_URL),
            os::onMessage<&RecordingFrame::OnThreatDetected>(tray::WM_THREAT_DETECTED),
        };
        static const os::MessageMap map(CWnd::GetMessageMap(), entries);
        return &map;
    }

private:
    os::LRESULT OnOpenControlCenter(os::WPARAM, os::LPARAM) {
        ++controlCenterRequests;
        if (onControlCenter) onControlCenter();
        return 0;
    }
    os::LRESULT OnThreatDetected(os::WPARAM, os::LPARAM) {
        if (onThreatDetected) onThreatDetected();
        return 0;
    }
    os::LRESULT OnOpenUrl(os::WPARAM, os::LPARAM address) {
        std::unique_ptr<std::wstring> owned(reinterpret_cast<std::wstring*>(address));
        openedUrls.push_back(*owned);
        return 0;
    }
};

class HarbinalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        writeMachineFile("drive_c/Program Files/Kwz/PanelShared.dll/dialogs/301.dialog",
                         "DIALOGEX 0, 0, 200, 120\n"
                         "STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
                         "CAPTION \"Test\"\n"
                         "FONT 8, \"MS Shell Dlg\"\n");
        writeMachineFile("drive_c/Program Files/Kwz/PanelShared.dll/html/302.htm", TEST_PAGE_HTML);
        library = os::LoadLibraryW(L"C:\\Program Files\\Kwz\\PanelShared.dll");
        ASSERT_NE(library, nullptr) << os::GetLastError();
        os::AfxSetResourceHandle(library);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, L"frame", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        app.m_pMainWnd = &frame;
    }

    void TearDown() override {
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        os::AfxSetResourceHandle(nullptr);
        os::FreeLibrary(library);
    }

    // A file below the machine folder (host names, UTF-8).
    static void writeMachineFile(const std::string& relative, const std::string& contents) {
        const std::filesystem::path path = std::filesystem::path(std::getenv("OSLAYER_ROOT")) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }

    // A test dialog with its window made and its page loaded.
    TestDialog* openDialog(os::UINT titleMsgId = 0, bool useAppIcons = false) {
        auto* dialog = new TestDialog(record, titleMsgId, useAppIcons);
        if (!dialog->OpenWindow(TEST_TEMPLATE, &frame)) return nullptr;
        runQueued();
        return dialog;
    }

    // Runs the thread's loop over everything queued now and whatever that queues.
    void runQueued() { app.runQueued(); }

    traytest::TrayLogLines log;
    traytest::PumpingApp app;
    RecordingFrame frame;
    os::HMODULE library = nullptr;
    DialogRecord record;
};

}  // namespace harbinaltest
