#pragma once
// The links the session's desktop shows for the person to follow: what the machine's help viewer
// and web browser were asked to open. A program may name only a web address (http, https) or a
// file of the machine; anything else (another scheme, the host's own files through Z:, a path that
// climbs out with "..", control characters) is refused, so the page never offers the person a link
// a program could use to reach outside the machine.
#include <cstddef>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

#include "os/Types.h"

namespace os::desktop {

// An http or https address with a host, without blanks or control characters.
bool isWebAddress(const std::wstring& target);
// A Windows path of a file on one of the machine's drives (A: to Y:; Z: is the host's): a drive,
// then names that are neither "." nor ".." nor hold a character Windows forbids in a name.
bool isMachineFile(const std::wstring& target);

class LinkList {
public:
    // The oldest link goes when more are shown.
    static constexpr std::size_t MAX_LINKS = 32;
    static constexpr std::size_t MAX_TARGET_CHARACTERS = 2048;
    static constexpr std::size_t MAX_LABEL_CHARACTERS = 256;

    // Shows the link last; a target shown already moves there with its new label. 0, or 87 for a
    // target of neither kind, a label with control characters, or either too long.
    DWORD add(const std::wstring& target, const std::wstring& label);
    // [{"url","label"}], oldest first; an empty label shows the target.
    nlohmann::json links() const;

private:
    struct Link {
        std::wstring target;
        std::wstring label;
    };
    std::deque<Link> links_;
};

}  // namespace os::desktop
