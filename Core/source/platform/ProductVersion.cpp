#include "platform/ProductVersion.h"

namespace vq {

std::wstring getProductVersion() { return PRODUCT_VERSION_TEXT; }

}  // namespace vq
