/*
 * Sends libxml2's structured errors on the calling thread into the object's text while the object
 * lives. Construction saves the previous handler and collector, and destruction restores them, so
 * collectors nest and must end in the reverse order of their creation.
 */
#include "XmlMessages.h"

#include <libxml/xmlerror.h>

#include "utility/StringConversion.h"

namespace vq {

namespace {
thread_local XmlMessages* currentMessages = nullptr;
}

XmlMessages::XmlMessages()
    : previousContext_(xmlStructuredErrorContext),
      previousHandler_(reinterpret_cast<void*>(xmlStructuredError)),
      previousCurrent_(currentMessages) {
    // A lambda without captures converts to the plain function pointer libxml2 expects, and it
    // forwards to collect.
    xmlSetStructuredErrorFunc(this, [](void* self, xmlErrorPtr error) { collect(self, error); });
    currentMessages = this;
}

XmlMessages::~XmlMessages() {
    currentMessages = previousCurrent_;
    xmlSetStructuredErrorFunc(previousContext_, reinterpret_cast<xmlStructuredErrorFunc>(previousHandler_));
}

void XmlMessages::addToCurrent(const std::wstring& message) {
    if (currentMessages != nullptr) currentMessages->text_ += message;
}

void XmlMessages::collect(void* self, void* error) {
    auto* messages = static_cast<XmlMessages*>(self);
    const auto* details = static_cast<const xmlError*>(error);
    messages->text_ += L"line " + std::to_wstring(details->line) + L": ";
    // Each entry starts with the line libxml2 reports; a message without text is recorded as "(no
    // text)".
    messages->text_ += details->message != nullptr ? utf8ToWide(details->message) : L"(no text)\n";
}

}  // namespace vq
