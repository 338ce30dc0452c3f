#include "os/RuntimeClass.h"

#include <cstring>
#include <exception>

#include "os/Wnd.h"

namespace os {

namespace {

// The program's classes, the last listed first. Zero before any static object is built, so a
// registration may run before or after this file's own; it is only read once main runs.
const CRuntimeClassRegistration* firstRegistration = nullptr;

}  // namespace

CRuntimeClassRegistration::CRuntimeClassRegistration(const CRuntimeClass& record)
    : record_(record), next_(firstRegistration) {
    firstRegistration = this;
}

CWnd* CRuntimeClass::CreateObject() const {
    try {
        return m_pfnCreateObject();
    } catch (const std::exception&) {
        return nullptr;
    }
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    if (className == nullptr) return nullptr;
    for (const CRuntimeClassRegistration* entry = firstRegistration; entry != nullptr; entry = entry->next_)
        if (std::strcmp(entry->record_.m_lpszClassName, className) == 0) return &entry->record_;
    return nullptr;
}

}  // namespace os
