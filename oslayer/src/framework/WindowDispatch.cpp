#include "framework/WindowDispatch.h"

#include <utility>

#include "framework/WindowObjects.h"
#include "os/Errors.h"
#include "os/WinApp.h"

namespace os::detail {

namespace {

constexpr wchar_t FRAMEWORK_CLASS[] = L"FrameworkWindow";

// The object whose window this thread is making: the window's first message attaches it, so that
// WM_NCCREATE and WM_CREATE already reach it.
thread_local CWnd* windowBeingCreated = nullptr;

// The message this thread's window procedure is handling, for Default(); a message sent while one is
// handled stacks on it.
struct HandledMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const HandledMessage* outer;
};
thread_local const HandledMessage* handledMessage = nullptr;

class HandledMessageScope {
public:
    HandledMessageScope(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        : message_{window, message, wParam, lParam, handledMessage} {
        handledMessage = &message_;
    }
    ~HandledMessageScope() { handledMessage = message_.outer; }
    HandledMessageScope(const HandledMessageScope&) = delete;
    HandledMessageScope& operator=(const HandledMessageScope&) = delete;

private:
    HandledMessage message_;
};

ATOM registerFrameworkClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowDispatch::procedure;
    windowClass.lpszClassName = FRAMEWORK_CLASS;
    return RegisterClassW(&windowClass);
}

// When the application's main window goes, its loop ends, as the framework's main window does.
void releaseMainWindow(const CWnd& object) {
    CWinApp* const application = AfxGetApp();
    if (application == nullptr || application->m_nThreadID != GetCurrentThreadId() ||
        application->m_pMainWnd != &object) {
        return;
    }
    application->m_pMainWnd = nullptr;
    PostQuitMessage(0);
}

}  // namespace

LPCWSTR WindowDispatch::className() {
    // A failed registration leaves the name unknown; CreateWindowExW then fails with 1407.
    static const ATOM registered = registerFrameworkClass();
    static_cast<void>(registered);
    return FRAMEWORK_CLASS;
}

HWND WindowDispatch::create(CWnd& object, DWORD exStyle, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, void* param) {
    CWnd* const outer = std::exchange(windowBeingCreated, &object);
    const HWND window =
        CreateWindowExW(exStyle, className(), windowName, style, x, y, width, height, parent, menu, nullptr, param);
    const bool neverAttached = windowBeingCreated == &object;
    windowBeingCreated = outer;
    if (window == nullptr && neverAttached) {
        const DWORD error = GetLastError();
        object.PostNcDestroy();
        SetLastError(error);
    }
    return window;
}

LRESULT WindowDispatch::defaultProcessing(CWnd& object) {
    const HandledMessage* const message = handledMessage;
    if (message == nullptr || message->window != object.m_hWnd) return 0;
    return object.DefWindowProc(message->message, message->wParam, message->lParam);
}

LRESULT WindowDispatch::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    framework::WindowObjects& objects = framework::WindowObjects::ofProcess();
    CWnd* object = objects.find(window);
    if (object == nullptr && windowBeingCreated != nullptr) {
        object = std::exchange(windowBeingCreated, nullptr);
        object->m_hWnd = window;
        objects.attach(window, *object);
    }
    if (object == nullptr) return DefWindowProcW(window, message, wParam, lParam);

    LRESULT result = 0;
    {
        HandledMessageScope scope(window, message, wParam, lParam);
        // The object may be gone when this returns (a handler deleted it); it is touched again only
        // while it is still attached.
        result = object->WindowProc(message, wParam, lParam);
    }
    if (message == WM_NCDESTROY && objects.find(window) == object) endWindowLife(*object, window);
    return result;
}

void WindowDispatch::abandon(CWnd& object) {
    const HWND window = std::exchange(object.m_hWnd, nullptr);
    framework::WindowObjects::ofProcess().detach(window);
    releaseMainWindow(object);
    DestroyWindow(window);
}

void WindowDispatch::endWindowLife(CWnd& object, HWND window) {
    framework::WindowObjects::ofProcess().detach(window);
    object.m_hWnd = nullptr;
    releaseMainWindow(object);
    object.PostNcDestroy();
}

}  // namespace os::detail
