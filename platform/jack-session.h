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
// answers from it; otherwise it opens one client that is never activated and closes it again.
bool JackServerRuns(std::string* error = nullptr);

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
    // `clientName`, later calls share it while anyone holds it. Null, with `error`, when no
    // server takes the client.
    static std::shared_ptr<JackSession> Acquire(const std::string& clientName, std::string& error);
    // The open session, or null.
    static std::shared_ptr<JackSession> Current();
    ~JackSession();
    JackSession(const JackSession&) = delete;
    JackSession& operator=(const JackSession&) = delete;

    // The name the server gave the client (a taken name gets "-01" and so on).
    const std::string& ClientName() const { return mName; }
    // False once the server has shut the client down (it ended or threw the client out).
    bool Alive() const { return !mGone.load(std::memory_order_acquire); }
    std::uint32_t SampleRate() const;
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

    static constexpr int kMaxProcessors = 64;

    _jack_client* mClient = nullptr;
    std::string mName;
    std::atomic<bool> mGone{false};
    std::array<std::atomic<Processor*>, kMaxProcessors> mProcessors{};
    std::atomic<bool> mInCycle{false};
    std::mutex mPortMutex; // port registration and names (UI threads)
};

} // namespace hlv::platform
