/*
 * Returns the product version text built into the program.
 */
#include "platform/ProductVersion.h"

namespace vq {

std::wstring getProductVersionText() { return PRODUCT_VERSION_TEXT; }

std::wstring getProductVersion() { return getProductVersionText(); }

}  // namespace vq
