#pragma once
// A process-wide text found at its first use and kept; a text that came out empty is looked for
// again at the next use. Any thread may ask first.

#include "os/PlainMutex.h"
#include "utility/StackString.h"

namespace vq {

class HeldText {
public:
    template <class Find>
    StackStringTempl<> get(Find find) {
        os::PlainLock guard(lock_);
        if (value_.empty()) value_ = find();
        return value_;
    }

private:
    os::PlainMutex lock_;
    StackStringTempl<> value_ GUARDED_BY(lock_);
};

}  // namespace vq
