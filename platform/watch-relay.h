// A descriptor for a host's run loop to watch in place of another one: readable while the other
// is readable, hung up or in error, and never hung up or in error itself (an epoll set that holds
// the other). Hosts' loops differ on a descriptor that hangs up: Ardour's drops its watch of it
// at once and removes that watch again when the plug-in unregisters it (GLib then logs a
// critical "Source ID ... was not found"), others keep it until the plug-in unregisters it. A
// watch of a relay is removed once, by the plug-in, in every host.
#pragma once

namespace hlv::platform {

class WatchRelay {
  public:
    // Follows `fd` (not owned), which stays open for as long as the relay is watched.
    explicit WatchRelay(int fd);
    // Closes the relay; the followed descriptor stays open.
    ~WatchRelay();
    WatchRelay(const WatchRelay&) = delete;
    WatchRelay& operator=(const WatchRelay&) = delete;

    // What the host watches: the relay, or the followed descriptor itself when no relay could
    // be made (no epoll instance to be had).
    int Fd() const { return mRelay >= 0 ? mRelay : mFollowed; }
    // Stops following: the relay stays quiet from now on, so a loop that keeps its watch does
    // not wake for a connection that ended until the watch is removed.
    void Mute();

  private:
    int mFollowed;
    int mRelay = -1;
};

} // namespace hlv::platform
