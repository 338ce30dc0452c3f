#pragma once
// The catch-all handler of functions that must not let an exception escape: it writes where the
// exception was caught (source file and line, with the last error's text) as a stamped line to the
// standard error stream, or the fixed line "An exception occurred in the exception handler" when
// that fails, and lets the function go on to return its failure value:
//
//     try {
//         ...
//         return true;
//     }
//     VQ_CATCH_ALL
//     return false;
#define VQ_CATCH_ALL                                        \
    catch (...) {                                           \
        ::vq::reportCaughtException(__FILE__, __LINE__);    \
    }

namespace vq {

void reportCaughtException(const char* file, int line) noexcept;

}  // namespace vq
