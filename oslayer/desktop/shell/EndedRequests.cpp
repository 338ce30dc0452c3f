/*
 * Notes the token of each box, menu or chooser that the desktop ends or the process closes,
 * keeping only the latest ENDED_TOKENS_KEPT per process, and says whether a token is among them.
 */
#include "EndedRequests.h"

#include <algorithm>

namespace os::desktop {

void EndedRequests::tell(ClientId client, const protocol::ShellEvent& event) {
    switch (event.kind) {
        case protocol::ShellEvent::Kind::BoxAnswered:
        case protocol::ShellEvent::Kind::MenuEnded:
        case protocol::ShellEvent::Kind::ChooserEnded:
            // The token is noted before the event is passed on.
            note(client, event.token);
            break;
        case protocol::ShellEvent::Kind::IconInput:
            break;
    }
    peers_.tell(client, event);
}

void EndedRequests::closed(ClientId client, std::uint64_t token) { note(client, token); }

bool EndedRequests::ended(ClientId client, std::uint64_t token) const {
    const auto found = ended_.find(client);
    return found != ended_.end() && std::find(found->second.begin(), found->second.end(), token) != found->second.end();
}

void EndedRequests::forgetClient(ClientId client) { ended_.erase(client); }

void EndedRequests::note(ClientId client, std::uint64_t token) {
    // operator[] creates the client's list on its first end.
    std::deque<std::uint64_t>& tokens = ended_[client];
    tokens.push_back(token);
    // Once 64 tokens are kept, the 65th end drops the oldest, and a copy of that oldest request
    // would be shown again; ended() searches at most 64.
    if (tokens.size() > ENDED_TOKENS_KEPT) tokens.pop_front();
}

}  // namespace os::desktop
