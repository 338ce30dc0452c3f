/*
 * Drives the message boxes of DesktopShell: openBox takes a client number and a request, and
 * boxes() lists what is shown as JSON. act() with box.answer sends the chosen button back through
 * RecordingPeers as a BoxAnswered event to the client that opened the box. A token identifies a
 * box to its own client, while the id in boxes() identifies it to the shell's actions.
 */
#include <gtest/gtest.h>

#include "DesktopShell.h"
#include "oslayer/desktop/RecordingPeers.h"
#include "os/Errors.h"
#include "os/Windows.h"

namespace {

using desktoptests::RecordingPeers;
using os::desktop::DesktopShell;
using Json = nlohmann::json;

// Builds an open request with a fixed owner window and texts, varying only the token and the style
// bits under test.
os::protocol::MessageBoxOpenRequest box(std::uint64_t token, std::uint32_t type) {
    os::protocol::MessageBoxOpenRequest request;
    request.token = token;
    request.owner = 0x0000123400000002;
    request.caption = L"KWZ Protection";
    request.text = L"Stop protection?";
    request.type = type;
    return request;
}

using Kind = os::protocol::ShellEvent::Kind;

// Gives each test a fresh 1280 by 800 shell whose peers record every event it sends.
struct Shell {
    Json boxes() const { return shell.boxes(); }
    RecordingPeers peers;
    DesktopShell shell{peers, 1280, 800, ""};
};

TEST(MessageBoxes, TheStylesTheProgramsUseAreShownWithTheirButtonsIconAndDefault) {
    struct Case {
        std::uint32_t type;
        Json buttons;
        const char* icon;
        int defaultButton;
    };
    // defaultButton is a zero-based index into buttons, so MB_DEFBUTTON3 on a yes, no, cancel box
    // gives 2. The owner is shown as 16 hexadecimal digits.
    const Case cases[] = {
        {os::MB_ICONERROR, {"ok"}, "error", 0},
        {os::MB_ICONEXCLAMATION, {"ok"}, "warning", 0},
        {os::MB_ICONINFORMATION, {"ok"}, "information", 0},
        {0x134, {"yes", "no"}, "warning", 1},
        {0x44, {"yes", "no"}, "information", 0},
        {0x31, {"ok", "cancel"}, "warning", 0},
        {os::MB_YESNOCANCEL | os::MB_ICONQUESTION | os::MB_DEFBUTTON3, {"yes", "no", "cancel"}, "question", 2},
        {os::MB_ABORTRETRYIGNORE, {"abort", "retry", "ignore"}, "none", 0},
        {os::MB_RETRYCANCEL, {"retry", "cancel"}, "none", 0},
    };
    for (const Case& c : cases) {
        Shell s;
        ASSERT_EQ(s.shell.openBox(1, box(9, c.type)), 0u) << c.type;
        const Json shown = s.boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]["caption"], "KWZ Protection");
        EXPECT_EQ(shown[0]["text"], "Stop protection?");
        EXPECT_EQ(shown[0]["owner"], "0x0000123400000002");
        EXPECT_EQ(shown[0]["buttons"], c.buttons) << c.type;
        EXPECT_EQ(shown[0]["icon"], c.icon) << c.type;
        EXPECT_EQ(shown[0]["defaultButton"], c.defaultButton) << c.type;
    }
}

TEST(MessageBoxes, StylesWindowsDoesNotShowAreRefused) {
    // Each style here is refused and leaves no box. MB_DEFBUTTON2 on a one-button box names a
    // default that the box does not have.
    const std::uint32_t refused[] = {6, os::MB_OK | os::MB_DEFBUTTON2, os::MB_YESNO | os::MB_DEFBUTTON3, 0x50,
                                     os::MB_OK | 0x1000 /* system modal */};
    for (std::uint32_t type : refused) {
        Shell s;
        EXPECT_EQ(s.shell.openBox(1, box(9, type)), os::ERROR_INVALID_PARAMETER) << type;
        EXPECT_TRUE(s.boxes().empty());
    }
    Shell s;
    ASSERT_EQ(s.shell.openBox(1, box(9, 0)), 0u);
    // A client may not reuse a token while its box is open, but another client may use the same
    // number.
    EXPECT_EQ(s.shell.openBox(1, box(9, 0)), os::ERROR_INVALID_PARAMETER) << "a token in use";
    EXPECT_EQ(s.shell.openBox(2, box(9, 0)), 0u) << "tokens are each process's own";
}

TEST(MessageBoxes, AnAnswerGoesToTheBoxsProcessAndTheBoxCloses) {
    Shell s;
    ASSERT_EQ(s.shell.openBox(3, box(41, 0x134)), 0u);
    ASSERT_EQ(s.shell.openBox(4, box(42, os::MB_OK)), 0u);
    const Json shown = s.boxes();
    const auto first = shown[0]["id"].get<std::int64_t>();
    const auto second = shown[1]["id"].get<std::int64_t>();
    EXPECT_NE(first, second);

    // These answers are refused: a button the yes/no box lacks, an unknown box, no button at all,
    // and a box id given as a string. None of them reaches a peer.
    const Json bad[] = {
        {{"action", "box.answer"}, {"box", first}, {"button", "ok"}},
        {{"action", "box.answer"}, {"box", 999}, {"button", "yes"}},
        {{"action", "box.answer"}, {"box", first}},
        {{"action", "box.answer"}, {"box", "1"}, {"button", "yes"}},
    };
    for (const Json& action : bad) EXPECT_TRUE(s.shell.act(action).contains("error")) << action.dump();
    EXPECT_TRUE(s.peers.told.empty());

    // Answering yes tells client 3 the box's token 41 and IDYES, removes that box and leaves the
    // other one.
    EXPECT_EQ(s.shell.act({{"action", "box.answer"}, {"box", first}, {"button", "yes"}}), (Json{{"ok", true}}));
    ASSERT_EQ(s.peers.told.size(), 1u);
    EXPECT_EQ(s.peers.told[0].first, 3u);
    EXPECT_EQ(s.peers.told[0].second.kind, Kind::BoxAnswered);
    EXPECT_EQ(s.peers.told[0].second.token, 41u);
    EXPECT_EQ(s.peers.told[0].second.value, os::IDYES);
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0]["id"], second);
    EXPECT_TRUE(s.shell.act({{"action", "box.answer"}, {"box", first}, {"button", "yes"}}).contains("error"))
        << "a box is answered once";

    // A client can close its own box by token, so client 4's token 42 removes the last box.
    s.shell.close(4, os::protocol::ShellCloseRequest{42});
    EXPECT_TRUE(s.boxes().empty());
}

}  // namespace
