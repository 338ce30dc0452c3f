/*
 * Builds what the HTML dialog tests share: a page whose ids, classes and names match the dialog's
 * event map and data exchange, and a dialog that appends a line to the fixture's EventLog at each
 * step it goes through. A test sets the dialog's switches before it runs, feeds it input through
 * desktopInput, drains the thread's queue with runQueued, and then compares the log and
 * RecordingDesktop::sent with what it expects. SetUp writes the libraries before it loads one of
 * them, then installs the manual clock and the recording desktop; TearDown undoes these in reverse
 * order. The dialog holds the log by reference, so the log must outlive it.
 */
#pragma once
// The sample HTML dialog the host's tests drive: its page, its template and a dialog with an event
// map over them that writes down what reaches it. The fixture makes the resource libraries in a
// fresh machine and stands in for the desktop with one that keeps what it is sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/HtmlDialogEntry.h"
#include "os/HtmlDialog.h"
#include "os/Resources.h"
#include "os/TestClock.h"
#include "os/WinApp.h"
#include "support/TemporaryMachine.h"

namespace htmltest {

// These must match the file names writeSampleLibraries creates: dialogs/107.dialog and
// html/130.htm.
constexpr os::UINT SAMPLE_TEMPLATE = 107;
constexpr os::UINT SAMPLE_PAGE = 130;
// A private message that the message map routes to OnNote.
constexpr os::UINT WM_NOTE = os::WM_USER + 5;
// The id OnInitDialog passes to SetTimer; OnTimer ignores every other id.
constexpr os::UINT_PTR TICK_TIMER = 9;

using EventLog = std::vector<std::string>;

// Each element here is named by the event map or by DoDataExchange. languageSelect has only a name
// and no id, which is why describe falls back to the name attribute. The body's class "page" and
// the link's class "Trust" are what the class entries match. "jump" links to a fragment and "next"
// links to 131.htm, the second page written by writeSampleLibraries.
inline const char SAMPLE_PAGE_HTML[] =
    "<html><head><title>Sample</title></head><body class=\"page\">"
    "<div id=\"title\">placeholder</div>"
    "<a href=\"#\" class=\"Trust\" id=\"trust_link\"><img id=\"Trust\" "
    "src=\"res://C:\\Program Files\\Kwz\\PanelSkin.dll/b_trust.png\" border=\"0\" "
    "onMouseOver=\"MM_swapImage('Trust','','res://C:\\\\Program Files\\\\Kwz\\\\PanelSkin.dll\\\\b_trust_f2.png',1)\"></a>"
    "<img id=\"logo\" src=\"logo.png\">"
    "<input type=\"text\" id=\"name\" value=\"\"><input type=\"checkbox\" id=\"agree\">"
    "<select name=\"languageSelect\"><option value=\"en\">English</option><option value=\"de\">Deutsch</option></select>"
    "<div id=\"holder\"></div><span id=\"count\">0</span>"
    "<a href=\"#key7\" id=\"jump\">jump</a> <a href=\"131.htm\" id=\"next\">next</a>"
    "</body></html>";

// The desktop as the dialogs see it: it keeps every message.
class RecordingDesktop : public os::detail::HtmlDialogDesktop {
public:
    // Stores a copy of each message in arrival order, so a test can inspect them after runQueued.
    void send(os::HWND, const nlohmann::json& message) override { sent.push_back(message); }
    std::string resourcePrefix(os::HWND window) override {
        // The prefix comes from the handle's numeric value passed through protocol::windowText, so
        // two windows get different prefixes.
        return "/dialog/" + os::protocol::windowText(reinterpret_cast<std::uintptr_t>(window)) + "/";
    }
    std::vector<nlohmann::json> sent;
};

class SampleDialog : public os::CDHtmlDialog {
public:
    // Opens with the 107 template and the 130 page; log_ is a reference, so the caller's log must
    // outlive the dialog.
    explicit SampleDialog(EventLog& log) : CDHtmlDialog(SAMPLE_TEMPLATE, SAMPLE_PAGE), log_(log) {}
    // Logging here lets a test see when a deleteOnClose dialog was destroyed; the line follows
    // "close".
    ~SampleDialog() override { log_.push_back("deleted"); }

