#pragma once
// The product's version text, which every log line carries.
#include <string>

namespace vq {

constexpr const wchar_t* PRODUCT_VERSION_TEXT = L"9.0.0.979";

std::wstring getProductVersion();

}  // namespace vq
