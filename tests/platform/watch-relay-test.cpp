// WatchRelay: what a host's run loop watches in place of the editor helper's connection. It
// turns readable exactly while the connection has something, its peer's end included, and never
// reports a hang-up or error of its own, so no host's loop drops its watch by itself; muted, it
// stays quiet.
#include "platform/watch-relay.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hlv::platform {
namespace {

// The events poll reports on `fd` now, without waiting.
short EventsNow(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 ? p.revents : 0;
}

TEST(WatchRelay, IsReadableWhileItsConnectionIsAndNeverHangsUpItself) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
        WatchRelay relay(fds[0]);
        ASSERT_NE(relay.Fd(), fds[0]);
        EXPECT_EQ(EventsNow(relay.Fd()), 0);
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
        EXPECT_EQ(EventsNow(relay.Fd()), POLLIN);
        char c = 0;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
        EXPECT_EQ(EventsNow(relay.Fd()), 0) << "readable with nothing to read";
        // The helper ends: the connection hangs up, the relay only turns readable.
        ::close(fds[1]);
        EXPECT_NE(EventsNow(fds[0]) & POLLHUP, 0);
        EXPECT_EQ(EventsNow(relay.Fd()), POLLIN);
        relay.Mute();
        EXPECT_EQ(EventsNow(relay.Fd()), 0) << "muted, yet it wakes the host";
        EXPECT_NE(EventsNow(fds[0]) & POLLHUP, 0);
    }
    // The relay closed; the connection is the owner's to close.
    EXPECT_NE(EventsNow(fds[0]) & POLLHUP, 0);
    ::close(fds[0]);
}

} // namespace
} // namespace hlv::platform
