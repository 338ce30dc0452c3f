// The support form as the user meets it, run by the frame as the support request opens it: the
// address check, the form that comes back with what was typed after a rejected address or a send
// that failed, the request the agent gets, the ways to leave it, and a second request meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/CSubmitSupportDlg.h"
#include "tray/dialogs/TrustedAlertsTesting.h"
#include "os/Windows.h"
#include "utility/StringConversion.h"

namespace {

using trustedtest::Json;
using trustedtest::TrustedAlertsFixture;
using os::detail::deliverHtmlDialogInput;
using tray::CSubmitSupportDlg;

// The product's data folder as the system gives it, in capitals.
const std::string LOG_FOLDER = "C:\\DOCUMENTS AND SETTINGS\\ALL USERS\\APPLICATION DATA\\KWZ TPN\\TPN\\log";

TEST(SubmitSupportAddressTest, AnAddressNeedsTextBeforeTheAtBetweenItAndTheLastDotAndAfterThatDot) {
    struct Case {
        const wchar_t* text;
        bool valid;
    };
    const Case cases[] = {
        {L"a@b.c", true},
        {L"eve.smith@mail.example.org", true},
        {L"@b.c", false},        // begins with the at sign
        {L"a@.c", false},        // nothing between the at sign and the last full stop
        {L"a@b.c.", false},      // ends with the full stop
        {L"a.b@c", false},       // the only full stop before the at sign
        {L"ab.c", false},        // no at sign
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSubmitSupportDlg::IsValidEmailAddress(c.text), c.valid) << vq::wideToUtf8(c.text);
}

class SubmitSupportDlgTest : public TrustedAlertsFixture {
protected:
    CSubmitSupportDlg* form() { return app.supportSubmissionDialog; }

    // Waits for a run of the form with its page filled, other than the run whose window `earlier`
    // holds by then.
    std::function<bool()> formShown(os::HWND* window, const os::HWND* earlier = nullptr) {
        return [this, window, earlier] {
            CSubmitSupportDlg* shown = form();
            if (shown == nullptr || !shown->GetElement(L"user_name")) return false;
            if (earlier != nullptr && shown->GetSafeHwnd() == *earlier) return false;
            *window = shown->GetSafeHwnd();
            return true;
        };
    }
    // The person types both texts and presses the form's button `button`.
    std::function<bool()> typeAndPress(const std::string& address, const std::string& description,
                                       const wchar_t* button = L"Enter") {
        return [=] {
            EXPECT_TRUE(deliverHtmlDialogInput(
                input(*form(), button, "click", 0, {{L"user_name", address}, {L"description", description}})));
            return true;
        };
    }
    std::function<bool()> press(const wchar_t* element, const char* event, unsigned key = 0, bool alt = false) {
        return [=] {
            os::protocol::DialogInput in = input(*form(), element, event, key);
            in.alt = alt;
            EXPECT_TRUE(deliverHtmlDialogInput(in));
            return true;
        };
    }
    // Waits for a box on the desktop, keeps it and answers OK.
    std::function<bool()> answerBox(Json* shown) {
        return [this, shown] {
            const Json now = boxes();
            if (now.empty()) return false;
            *shown = now[0];
            EXPECT_TRUE(TrustedAlertsFixture::answerBox(now[0]));
            return true;
        };
    }
    // Keeps what the form's fields show.
    std::function<bool()> readFields(std::vector<std::wstring>* fields) {
        return [this, fields] {
            *fields = {form()->GetElement(L"user_name").value(), form()->GetElement(L"description").value()};
            return true;
        };
    }

