#pragma once
// The one exception type of the core library.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vq {

class BaseError : public std::logic_error {
public:
    // The message is kept narrowed to the "C" locale; a message holding a character above 255
    // cannot be narrowed and is kept as the empty text.
    explicit BaseError(const std::wstring& message);
    BaseError(const BaseError& other);
    BaseError& operator=(const BaseError& other) = default;
    ~BaseError() override;

    // source + "(" code ")" (when code is set) + ": " (when source is set), then the message.
    virtual std::wstring getDescription() const;

    std::uint32_t code() const { return code_; }
    const std::wstring& source() const { return source_; }

protected:
    // No throwing code sets these; derived errors and tests may.
    BaseError(const std::wstring& message, std::uint32_t code, const std::wstring& source);

private:
    std::uint32_t code_ = 0;
    std::wstring source_;
};

}  // namespace vq
