// The one JACK client of this process. libjack keeps one table of wake-up objects per process,
// shared by all the process's clients and indexed by the server's client numbers; when a
// process holds several clients and another program's client comes and goes, a client opened
// next can pick up the departed client's entry and wait on it forever: its cycle never ends and
// the server's whole graph stops. So everything this program does on JACK (audio, the shell's
// MIDI, the MKS-80 ports) goes through a single client, opened at first use and closed when the
// last user lets go.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace hlv::platform {

// True when a JACK server takes a client of this process: the server named by
// $JACK_DEFAULT_SERVER, else "default". Never starts a server. While the session is open it
// answers from it; otherwise (none, or one whose server has gone) it opens one client that is
// never activated and closes it again.
bool JackServerRuns(std::string* error = nullptr);

// JackServerRuns on a thread of its own: a client open against a server that is starting, or
// stopped, can take a long time, and the caller's thread (the UI's) must not wait for it.
class JackServerProbe {
public:
    JackServerProbe();
    // A probe still waiting on the server is left to finish on its own.
    ~JackServerProbe();
    JackServerProbe(const JackServerProbe&) = delete;
    JackServerProbe& operator=(const JackServerProbe&) = delete;

    // Starts a probe unless one is under way.
    void Start();
    // True once for each finished probe, with its answer in `runs`.
    bool Answer(bool& runs);

private:
    struct State;
    std::shared_ptr<State> mState;
};

// Where libjack's error and information texts go (standard error until set); any thread.
using JackMessageSink = void (*)(const char* text);
void SetJackMessageSink(JackMessageSink sink);

class JackSession {
public:
    // Work done in every cycle on JACK's process thread; must not block or allocate.
    class Processor {
    public:
        virtual ~Processor() = default;
        virtual void Process(std::uint32_t frames) = 0;
    };

    // The process's session; the first call opens and activates the client under
    // `clientName`, later calls share it while anyone holds it and its server runs. Null, with
    // `error`, when no server takes the client. A session whose server has gone is closed
    // first (its holders keep an object that only answers "gone"): libjack keeps one state per
    // process, and a dead client closed after a new one opened stops the new one's cycles.
    static std::shared_ptr<JackSession> Acquire(const std::string& clientName, std::string& error);
    // The open session (alive or not), or null.
    static std::shared_ptr<JackSession> Current();
    ~JackSession();
    JackSession(const JackSession&) = delete;
    JackSession& operator=(const JackSession&) = delete;

    // The name the server gave the client (a taken name gets "-01" and so on).
    const std::string& ClientName() const { return mName; }
    // False once the server has shut the client down (it ended or threw the client out).
    bool Alive() const { return !mGone.load(std::memory_order_acquire); }
    std::uint32_t SampleRate() const; // 0 once the session is closed
    std::uint32_t BufferSize() const;

    // Full names ("client:port") of the server's ports of `type` (JACK's type string) with all
    // of `flags`, in the server's order. False with `error` when the server is gone.
    bool PortNames(const char* type, unsigned long flags, std::vector<std::string>& names, std::string& error);

    // A port of ours; `name` is made unique within the client ("MIDI In", "MIDI In 2", ...).
    _jack_port* RegisterPort(const std::string& name, const char* type, unsigned long flags, std::string& error);
    void UnregisterPort(_jack_port* port);
    std::string PortName(_jack_port* port) const;
    bool Connect(const std::string& source, const std::string& destination, std::string& error);
    // True while our `port` is connected to the port named `other`.
    bool Connected(_jack_port* port, const std::string& other) const;

    // Processors run in the order added. Remove returns once the process thread no longer
    // uses the processor.
    bool Add(Processor* processor);
    void Remove(Processor* processor);

private:
    JackSession() = default;
    friend struct JackSessionAccess;
    // Closes the client of a session whose server has gone; the object stays, answering "gone".
    void Close();
    // The slot's session, or null; one whose server has gone is closed and forgotten first.
    // The session mutex is held.
    static std::shared_ptr<JackSession> LiveLocked();

    static constexpr int kMaxProcessors = 64;

    _jack_client* mClient = nullptr; // null once closed; guarded by mMutex after the open
    std::string mName;
    std::atomic<bool> mGone{false};
    std::array<std::atomic<Processor*>, kMaxProcessors> mProcessors{};
    std::atomic<bool> mInCycle{false};
    mutable std::mutex mMutex; // the client, port registration and names (UI and probe threads)
};

} // namespace hlv::platform
