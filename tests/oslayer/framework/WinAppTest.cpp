/*
 * Tests the application's start-up through AfxWinMain. The command line is handed word by word to
 * ParseParam, InitInstance decides whether the message loop runs at all, and AfxWinMain returns
 * ExitInstance's result as the program's result. ProgramApplication logs each stage and can make a
 * main frame that posts itself WM_CLOSE, so a running loop ends on its own. Its ExitInstance adds
 * 40, so the tests can tell that value from others. The last test checks that a second application
 * object is refused while one exists.
 */
#include "os/WinApp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "FrameworkFixture.h"
#include "os/FrameWnd.h"

namespace {

using frameworktest::EventLog;

using Parameter = std::tuple<std::wstring, bool, bool>;  // parameter, isFlag, isLast

// Records each call's arguments, then lets the base parse them as well, so recording changes
// nothing else.
class RecordingCommandLine : public os::CCommandLineInfo {
public:
    void ParseParam(os::LPCWSTR parameter, os::BOOL isFlag, os::BOOL isLast) override {
        // Compares with FALSE so that any nonzero BOOL is recorded as true.
        parameters.emplace_back(parameter, isFlag != os::FALSE, isLast != os::FALSE);
        CCommandLineInfo::ParseParam(parameter, isFlag, isLast);
    }
    std::vector<Parameter> parameters;
};

// A program's application: its start-up parses the command line, makes a main frame when asked, and
// succeeds or fails as told.
class ProgramApplication : public os::CWinApp {
public:
    ProgramApplication(EventLog& log, bool succeed, bool makeFrame)
        : log_(log), succeed_(succeed), makeFrame_(makeFrame) {}

    os::BOOL InitInstance() override {
        log_.push_back("init");
        ParseCommandLine(commandLine);
        if (makeFrame_) {
            auto* frame = new os::CFrameWnd;
            // If the frame cannot be made, start-up fails at once, before m_pMainWnd is set.
            if (!frame->Create(nullptr, L"main")) return os::FALSE;
            m_pMainWnd = frame;
            frameWindow = frame->GetSafeHwnd();
            // Posted, not sent, so the close waits in the queue: when start-up succeeds, the loop
            // handles it and ends once the main window is gone; when start-up fails, the frame is
            // destroyed without a loop.
            frame->PostMessage(os::WM_CLOSE);
        }
        return succeed_ ? os::TRUE : os::FALSE;
    }
    int Run() override {
        log_.push_back("run");
        return CWinApp::Run();
    }
    int ExitInstance() override {
        log_.push_back("exit");
        // Each test expects 40, so the base's ExitInstance returns 0 in these runs.
        return CWinApp::ExitInstance() + 40;
    }

    RecordingCommandLine commandLine;
    os::HWND frameWindow = nullptr;

private:
    EventLog& log_;
    bool succeed_;
    bool makeFrame_;
};

// Builds a null-terminated argv over the strings' own buffers; arguments is a by-value copy that
// stays alive until AfxWinMain returns.
int runProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return os::AfxWinMain(static_cast<int>(arguments.size()), argv.data());
}

using WinAppTest = frameworktest::FrameworkFixture;

struct CommandLineCase {
    std::vector<std::string> arguments;
    std::vector<Parameter> parameters;
};

TEST_F(WinAppTest, EachArgumentReachesParseParamWithoutItsSwitchCharacter) {
    const CommandLineCase cases[] = {
        {{"KWZTPNUI.exe"}, {}},
        {{"KWZTPNUI.exe", "-open"}, {{L"open", true, true}}},
        {{"KWZTPNUI.exe", "/s", "word", "-"},
         {{L"s", true, false}, {L"word", false, false}, {L"", true, true}}},
        {{"KWZTPNUI.exe", "--twice", "/"}, {{L"-twice", true, false}, {L"", true, true}}},
        {{"KWZTPNUI.exe", "a-b", "/Einstellungen\xC3\xB6"},
         {{L"a-b", false, false}, {L"Einstellungen\u00F6", true, true}}},
    };
    // The first word is the program name and is never passed. A leading '-' or '/' marks a flag
    // and is stripped once, so "--twice" arrives as "-twice" and a bare "-" as an empty flag. Only
    // the final word has isLast set, and a non-ASCII word arrives as the wide string the case
    // expects.
    for (const CommandLineCase& commandLine : cases) {
        EventLog log;
        // Start-up is told to fail, so the run ends after parsing without a loop; only the
        // recorded parameters are checked.
        ProgramApplication application(log, false, false);
        runProgram(commandLine.arguments);
        EXPECT_EQ(application.commandLine.parameters, commandLine.parameters) << commandLine.arguments.size();
    }
}

TEST_F(WinAppTest, AFailedStartUpDestroysTheMainWindowAndEndsWithExitInstanceWithoutALoop) {
    EventLog log;
    ProgramApplication application(log, false, true);
    // Even when start-up fails, AfxWinMain returns ExitInstance's result, and the frame made
    // during start-up is destroyed.
    EXPECT_EQ(runProgram({"KWZTPNUI.exe"}), 40);
    EXPECT_EQ(log, (EventLog{"init", "exit"}));
    EXPECT_FALSE(os::IsWindow(application.frameWindow));
    EXPECT_EQ(application.m_pMainWnd, nullptr);
}

TEST_F(WinAppTest, TheLoopEndsWhenTheMainWindowGoes) {
    EventLog log;
    ProgramApplication application(log, true, true);
    EXPECT_EQ(runProgram({"KWZTPNUI.exe"}), 40);
    EXPECT_EQ(log, (EventLog{"init", "run", "exit"}));
    EXPECT_FALSE(os::IsWindow(application.frameWindow));
    EXPECT_EQ(application.m_pMainWnd, nullptr);
}

TEST_F(WinAppTest, AProgramWithoutAMainWindowLeavesItsLoopAtOnce) {
    EventLog log;
    ProgramApplication application(log, true, false);
    EXPECT_EQ(runProgram({"QuietHelper.exe", "shutdown"}), 40);
    EXPECT_EQ(log, (EventLog{"init", "run", "exit"}));
}

TEST_F(WinAppTest, AProcessHasOneApplicationObject) {
    EventLog log;
    ProgramApplication application(log, true, false);
    EXPECT_EQ(os::AfxGetApp(), &application);
    // A second object made while one exists throws and leaves the first one registered.
    EXPECT_THROW(ProgramApplication(log, true, false), std::logic_error);
    EXPECT_EQ(os::AfxGetApp(), &application);
}

}  // namespace
