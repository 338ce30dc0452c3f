#include "utility/BaseError.h"

#include "utility/StringConversion.h"

namespace vq {

BaseError::BaseError(const std::wstring& message) : std::logic_error(wideToNarrow(message)) {}

BaseError::BaseError(const std::wstring& message, std::uint32_t code, const std::wstring& source)
    : std::logic_error(wideToNarrow(message)), code_(code), source_(source) {}

// Copies go through the narrow message as the base holds it; the round trip through the wide form
// leaves it unchanged.
BaseError::BaseError(const BaseError& other)
    : std::logic_error(wideToNarrow(narrowToWide(other.what()))), code_(other.code_), source_(other.source_) {}

BaseError::~BaseError() = default;

std::wstring BaseError::getDescription() const {
    std::wstring description;
    if (!source_.empty()) {
        description = source_;
        if (code_ != 0) description += L"(" + toWString(code_) + L")";
        description += L": ";
    }
    return description + narrowToWide(what());
}

}  // namespace vq
