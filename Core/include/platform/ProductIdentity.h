#pragma once
// Which installation of the product a program belongs to. The product's setup stores four identity
// texts under the agent service's Parameters key; the program names the agent service at its start
// and the texts are read once, then only read. The identity-derived product key (where the
// user-interface settings live) comes from them; the literal product key, where the setup keeps the
// product's data folder, does not.
#include <string>

#include "utility/StackString.h"

namespace vq {

// The product key as the product's 32-bit setup writes it, in the two forms the 32-bit registry
// view has, and the value naming the product's data folder under it.
constexpr const wchar_t* PRODUCT_KEY_PATH = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";
constexpr const wchar_t* PRODUCT_KEY_PATH_WOW64 = L"SOFTWARE\\WOW6432NODE\\KWZ\\KWZ TPN\\TPN";
constexpr const wchar_t* APP_DATA_DIRECTORY_VALUE = L"AppDataDirectory";

// Stores the agent service's name (null or empty: "KWZTPNAgent"), reads the identity from its
// Parameters key unless that was done already, and returns the stored name. Every program calls it
// at the start of its initialisation. A later call with another name changes the stored name only.
std::wstring setServiceName(const wchar_t* serviceName);
// Reads "ApplicationName", "CompanyName", "ProductName" and "NamePrefix" (texts of at most 2048
// bytes) at its first call; a value that cannot be read keeps its default ("TPN", "KWZ",
// "KWZ TPN", "KWZ"), as do all four when the key cannot be opened. Later calls do nothing.
void loadProductIdentity();

std::wstring getAgentServiceName();
std::wstring getNamePrefix();

// "SOFTWARE\<CompanyName>\<ProductName>\<ApplicationName>", built at the first call from the
// identity of that moment and kept. A part that would make it longer than 1023 characters, or than
// the shell's path limit (259), is left out.
const wchar_t* getProductRegistryPath();

// PRODUCT_KEY_PATH_WOW64 under WOW64, PRODUCT_KEY_PATH otherwise.
const wchar_t* getProductKeyPathForView();

// Placeholders of the product's texts and what they stand for; the table ends with an empty pair.
struct BrandPlaceholder {
    const wchar_t* placeholder;
    const wchar_t* replacement;
};
extern const BrandPlaceholder BRAND_PLACEHOLDERS[5];

}  // namespace vq
