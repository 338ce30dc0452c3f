#pragma once
// Sole ownership of one handle: the handle is closed when its owner goes, is reset, or is given a
// new one. Each kind of handle brings its own rule as a traits type:
//
//   struct Traits {
//       using Handle = ...;                  // the handle type
//       static Handle empty();               // what an owner without a handle holds
//       static bool isOpen(Handle handle);   // false for every value a failed call returns
//       static void close(Handle handle);    // releases an open handle
//   };
//
// A kind whose failed calls return null needs only its close function (NullableHandleTraits below).
// The aliases for the layer's own kinds sit beside their close functions (System.h, FilesByPath.h,
// Registry.h, Services.h).
#include <utility>

namespace os {

template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return Traits::isOpen(handle_); }

    // Gives the handle up without closing it; the owner is left empty.
    Handle release() noexcept { return std::exchange(handle_, Traits::empty()); }
    // Closes the handle held, if open, and takes `handle` in its place.
    void reset(Handle handle = Traits::empty()) {
        const Handle previous = std::exchange(handle_, handle);
        if (Traits::isOpen(previous)) Traits::close(previous);
    }
    // Where a call that returns its handle through a pointer (RegOpenKeyExW and the like) stores
    // it; the handle held before is closed first.
    Handle* out() {
        reset();
        return &handle_;
    }

private:
    Handle handle_ = Traits::empty();
};

// The rule of a kind whose failed calls return null and which `Close` releases.
template <class HandleType, auto Close>
struct NullableHandleTraits {
    using Handle = HandleType;
    static Handle empty() { return nullptr; }
    static bool isOpen(Handle handle) { return handle != nullptr; }
    static void close(Handle handle) { Close(handle); }
};

}  // namespace os
