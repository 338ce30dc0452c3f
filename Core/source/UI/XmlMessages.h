#pragma once
// libxml2's messages on the calling thread, collected instead of printed while an object of this
// class lives (libxml2 keeps its error handlers per thread).
#include <string>

namespace vq {

class XmlMessages {
public:
    XmlMessages();
    ~XmlMessages();
    XmlMessages(const XmlMessages&) = delete;
    XmlMessages& operator=(const XmlMessages&) = delete;

    // Every message so far, one after the other, each as libxml2 wrote it with its line number.
    const std::wstring& text() const { return text_; }
    bool empty() const { return text_.empty(); }

    // Adds a message of our own to the collector of the calling thread, if one lives.
    static void addToCurrent(const std::wstring& message);

private:
    static void collect(void* self, void* error);

    std::wstring text_;
    void* previousContext_;
    void* previousHandler_;
    XmlMessages* previousCurrent_;
};

}  // namespace vq
