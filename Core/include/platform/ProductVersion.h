#pragma once
// The product's version text, which the tray program shows and every log line carries.
#include <string>

namespace vq {

constexpr const wchar_t* PRODUCT_VERSION_TEXT = L"9.0.0.979";

std::wstring getProductVersionText();
// The same text, under the name the log-line writer asks for it by.
std::wstring getProductVersion();

}  // namespace vq
