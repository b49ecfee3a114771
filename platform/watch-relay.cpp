// WatchRelay; see watch-relay.h.
#include "platform/watch-relay.h"

#include <sys/epoll.h>
#include <unistd.h>

namespace hlv::platform {

WatchRelay::WatchRelay(int fd) : mFollowed(fd) {
    if (fd < 0) return;
    mRelay = ::epoll_create1(EPOLL_CLOEXEC);
    if (mRelay < 0) return;
    // Level-triggered, and never waited on: the set is readable for exactly as long as the
    // followed descriptor has something (hang-ups and errors are always reported).
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(mRelay, EPOLL_CTL_ADD, fd, &event) != 0) {
        ::close(mRelay);
        mRelay = -1;
    }
}

WatchRelay::~WatchRelay() {
    if (mRelay >= 0) ::close(mRelay);
}

void WatchRelay::Mute() {
    if (mRelay >= 0 && mFollowed >= 0) ::epoll_ctl(mRelay, EPOLL_CTL_DEL, mFollowed, nullptr);
}

} // namespace hlv::platform
