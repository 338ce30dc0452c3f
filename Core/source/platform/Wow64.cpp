/*
 * Tells whether this process runs under WOW64. It asks IsWow64Process, which it looks up at run
 * time in kernel32.dll from the system folder. The answer is computed once and held in isWow64.
 */
#include "os/Modules.h"
#include "os/Processes.h"
#include "os/Resources.h"
#include "platform/PlatformInfo.h"

namespace vq {

namespace {

constexpr const wchar_t* KERNEL32_FILE_NAME = L"kernel32.dll";
constexpr const char* IS_WOW64_PROCESS_NAME = "IsWow64Process";
using IsWow64ProcessFunction = os::BOOL (*)(os::HANDLE, os::BOOL*);

// kernel32.dll as the process has it: the loaded module, or the library loaded for the question
// and freed afterwards.
class Kernel32 {
public:
    explicit Kernel32(const StackStringTempl<>& path) {
        // The module already loaded is used without taking a reference. Only a library loaded here
        // is freed by the destructor.
        module_ = os::GetModuleHandleW(path.c_str());
        if (module_ == nullptr) {
            module_ = os::LoadLibraryW(path.c_str());
            loadedHere_ = module_ != nullptr;
        }
    }
    ~Kernel32() {
        if (loadedHere_) os::FreeLibrary(module_);
    }
    Kernel32(const Kernel32&) = delete;
    Kernel32& operator=(const Kernel32&) = delete;

    os::HMODULE module() const { return module_; }

private:
    os::HMODULE module_ = nullptr;
    bool loadedHere_ = false;
};

}  // namespace

bool detectWow64() {
    const StackStringTempl<> path = getSystemFilePath(StackStringTempl<>(KERNEL32_FILE_NAME));
    // Without a system folder there is no kernel32 path, so the answer is false.
    if (path.empty()) return false;
    Kernel32 kernel32(path);
    if (kernel32.module() == nullptr) return false;
    auto isWow64Process =
        reinterpret_cast<IsWow64ProcessFunction>(os::GetProcAddress(kernel32.module(), IS_WOW64_PROCESS_NAME));
    os::BOOL wow64 = os::FALSE;
    // The answer is true only when the call succeeds and reports exactly TRUE.
    return isWow64Process != nullptr && isWow64Process(os::GetCurrentProcess(), &wow64) && wow64 == os::TRUE;
}

bool isWow64() {
    static const bool wow64 = detectWow64();
    return wow64;
}

}  // namespace vq
