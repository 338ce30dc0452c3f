/*
 * Guards a channel's name and its pipe with an unnamed mutex created at construction. Each public
 * call takes that mutex through ChannelTurn for at most UI_CHANNEL_MUTEX_WAIT_MS. If it cannot,
 * the call returns false and changes nothing. createServer and openClient refuse while the name is
 * empty, so setName has to come first.
 */
#include "utility/UIChannel.h"

#include "os/Errors.h"
#include "os/Sync.h"

namespace vq {

namespace {

// Holds the channel's mutex for one operation, when it could be had in time.
class ChannelTurn {
public:
    explicit ChannelTurn(os::HANDLE mutex) : mutex_(mutex) {
        // held_ stays false on a timeout or a failed wait, so the destructor never releases a
        // mutex this thread does not own.
        const os::DWORD result = os::WaitForSingleObject(mutex_, UI_CHANNEL_MUTEX_WAIT_MS);
        // An abandoned mutex belongs to the waiter all the same.
        held_ = result == os::WAIT_OBJECT_0 || result == os::WAIT_ABANDONED_0;
    }
    ~ChannelTurn() {
        if (held_) os::ReleaseMutex(mutex_);
    }
    // A copy would release the same mutex twice.
    ChannelTurn(const ChannelTurn&) = delete;
    ChannelTurn& operator=(const ChannelTurn&) = delete;

    bool held() const { return held_; }

private:
    os::HANDLE mutex_;
    bool held_;
};

}  // namespace

UIChannel::UIChannel(std::uint32_t byteWaitPolls)
    : pipe_(true, byteWaitPolls), mutex_(os::CreateMutexW(nullptr, os::FALSE, nullptr)) {}

bool UIChannel::setName(const std::wstring& name) {
    ChannelTurn turn(mutex_.get());
    if (!turn.held()) return false;
    name_ = name;
    return true;
}

bool UIChannel::getName(std::wstring& out) {
    ChannelTurn turn(mutex_.get());
    if (!turn.held()) return false;
    out = name_;
    return true;
}

bool UIChannel::createServer() {
    ChannelTurn turn(mutex_.get());
    if (!turn.held() || name_.empty()) return false;
    // path() is read while the mutex is held, so it sees a name that setName cannot change midway.
    return pipe_.Create(path());
}

bool UIChannel::openClient() {
    ChannelTurn turn(mutex_.get());
    if (!turn.held() || name_.empty()) return false;
    return pipe_.Open(path(), UI_CHANNEL_CLIENT_FLAGS);
}

bool UIChannel::close() {
    ChannelTurn turn(mutex_.get());
    if (!turn.held()) return false;
    pipe_.Close();
    return true;
}

}  // namespace vq
