#include "utility/SystemStrings.h"

#include "os/FilesByPath.h"
#include "os/System.h"
#include "os/SystemInfo.h"
#include "os/Text.h"

namespace vq {

namespace {

// `call(buffer, size)` is the system call; it returns a count above `size` when the text did not
// fit. The text is emptied before growing: after a call that did not fit the buffer holds nothing
// to rely on (not even a terminator), and growing keeps the current text.
template <class Call>
std::uint32_t fill(StackStringTempl<>& out, Call call) {
    auto size = static_cast<std::uint32_t>(out.bufferSize());
    std::uint32_t count = call(out.buffer(), size);
    if (count > size) {
        out.clear();
        out.reserve(count, false);
        size = static_cast<std::uint32_t>(out.bufferSize());
        count = call(out.buffer(), size);
    }
    if (count == 0 || count > size) out.clear();
    return count;
}

}  // namespace

std::uint32_t expandEnvironmentStrings(const wchar_t* source, StackStringTempl<>& out) {
    return fill(out, [source](wchar_t* buffer, std::uint32_t size) {
        return os::ExpandEnvironmentStringsW(source, buffer, size);
    });
}

std::uint32_t getCurrentDirectory(StackStringTempl<>& out) {
    return fill(out, [](wchar_t* buffer, std::uint32_t size) { return os::GetCurrentDirectoryW(size, buffer); });
}

std::uint32_t getWindowsDirectoryInto(StackStringTempl<>& out) {
    return fill(out, [](wchar_t* buffer, std::uint32_t size) { return os::GetSystemWindowsDirectoryW(buffer, size); });
}

std::uint32_t getSystemDirectoryInto(StackStringTempl<>& out) {
    return fill(out, [](wchar_t* buffer, std::uint32_t size) { return os::GetSystemDirectoryW(buffer, size); });
}

std::uint32_t getLongPathNameInto(const wchar_t* path, StackStringTempl<>& out) {
    return fill(out, [path](wchar_t* buffer, std::uint32_t size) { return os::GetLongPathNameW(path, buffer, size); });
}

void charUpper(StackStringTempl<>& text) {
    for (wchar_t* c = text.buffer(); *c != L'\0'; ++c) *c = os::upperUnicode(*c);
}

}  // namespace vq