    // These four values are bound to the title div, the agree checkbox, the name input and
    // languageSelect by DoDataExchange.
    std::wstring titleText = L"Sample title";
    int agree = 0;
    std::wstring name = L"nobody";
    std::wstring language = L"en";
    // When set, OnClose deletes the dialog after the base close has run.
    bool deleteOnClose = false;
    bool tickUntilEnd = false;
    bool endOnTrust = false;
    // The trust handler loads page 131 and lets the thread complete the load before it returns, as a
    // handler whose message box runs the thread's messages does.
    bool loadOnTrust = false;
    // Counts TICK_TIMER ticks; the third tick ends the dialog.
    int ticks = 0;

    // The base runs first, so anything it does comes before "init dialog" in the log. With
    // tickUntilEnd, the manual clock is moved forward by the timer's whole 1000 ms, so the first
    // tick is already due and no real time passes.
    os::BOOL OnInitDialog() override {
        CDHtmlDialog::OnInitDialog();
        log_.push_back("init dialog");
        if (tickUntilEnd) {
            SetTimer(TICK_TIMER, 1000);
            os::advanceManualClock(1000);
        }
        return os::TRUE;
    }

    // Logs each key press with its code. F5 is answered TRUE without reaching the base. Everything
    // else, including logged button presses, goes on to CDHtmlDialog.
    os::BOOL PreTranslateMessage(os::MSG* message) override {
        if (message->message == os::WM_KEYDOWN) {
            log_.push_back("pre-translate key " + std::to_string(message->wParam));
            if (message->wParam == os::VK_F5) return os::TRUE;
        }
        if (message->message == os::WM_LBUTTONDOWN) log_.push_back("pre-translate button");
        return CDHtmlDialog::PreTranslateMessage(message);
    }

    // What the handlers write: the handler, then what it read.
    std::string describe(const char* what) {
        std::string text = what;
        if (const os::HtmlEventObject* event = GetEvent()) {
            const std::wstring id = event->srcElement.id();
            text += " on " + narrow(id.empty() ? event->srcElement.getAttribute(L"name").value_or(L"") : id);
            if (event->keyCode != 0) text += " key " + std::to_string(event->keyCode);
        }
        return text;
    }
    // Converts each wide character to one char, so only ASCII text comes through unchanged.
    static std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

protected:
    // The logged direction and page state let tests see when exchanges run, for example "exchange
    // fill, no page" before the document loads. A save reads the page into the four fields; a fill
    // writes the fields into the page.
    void DoDataExchange(os::CDataExchange* exchange) override {
        log_.push_back(std::string(exchange->m_bSaveAndValidate ? "exchange save" : "exchange fill") +
                       (GetDocument() != nullptr ? ", page" : ", no page"));
        DDX_DHtml_ElementInnerText(exchange, L"title", titleText);
        DDX_DHtml_CheckBox(exchange, L"agree", agree);
        DDX_DHtml_ElementValue(exchange, L"name", name);
        DDX_DHtml_SelectValue(exchange, L"languageSelect", language);
    }
    void OnDocumentComplete(os::LPCWSTR url) override { log_.push_back("document complete " + tail(url)); }
    void OnBeforeNavigate(os::LPCWSTR url) override { log_.push_back("before navigate " + tail(url)); }
    // Answers S_FALSE for CONTEXT_MENU_CONTROL and S_OK for every other kind, so a test can tell
    // the two answers apart.
    os::HRESULT ShowContextMenu(os::DWORD kind, os::IHTMLElement*) override {
        return kind == os::CONTEXT_MENU_CONTROL ? os::S_FALSE : os::S_OK;
    }

