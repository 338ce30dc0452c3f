// The tray program's start-up and shut-down: one instance per log-on session, the libraries and
// texts, the agent service, the user-interface channel, the hidden frame and the reader, in the
// order in which each needs the ones before it.
#include <cwctype>
#include <exception>

#include "reader/AgentDispatcher.h"
#include "frame/FrameMessages.h"
#include "frame/HiddenFrame.h"
#include "frame/KetrelScanner.h"
#include "reader/ReaderThread.h"
#include "app/TrayApp.h"
#include "app/TrayCommandLine.h"
#include "app/TrayListDump.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "os/Dialog.h"
#include "os/Errors.h"
#include "os/Sync.h"
#include "os/Windows.h"
#include "platform/AgentParameters.h"
#include "platform/ProductIdentity.h"
#include "platform/ProgramPath.h"
#include "utility/UniqueId.h"

namespace tray {

namespace {

constexpr int FRAME_ATTEMPTS = 48;
constexpr std::uint32_t MSG_FRAME_FAILED = 0x7003A;
constexpr std::uint32_t MSG_CHANNEL_FAILED = 0x7003F;
constexpr std::uint32_t EXCEPTION_LINE = 329;
constexpr std::uint32_t FRAME_EXCEPTION_LINE = 290;
// The steps of a frame attempt, as its exception line names them: allocating the frame, making its
// window, hiding the window and making it the main window.
constexpr std::uint32_t FRAME_STEP_ALLOCATE = 268;
constexpr std::uint32_t FRAME_STEP_CREATE_WINDOW = 272;
constexpr std::uint32_t FRAME_STEP_SHOW = 278;
// The language whose configuration is read when the settings name none.
constexpr const wchar_t* DEFAULT_LANGUAGE = L"EN_US";
constexpr const wchar_t* INSTANCE_MUTEX_PREFIX = L"Local\\{B884A879-A221-4f4d-88CB-52CA8EB390D0}-";
constexpr const wchar_t* FRAME_TITLE_PREFIX = L"_C005B978-K471-0a3q-28LE-93JE7HE733K1_";
constexpr const wchar_t* OPEN_MESSAGE_PREFIX = L"WM_B884A879-A221-4f4d-88CB-52CA8EB390D0_OPEN";
constexpr const wchar_t* SUBMIT_MESSAGE = L"WM_B884A879-A221-4f4d-88CB-52CA8EB390D0_SUBMIT_FOR_SUPPORT";
// How far start-up came. When an exception ends it, the tray log line gives the last stage reached
// by its number, so that a log sent to support tells which step threw; the numbers are the ones
// that line has always carried.
enum StartupStage : std::uint32_t {
    STAGE_BEGUN = 0,                   // before the first step
    STAGE_USER_AND_FOLDER = 154,       // the user's name, the program folder
    STAGE_SETTINGS_AND_TEXTS = 160,    // the settings, the language's libraries and texts
    STAGE_INSTANCE_AND_MESSAGES = 186, // the session's instance mutex, the registered window messages
    STAGE_COMMAND_LINE = 210,          // the command line, the hand-over to a running instance
    STAGE_AGENT_AND_CHANNEL = 222,     // the scripting library, the agent service, the channels, the event texts, the frame
    STAGE_FRAME_MADE = 295,            // the frame made or given up, the event logs read
    STAGE_READER = 307,                // the dispatcher, the reader thread, the frame's dialogs
    STAGE_AGENT_ASKED = 311,           // the agent asked for its state, the control centre opened
    STAGE_DONE = 324,
};
// The machine setting tests shorten the frame's timer and the frame's retries with.
constexpr const wchar_t* TIMER_PERIOD_SETTING = L"TrayTimerPeriodMs";
constexpr os::UINT LONGEST_TEST_PERIOD_MS = 2000;

// Shown without an owner: start-up has no window yet.
void showStartupError(const std::wstring& text, const std::wstring& caption) {
    os::MessageBoxW(nullptr, text.c_str(), caption.c_str(), os::MB_ICONERROR);
}

// The test setting in milliseconds, when it holds a whole number from 1 to 2000.
os::UINT testTimerPeriod() {
    const std::optional<std::wstring> text = vq::readAgentParameterText(TIMER_PERIOD_SETTING);
    if (!text || text->empty() || text->size() > 4) return 0;
    os::UINT period = 0;
    for (wchar_t c : *text) {
        if (!std::iswdigit(c)) return 0;
        period = period * 10 + static_cast<os::UINT>(c - L'0');
    }
    return period <= LONGEST_TEST_PERIOD_MS ? period : 0;
}

// Another instance holds the session's mutex: the name exists, or belongs to an account this one
// cannot open.
bool instanceMutexTaken(os::DWORD error) {
    return error == os::ERROR_ACCESS_DENIED || error == os::ERROR_INVALID_HANDLE || error == os::ERROR_ALREADY_EXISTS;
}

}  // namespace

CTrayApp::CTrayApp() = default;

CTrayApp::~CTrayApp() {
    reader_.reset();
    dispatcher_.reset();
    commandChannel.close();
}

os::BOOL CTrayApp::InitInstance() {
    StartupStage stage = STAGE_BEGUN;
    try {
        vq::setServiceName(L"");
        stage = STAGE_USER_AND_FOLDER;
        if (!GetUserName()) return os::FALSE;
        setTrayLogUserName(userName);
        const std::wstring programPath = vq::getProgramPath();
        const std::size_t cut = programPath.rfind(L'\\');
        if (cut != std::wstring::npos && cut != 0) {
            programFolder = programPath.substr(0, cut);
            os::SetCurrentDirectoryW(programFolder.c_str());
        }
        stage = STAGE_SETTINGS_AND_TEXTS;
        uiSettings.load();
        PickLanguageFile(helpFile, HELP_FILE);
        PickLanguageFile(skinLibrary, SKIN_LIBRARY);
        PickLanguageFile(messageLibrary, MESSAGE_LIBRARY);
        if (!LoadCommonResources() || !LoadMessagesDll()) return os::FALSE;
        BuildSupportedLanguages();
        RegisterLanguageLabels(messageLibrary);

        if (const os::UINT period = testTimerPeriod(); period != 0) {
            agentCheckPeriodMs = period;
            frameRetryWaitMs = period;
        }
        stage = STAGE_INSTANCE_AND_MESSAGES;
        const std::wstring mutexName = INSTANCE_MUTEX_PREFIX + vq::getNamePrefix();
        instanceMutex.reset(os::CreateMutexW(nullptr, os::FALSE, mutexName.c_str()));
        anotherInstanceRuns = instanceMutexTaken(os::GetLastError());
        frameTitle = FRAME_TITLE_PREFIX + userName;
        openMessage = os::RegisterWindowMessageW((OPEN_MESSAGE_PREFIX + vq::getNamePrefix()).c_str());
        if (openMessage == 0) writeTrayLog(L"Failed to register OPEN window message.");
        submitForSupportMessage = os::RegisterWindowMessageW(SUBMIT_MESSAGE);
        if (submitForSupportMessage == 0) writeTrayLog(L"Failed to register SubmitForSupport window message.");
        registerTaskbarCreatedMessage();

        stage = STAGE_COMMAND_LINE;
        CTrayCommandLine commandLine;
        ParseCommandLine(commandLine);
        if (anotherInstanceRuns) {
            if (commandLine.openControlCenter) PostToRunningInstance(openMessage);
            return os::FALSE;
        }

        stage = STAGE_AGENT_AND_CHANNEL;
        LoadScriptingLibrary();
        if (!CheckAgentServiceAccess()) return os::FALSE;
        commandChannel.initialize();
        uiChannel.setName(vq::generateUniqueId());
        if (!uiChannel.createServer()) {
            writeTrayLog(L"Failed to create UI channel. Error description: " + formatErrorText(0));
            showStartupError(loadMessageText(MSG_CHANNEL_FAILED), GetAppTitle());
            return os::FALSE;
        }
        writeTrayLog(GetAppTitle() + L" started. Product version: " + GetProductVersionText());
        productParameters.load();
        // The events speak the language the person reads: the one the message library was picked in,
        // which is the settings' language unless its files are missing and a fallback stands in.
        const std::wstring settingsLanguage = uiSettings.LanguageLocale.empty() ? DEFAULT_LANGUAGE : uiSettings.LanguageLocale;
        LoadReportableEvents(messageLibrary.picked().empty() ? settingsLanguage : messageLibrary.picked());
        CWinApp::InitInstance();

        CHiddenFrame* frame = CreateHiddenFrame(frameRetryWaitMs);
        stage = STAGE_FRAME_MADE;
        if (frame == nullptr) {
            showStartupError(loadMessageText(MSG_FRAME_FAILED), GetAppTitle());
            return os::FALSE;
        }
        LoadUiEventLogs();
        stage = STAGE_READER;
        dispatcher_ = std::make_unique<AgentDispatcher>(*this, &frame->templates(), &frame->trayIcon());
        reader_ = std::make_unique<ReaderThread>(uiChannel, *dispatcher_);
        reader_->Start();
        frame->SetReader(reader_.get());
        frameDialogs_ = CreateFrameDialogs(*frame);
        frame->SetDialogs(frameDialogs_.get());
        stage = STAGE_AGENT_ASKED;
        RequestAgentInfo();
        if (commandLine.openControlCenter) postToFrame(frame->GetSafeHwnd(), WM_OPEN_CONTROL_CENTER);
        stage = STAGE_DONE;
        return os::TRUE;
    } catch (const std::exception&) {
        writeTrayLog(L"Exception in app InitInsance. Last source line number = " + std::to_wstring(stage) + L".",
                     EXCEPTION_LINE);
        return os::FALSE;
    }
}

std::unique_ptr<FrameDialogs> CTrayApp::CreateFrameDialogs(CHiddenFrame&) { return nullptr; }

CHiddenFrame* CTrayApp::CreateHiddenFrame(os::DWORD retryWaitMs) {
    for (int attempt = 1; attempt <= FRAME_ATTEMPTS; ++attempt) {
        // Where an attempt got to, for the log line of one that failed with an exception.
        std::uint32_t progress = FRAME_STEP_ALLOCATE;
        try {
            auto* frame = new CHiddenFrame(*this, agentCheckPeriodMs);
            progress = FRAME_STEP_CREATE_WINDOW;
            // A frame whose window was not made has deleted itself.
            if (frame->Create(nullptr, frameTitle.c_str())) {
                progress = FRAME_STEP_SHOW;
                frame->ShowWindow(os::SW_HIDE);
                frame->UpdateWindow();
                m_pMainWnd = frame;
                return frame;
            }
        } catch (const std::exception&) {
            writeTrayLog(L"Exception in app InitInsance. Last source line number = " + std::to_wstring(progress) +
                             L". Attempt = " + std::to_wstring(attempt),
                         FRAME_EXCEPTION_LINE);
            continue;
        }
        if (attempt < FRAME_ATTEMPTS) os::Sleep(retryWaitMs);
    }
    return nullptr;
}

void CTrayApp::PostToRunningInstance(os::UINT message) {
    if (message == 0) return;
    const os::HWND first = os::FindWindowW(nullptr, frameTitle.c_str());
    if (first != nullptr) os::PostMessageW(first, message, 0, 0);
}

int CTrayApp::ExitInstance() {
    KetrelScanner::shutdown();
    RemoveSdkUi();
    SendUIAppStatus(0);
    scriptingLibrary.reset();
    if (auto* frame = dynamic_cast<CHiddenFrame*>(m_pMainWnd)) frame->OnExit();
    // The reader may have been started without a frame to stop it (a failed start-up never starts
    // one; this is for every other way out).
    if (reader_) reader_->Stop();
    if (listDumpAtExitAsked()) writeListDump(lists);
    const int result = CWinApp::ExitInstance();
    writeTrayLog(GetAppTitle() + L" exited.\n");
    return result;
}

}  // namespace tray
