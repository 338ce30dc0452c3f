/*
 * Keeps the product's branding names in one process-wide record guarded by a lock. setServiceName
 * sets the agent service name and then calls loadProductIdentity, which reads the application,
 * company, product and prefix names from that service's parameters key. Any value that cannot be
 * read keeps its built-in default. Each getter copies a value under the lock.
 * getProductRegistryPath joins the company, product and application names into a registry path on
 * its first call.
 */
#include "platform/ProductIdentity.h"

#include <cwchar>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/PlainMutex.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "platform/AgentParameters.h"
#include "platform/PlatformInfo.h"

namespace vq {

namespace {

constexpr const wchar_t* DEFAULT_AGENT_SERVICE = L"KWZTPNAgent";
constexpr const wchar_t* DEFAULT_APPLICATION_NAME = L"TPN";
constexpr const wchar_t* DEFAULT_COMPANY_NAME = L"KWZ";
constexpr const wchar_t* DEFAULT_PRODUCT_NAME = L"KWZ TPN";
constexpr const wchar_t* DEFAULT_NAME_PREFIX = L"KWZ";

constexpr const wchar_t* APPLICATION_NAME_VALUE = L"ApplicationName";
constexpr const wchar_t* COMPANY_NAME_VALUE = L"CompanyName";
constexpr const wchar_t* PRODUCT_NAME_VALUE = L"ProductName";
constexpr const wchar_t* NAME_PREFIX_VALUE = L"NamePrefix";

// Larger identity values are taken as missing.
constexpr os::DWORD IDENTITY_VALUE_BYTES = 2048;
constexpr const wchar_t* PRODUCT_KEY_ROOT = L"SOFTWARE";
constexpr std::size_t PRODUCT_KEY_ROOM = 1024;

// Every name starts at its default. The loaded and productKeyBuilt flags make the registry read
// and the path build happen at most once each.
struct Identity {
    os::PlainMutex lock;
    std::wstring agentServiceName GUARDED_BY(lock) = DEFAULT_AGENT_SERVICE;
    std::wstring applicationName GUARDED_BY(lock) = DEFAULT_APPLICATION_NAME;
    std::wstring companyName GUARDED_BY(lock) = DEFAULT_COMPANY_NAME;
    std::wstring productName GUARDED_BY(lock) = DEFAULT_PRODUCT_NAME;
    std::wstring namePrefix GUARDED_BY(lock) = DEFAULT_NAME_PREFIX;
    bool loaded GUARDED_BY(lock) = false;
    bool productKeyBuilt GUARDED_BY(lock) = false;
    wchar_t productKey[PRODUCT_KEY_ROOM] = {};
};

Identity& identity() {
    // Allocated on first use and never deleted, so the returned reference stays valid for the life
    // of the process.
    static Identity* held = new Identity;  // read by code that may run while statics are destroyed
    return *held;
}

// Reads one identity value into `target`, which keeps its default when the value cannot be read.
void readIdentityValue(os::HKEY parameters, const wchar_t* valueName, std::wstring& target) {
    os::BYTE data[IDENTITY_VALUE_BYTES];
    os::DWORD size = IDENTITY_VALUE_BYTES;
    // Any failure, including data too large for the buffer, returns at once and leaves target
    // untouched. The value's type is not checked.
    if (os::RegQueryValueExW(parameters, valueName, nullptr, nullptr, data, &size) != os::ERROR_SUCCESS) return;
    // Only the bytes read count: a text stored without its terminator ends with them.
    const std::wstring text = os::fromUtf16le(data, size);
    // The text is cut at its first NUL, so stored "AB\0xy" yields "AB".
    target = text.substr(0, text.find(L'\0'));
}

}  // namespace

const BrandPlaceholder BRAND_PLACEHOLDERS[5] = {
    {L"%BRAND_COMPANY_UI_NAME%", L"KWZTPNUI.EXE"},
    {L"%BRAND_COMPANY_AGENT_NAME%", L"KWZTPNAGENT.EXE"},
    {L"%BRAND_AGENT_SERVICE_NAME%", DEFAULT_AGENT_SERVICE},
    {L"%BRAND_COMPANY_KETREL_UIMONITOR_NAME%", L"KWZTPNMONITOR.EXE"},
    {L"", L""},
};

std::wstring setServiceName(const wchar_t* serviceName) {
    {
        Identity& held = identity();
        os::PlainLock guard(held.lock);
        // A null or empty name falls back to the default service name.
        held.agentServiceName = serviceName == nullptr || *serviceName == L'\0' ? DEFAULT_AGENT_SERVICE : serviceName;
    }
    // The inner scope has already released the lock, which loadProductIdentity takes again itself.
    loadProductIdentity();
    return getAgentServiceName();
}

void loadProductIdentity() {
    Identity& held = identity();
    os::PlainLock guard(held.lock);
    // Marked first: a load that fails is not tried again.
    if (held.loaded) return;
    held.loaded = true;
    // Until now every value holds its default; a key that cannot be opened leaves them so.
    os::UniqueRegistryKey parameters;
    // The parameters key is looked up by the agent service name that is current when this first
    // runs.
    if (openAgentParameters(held.agentServiceName, parameters.out()) != os::ERROR_SUCCESS) return;
    readIdentityValue(parameters.get(), APPLICATION_NAME_VALUE, held.applicationName);
    readIdentityValue(parameters.get(), COMPANY_NAME_VALUE, held.companyName);
    readIdentityValue(parameters.get(), PRODUCT_NAME_VALUE, held.productName);
    readIdentityValue(parameters.get(), NAME_PREFIX_VALUE, held.namePrefix);
}

std::wstring getAgentServiceName() {
    Identity& held = identity();
    os::PlainLock guard(held.lock);
    return held.agentServiceName;
}

std::wstring getNamePrefix() {
    Identity& held = identity();
    os::PlainLock guard(held.lock);
    return held.namePrefix;
}

const wchar_t* getProductRegistryPath() {
    Identity& held = identity();
    os::PlainLock guard(held.lock);
    // The path is built once, so names read after this do not change it. With names A, B and C it
    // becomes SOFTWARE\A\B\C. A part that would not fit in PRODUCT_KEY_ROOM is skipped.
    if (!held.productKeyBuilt) {
        held.productKeyBuilt = true;
        std::wcscpy(held.productKey, PRODUCT_KEY_ROOT);
        for (const std::wstring* part : {&held.companyName, &held.productName, &held.applicationName})
            if (part->size() + std::wcslen(held.productKey) < PRODUCT_KEY_ROOM)
                os::PathAppendW(held.productKey, part->c_str());
    }
    // The buffer lives in the record, which is never freed, so callers may keep the pointer.
    return held.productKey;
}

// Under WOW64 this returns PRODUCT_KEY_PATH_WOW64; otherwise it returns PRODUCT_KEY_PATH.
const wchar_t* getProductKeyPathForView() { return isWow64() ? PRODUCT_KEY_PATH_WOW64 : PRODUCT_KEY_PATH; }

}  // namespace vq