    // Built once as a static and shared by every SampleDialog. No element in the page has the id
    // "inserted", so that entry can only match an element that a test adds later. The
    // dhtmlEventClass entries name "page" and "Trust", which are class attributes of the body and
    // the trust link.
    const os::DHtmlEventMap* GetDHtmlEventMap() const override {
        static const os::DHtmlEventMapEntry entries[] = {
            os::dhtmlEvent<&SampleDialog::OnTrust>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"trust_link"),
            os::dhtmlEvent<&SampleDialog::OnInserted>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"inserted"),
            os::dhtmlEvent<&SampleDialog::OnJump>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"jump"),
            os::dhtmlEvent<&SampleDialog::OnLanguage>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"languageSelect"),
            os::dhtmlEventClass<&SampleDialog::OnPage>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"page"),
            os::dhtmlEventClass<&SampleDialog::OnFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Trust"),
            os::dhtmlEventClass<&SampleDialog::OnFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Trust"),
            os::dhtmlEventElement<&SampleDialog::OnNameFocus>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUS, L"name"),
            os::dhtmlEventElement<&SampleDialog::OnNameBlur>(os::DISPID_HTMLELEMENTEVENTS_ONBLUR, L"name"),
            os::dhtmlEvent<&SampleDialog::OnKey>(os::DISPID_HTMLELEMENTEVENTS_ONKEYDOWN, L"name"),
        };
        static const os::DHtmlEventMap map(entries);
        return &map;
    }

    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onClose<&SampleDialog::OnClose>(),
            os::onTimer<&SampleDialog::OnTimer>(),
            os::onMessage<&SampleDialog::OnNote>(WM_NOTE),
        };
        // Chains to CDHtmlDialog's map, so messages without an entry here still reach the base
        // handlers.
        static const os::MessageMap map(CDHtmlDialog::GetMessageMap(), entries);
        return &map;
    }

private:
    static std::string tail(os::LPCWSTR url) {
        const std::wstring text(url);
        return narrow(text.substr(text.find_last_of(L"/\\") + 1));
    }
    // The name is read straight from the page element, not from the exchanged field, so it shows
    // what is typed even without UpdateData.
    os::HRESULT OnTrust(os::IHTMLElement* element) {
        log_.push_back(describe("trust") + " matched " + narrow(element->id()) + ", name " +
                       narrow(GetElement(L"name").value()));
        // Ends the dialog with result 7, which a test can read back.
        if (endOnTrust) EndDialog(7);
        // After the load starts, the thread's queue is drained here so the load finishes, and its
        // "document complete" is logged, before this handler returns. A quit found on the way is
        // put back and stops the drain, so the test's own loop still ends on it.
        if (loadOnTrust && LoadFromResource(131)) {
            os::MSG message;
            while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) {
                // The test's pump ends on its quit message: it is left for the pump.
                if (message.message == os::WM_QUIT) {
                    os::PostQuitMessage(static_cast<int>(message.wParam));
                    break;
                }
                os::DispatchMessageW(&message);
            }
        }
        return os::S_OK;
    }
    os::HRESULT OnInserted(os::IHTMLElement* element) {
        log_.push_back(describe("inserted") + " matched " + narrow(element->id()));
        return os::S_OK;
    }
    os::HRESULT OnJump(os::IHTMLElement*) {
        log_.push_back(describe("jump"));
        return os::S_OK;
    }
    os::HRESULT OnLanguage(os::IHTMLElement*) {
        // Saving first copies the chosen option into language, so choosing Deutsch logs "language
        // on languageSelect de".
        UpdateData(os::TRUE);
        log_.push_back(describe("language") + " " + narrow(language));
        return os::S_OK;
    }
    os::HRESULT OnPage(os::IHTMLElement* element) {
        // Logs the matched element's tag, which for the class "page" entry is the body.
        log_.push_back(describe("page") + " matched " + narrow(element->tagName()));
        return os::S_OK;
    }
    os::HRESULT OnFocusIn(os::IHTMLElement* element) {
        log_.push_back(describe("focus in") + " class " + narrow(element->className()));
        return os::S_OK;
    }
    os::HRESULT OnFocusOut(os::IHTMLElement*) {
        log_.push_back(describe("focus out"));
        return os::S_OK;
    }
    os::HRESULT OnNameFocus(os::IHTMLElement*) {
        log_.push_back(describe("name focus"));
        return os::S_OK;
    }
    os::HRESULT OnNameBlur(os::IHTMLElement*) {
        log_.push_back(describe("name blur"));
        return os::S_OK;
    }
    os::HRESULT OnKey(os::IHTMLElement*) {
        log_.push_back(describe("key"));
        return os::S_OK;
    }
    // The base close runs before the delete. Nothing touches a member after delete this, so the
    // log reads "close" and then "deleted".
    void OnClose() {
        log_.push_back("close");
        CDHtmlDialog::OnClose();
        if (deleteOnClose) delete this;
    }
    // On ticks 1 and 2 the manual clock moves 1000 ms so the next tick is due at once. On tick 3
    // the timer is killed and the dialog ends with 42, so the log holds exactly three ticks.
    void OnTimer(os::UINT_PTR timer) {
        if (timer != TICK_TIMER) return;
        log_.push_back("tick " + std::to_string(++ticks) + (GetDocument() != nullptr ? ", page" : ", no page"));
        if (ticks < 3) {
            os::advanceManualClock(1000);
        } else {
            KillTimer(TICK_TIMER);
            EndDialog(42);
        }
    }
    os::LRESULT OnNote(os::WPARAM, os::LPARAM) {
        log_.push_back("note");
        return 0;
    }

    // Owned by the caller.
    EventLog& log_;
};

