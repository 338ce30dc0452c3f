#pragma once
// The requests of one kind that processes keep open on the session's screen (message boxes, popup
// menus, file choosers). Each has the desktop's own number, by which the person's actions name it,
// and its process's token, by which the process names it; a token names one open request of its
// process. A request ends by the person's action, told to its process, or by its process's close.
//
// `Item` has `id`, `client` and `request.token`.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ShellPeers.h"
#include "os/Errors.h"
#include "os/Types.h"

namespace os::desktop {

template <typename Item>
class OpenRequests {
public:
    using Iterator = typename std::vector<Item>::iterator;

    // 0 when `client` may open one more request with `token`; 87 for a token it has open
    // already, 8 when it holds `most` open.
    DWORD admit(ClientId client, std::uint64_t token, std::size_t most) const {
        std::size_t held = 0;
        for (const Item& open : items_) {
            if (open.client != client) continue;
            if (open.request.token == token) return ERROR_INVALID_PARAMETER;
            ++held;
        }
        return held >= most ? ERROR_NOT_ENOUGH_MEMORY : 0;
    }

    // Keeps `item` open under the next number.
    void add(Item item) {
        item.id = nextId_++;
        items_.push_back(std::move(item));
    }

    // The process took its request away.
    void close(ClientId client, std::uint64_t token) {
        eraseIf([&](const Item& open) { return open.client == client && open.request.token == token; });
    }

    void forgetClient(ClientId client) {
        eraseIf([&](const Item& open) { return open.client == client; });
    }

    // The open request numbered `id`; end() when there is none.
    Iterator find(std::int64_t id) {
        return std::find_if(items_.begin(), items_.end(),
                            [id](const Item& open) { return static_cast<std::int64_t>(open.id) == id; });
    }

    // The request goes, and its process learns `event`, carrying the request's token.
    void endRequest(Iterator item, protocol::ShellEvent event, ShellPeers& peers) {
        event.token = item->request.token;
        const ClientId client = item->client;
        items_.erase(item);
        peers.tell(client, event);
    }

    bool empty() const { return items_.empty(); }
    Iterator begin() { return items_.begin(); }
    Iterator end() { return items_.end(); }
    typename std::vector<Item>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<Item>::const_iterator end() const { return items_.end(); }

private:
    template <typename Matches>
    void eraseIf(Matches matches) {
        items_.erase(std::remove_if(items_.begin(), items_.end(), matches), items_.end());
    }

    std::vector<Item> items_;
    std::uint64_t nextId_ = 1;
};

}  // namespace os::desktop
