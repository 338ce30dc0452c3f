/*
 * Reports a caught exception's location on standard error as a stamped line, falls back to a fixed
 * text if that throws, and lets nothing escape.
 */
#include "utility/CatchAll.h"

#include <iostream>

#include "utility/ErrorText.h"
#include "utility/StampedLine.h"

namespace vq {

void reportCaughtException(const char* file, int line) noexcept {
    try {
        writeStampedLine(getExceptionLocationText(file, line), std::cerr);
    } catch (...) {
        try {
            writeFallbackLogLine(EXCEPTION_IN_HANDLER_TEXT, std::cerr);
        } catch (...) {
            // Nothing is left to report with.
        }
    }
}

}  // namespace vq