// The desktop's input for element `id` of `dialog`'s page.
inline os::protocol::DialogInput desktopInput(os::CDHtmlDialog& dialog, const wchar_t* id, const char* event,
                                              unsigned key = 0) {
    // The handle is sent as an integer and the node is looked up in the loaded page, so the
    // element `id` must exist there. Key stays 0 unless a key event passes one.
    os::protocol::DialogInput in;
    in.window = reinterpret_cast<std::uintptr_t>(dialog.GetSafeHwnd());
    in.node = dialog.GetElement(id).nodeId();
    in.event = event;
    in.key = key;
    return in;
}

// The machine path drive_c/Program Files/... that writeSampleLibraries fills; SetUp loads the
// library from here.
constexpr const wchar_t* SAMPLE_LIBRARY = L"C:\\Program Files\\Kwz\\PanelShared.dll";

// The sample's template, pages and images in `machine` (a TemporaryMachine or TestMachine).
template <class Machine>
void writeSampleLibraries(const Machine& machine) {
    machine.createFile("drive_c/Program Files/Kwz/PanelShared.dll/dialogs/107.dialog",
                       "DIALOGEX 0, 0, 200, 120\n"
                       "STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
                       "CAPTION \"Sample\"\n"
                       "FONT 8, \"MS Shell Dlg\"\n");
    machine.createFile("drive_c/Program Files/Kwz/PanelShared.dll/html/130.htm", SAMPLE_PAGE_HTML);
    machine.createFile("drive_c/Program Files/Kwz/PanelShared.dll/html/131.htm",
                       "<html><body><p id=\"second\">second page</p></body></html>");
    machine.createFile("drive_c/Program Files/Kwz/PanelShared.dll/html/logo.png", "png");
    machine.createFile("drive_c/Program Files/Kwz/PanelSkin.dll/html/b_trust.png", "png");
}

class HtmlDialogFixture : public ::testing::Test {
protected:
    // The files must exist before LoadLibraryW. A failed ASSERT returns from SetUp, so the clock
    // and desktop are then left unset. The manual clock starts at 0 so timer ticks depend only on
    // advanceManualClock.
    void SetUp() override {
        writeSampleLibraries(machine);
        library = os::LoadLibraryW(SAMPLE_LIBRARY);
        ASSERT_NE(library, nullptr);
        os::AfxSetResourceHandle(library);
        os::useManualClock(0);
        os::detail::setHtmlDialogDesktop(&desktop);
    }

    // Reverses SetUp, so no global setting is carried into the next test.
    void TearDown() override {
        os::detail::setHtmlDialogDesktop(nullptr);
        os::useHostClock();
        os::AfxSetResourceHandle(nullptr);
        os::FreeLibrary(library);
    }

    // Runs the thread's loop over everything queued now and whatever that queues.
    void runQueued() {
        // The quit is posted before Run starts, which gives the loop an end; Run returns once it
        // takes that quit.
        os::PostQuitMessage(0);
        application.Run();
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE library = nullptr;
    // Its Run is the message loop that runQueued drives.
    os::CWinApp application;
    RecordingDesktop desktop;
    EventLog log;
};

}  // namespace htmltest