    void runForm() {
        steps.Start();
        alerts.OnSubmitForSupport();
        EXPECT_TRUE(steps.steps.empty()) << steps.steps.size() << " steps not done";
        EXPECT_EQ(form(), nullptr) << "the slot is empty once the form is gone";
    }
};

// A rejected address is told, and the form comes back with both texts as typed.
TEST_F(SubmitSupportDlgTest, ARejectedAddressBringsTheFormBackWithTheTypedTextsUntilItIsSent) {
    registerWithAgent();
    os::HWND first = nullptr, second = nullptr;
    Json box;
    std::vector<std::wstring> kept;
    steps.steps = {formShown(&first),
                   typeAndPress("eve@example", "The scan never ends."),
                   answerBox(&box),
                   formShown(&second, &first),
                   readFields(&kept),
                   typeAndPress("eve@example.org", "The scan never ends.")};
    runForm();
    EXPECT_EQ(box["text"], "Please enter a valid e-mail address.");
    EXPECT_EQ(box["icon"], "information");
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(kept, (std::vector<std::wstring>{L"eve@example", L"The scan never ends."}));
    EXPECT_EQ(nextCommand(), (Json{"UISubmitCustomerFolderXCmdMsgStruct",
                                   {LOG_FOLDER, "eve@example.org", "The scan never ends."}}));
}

// A request the agent never got is told, and the form comes back with the texts instead of closing
// as if it had been sent.
TEST_F(SubmitSupportDlgTest, ARequestThatCannotBeSentIsToldAndTheFormComesBackWithTheTypedTexts) {
    os::HWND first = nullptr, second = nullptr;
    Json box;
    std::vector<std::wstring> kept;
    steps.steps = {formShown(&first),
                   typeAndPress("eve@example.org", "Updates fail."),
                   answerBox(&box),
                   formShown(&second, &first),
                   readFields(&kept),
                   press(L"Close", "click")};
    runForm();
    EXPECT_EQ(box["text"], "The request could not be sent to the protection service.");
    EXPECT_EQ(box["icon"], "error");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(kept, (std::vector<std::wstring>{L"eve@example.org", L"Updates fail."}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Attempt to send submit customer folder command while unregistered - dropped!"}));
}

TEST_F(SubmitSupportDlgTest, EnterInATextFieldSubmitsTheForm) {
    registerWithAgent();
    os::HWND window = nullptr;
    steps.steps = {formShown(&window),
                   [this] {
                       os::protocol::DialogInput in =
                           input(*form(), L"description", "keydown", os::VK_RETURN,
                                 {{L"user_name", "eve@example.org"}, {L"description", "Slow start."}});
                       EXPECT_TRUE(deliverHtmlDialogInput(input(*form(), L"description", "focusin")));
                       EXPECT_TRUE(deliverHtmlDialogInput(in));
                       return true;
                   }};
    runForm();
    EXPECT_EQ(nextCommand(),
              (Json{"UISubmitCustomerFolderXCmdMsgStruct", {LOG_FOLDER, "eve@example.org", "Slow start."}}));
}

// Close, Esc, Alt+F4 and the tray's own close end the form without sending anything.
TEST_F(SubmitSupportDlgTest, EveryWayOutEndsTheFormWithoutSending) {
    struct Case {
        const char* what;
        std::function<bool()> leave;
    };
    const Case cases[] = {
        {"Close", press(L"Close", "click")},
        {"Enter on the focused Close",
         [this] {
             EXPECT_TRUE(deliverHtmlDialogInput(input(*form(), L"Close", "focusin")));
             EXPECT_TRUE(deliverHtmlDialogInput(input(*form(), L"Close", "keydown", os::VK_RETURN)));
             return true;
         }},
        {"Esc", press(L"user_name", "keydown", os::VK_ESCAPE)},
        {"Alt+F4", press(L"user_name", "keydown", os::VK_F4, true)},
        {"the agent stopped", [this] { return form()->RequestClose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::HWND window = nullptr;
        steps.steps = {formShown(&window), typeAndPress("not sent", "not sent", L"user_name"), c.leave};
        runForm();
        EXPECT_FALSE(os::IsWindow(window));
    }
    EXPECT_TRUE(log.lines().empty()) << "nothing was sent, nothing refused";
}

TEST_F(SubmitSupportDlgTest, ASecondRequestWhileTheFormIsOpenStartsNoSecondForm) {
    os::HWND window = nullptr;
    CSubmitSupportDlg* during = nullptr;
    steps.steps = {formShown(&window),
                   [&] {
                       alerts.OnSubmitForSupport();  // returns at once
                       during = form();
                       return true;
                   },
                   press(L"Close", "click")};
    const CSubmitSupportDlg* opened = nullptr;
    steps.steps.push_front([&] {
        opened = form();
        return opened != nullptr;
    });
    runForm();
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(during, opened);
}

TEST_F(SubmitSupportDlgTest, AFormWhoseWindowCannotBeMadeIsDroppedWithALogLine) {
    os::HMODULE texts = os::LoadLibraryW((traytest::sampleResources() + L"\\EN_US\\PanelTexts.dll").c_str());
    ASSERT_NE(texts, nullptr);
    os::AfxSetResourceHandle(texts);
    alerts.OnSubmitForSupport();
    os::AfxSetResourceHandle(library);
    os::FreeLibrary(texts);
    EXPECT_EQ(form(), nullptr);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("The support form could not be shown (error ", 0), 0u) << lines[0];
}

}  // namespace
