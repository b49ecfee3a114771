// JackSession and the JACK server probe; see jack-session.h.
#include "platform/jack-session.h"

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace hlv::platform {

namespace {

std::atomic<JackMessageSink> gSink{nullptr};

void Forward(const char* text) {
    if (JackMessageSink sink = gSink.load()) {
        sink(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

std::string StatusText(jack_status_t status) {
    if (status & JackServerFailed) return "no JACK server answers";
    if (status & JackVersionError) return "the JACK server speaks another protocol version";
    if (status & JackShmFailure) return "JACK shared memory could not be used";
    if (status & JackInitFailure) return "the JACK client could not be initialised";
    return "the JACK server refused the client";
}

std::mutex& SessionMutex() {
    static std::mutex mutex;
    return mutex;
}
std::weak_ptr<JackSession>& SessionSlot() {
    static std::weak_ptr<JackSession> slot;
    return slot;
}

constexpr auto kRemoveWaitLimit = std::chrono::seconds(2);   // a server that stops mid-cycle
constexpr auto kProbeEndWaitLimit = std::chrono::seconds(2); // a probe under way at the end

} // namespace

// The callbacks libjack calls, with the session's private parts.
struct JackSessionAccess {
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackSession*>(arg);
        self->mInCycle.store(true, std::memory_order_seq_cst);
        for (auto& slot : self->mProcessors) {
            if (JackSession::Processor* p = slot.load(std::memory_order_seq_cst)) p->Process(frames);
        }
        self->mInCycle.store(false, std::memory_order_seq_cst);
        return 0;
    }
    static void Shutdown(jack_status_t, const char*, void* arg) {
        static_cast<JackSession*>(arg)->mGone.store(true, std::memory_order_release);
    }
    static std::shared_ptr<JackSession> Make() { return std::shared_ptr<JackSession>(new JackSession()); }
    static std::shared_ptr<JackSession> LiveLocked() { return JackSession::LiveLocked(); }
    static _jack_client*& Client(JackSession& s) { return s.mClient; }
    static std::string& Name(JackSession& s) { return s.mName; }
};

void SetJackMessageSink(JackMessageSink sink) {
    gSink.store(sink);
    jack_set_error_function(&Forward);
    jack_set_info_function(&Forward);
}

bool JackServerRuns(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(SessionMutex());
        if (JackSessionAccess::LiveLocked()) return true;
    }
    // No live client of ours exists, so this one shares libjack's per-process state with nobody.
    jack_status_t status{};
    // A name of its own: JACK names a client's notification socket after the client alone.
    const std::string name = "Halvora probe " + std::to_string(::getpid());
    jack_client_t* probe = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (probe == nullptr) {
        if (error != nullptr) *error = StatusText(status);
        return false;
    }
    jack_client_close(probe);
    return true;
}

struct JackServerProbe::State {
    std::mutex mutex;
    std::condition_variable finished;
    std::thread thread;
    bool busy = false;     // a probe runs
    bool answered = false; // a finished probe's answer waits to be taken
    bool runs = false;
};

JackServerProbe::JackServerProbe() : mState(std::make_shared<State>()) {}

JackServerProbe::~JackServerProbe() {
    std::unique_lock<std::mutex> lock(mState->mutex);
    if (!mState->thread.joinable()) return;
    // A probe usually ends within milliseconds; one that a server does not answer is left
    // behind rather than holding up whoever ends this object.
    mState->finished.wait_for(lock, kProbeEndWaitLimit, [this] { return !mState->busy; });
    if (mState->busy) {
        mState->thread.detach();
        return;
    }
    std::thread finishing = std::move(mState->thread);
    lock.unlock();
    finishing.join();
}

void JackServerProbe::Start() {
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (mState->busy) return;
    if (mState->thread.joinable()) mState->thread.join(); // the last one has finished
    mState->busy = true;
    mState->answered = false;
    // The thread keeps the state alive, should this object end first.
    try {
        mState->thread = std::thread([state = mState] {
            const bool runs = JackServerRuns();
            std::lock_guard<std::mutex> done(state->mutex);
            state->runs = runs;
            state->answered = true;
            state->busy = false;
            state->finished.notify_all();
        });
    } catch (const std::system_error&) {
        mState->busy = false; // no thread now: the next call tries again
    }
}

bool JackServerProbe::Answer(bool& runs) {
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (!mState->answered) return false;
    mState->answered = false;
    runs = mState->runs;
    return true;
}

std::shared_ptr<JackSession> JackSession::Current() {
    std::lock_guard<std::mutex> lock(SessionMutex());
    return SessionSlot().lock();
}

std::shared_ptr<JackSession> JackSession::LiveLocked() {
    auto session = SessionSlot().lock();
    if (!session || session->Alive()) return session;
    session->Close();
    SessionSlot().reset();
    return nullptr;
}

std::shared_ptr<JackSession> JackSession::Acquire(const std::string& clientName, std::string& error) {
    std::lock_guard<std::mutex> lock(SessionMutex());
    if (auto session = LiveLocked()) return session;
    jack_status_t status{};
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        error = StatusText(status);
        return nullptr;
    }
    auto session = JackSessionAccess::Make();
    JackSessionAccess::Client(*session) = client;
    JackSessionAccess::Name(*session) = jack_get_client_name(client);
    jack_set_process_callback(client, &JackSessionAccess::Process, session.get());
    jack_on_info_shutdown(client, &JackSessionAccess::Shutdown, session.get());
    // When the host process holds JACK clients of its own, have them take in every notice the
    // server sent so far before our process thread starts waiting (a latency pass answers
    // each active client in turn).
    jack_recompute_total_latencies(client);
    if (jack_activate(client) != 0) {
        error = "the JACK server did not activate the client";
        return nullptr; // the destructor closes the client
    }
    SessionSlot() = session;
    return session;
}

JackSession::~JackSession() {
    if (mClient == nullptr) return;
    if (Alive()) jack_deactivate(mClient);
    jack_client_close(mClient);
}

void JackSession::Close() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mClient == nullptr) return;
    // Its process thread ended with the server; closing joins what is left of it.
    jack_client_close(mClient);
    mClient = nullptr;
}

std::uint32_t JackSession::SampleRate() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mClient != nullptr ? jack_get_sample_rate(mClient) : 0;
}

std::uint32_t JackSession::BufferSize() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mClient != nullptr ? jack_get_buffer_size(mClient) : 0;
}

bool JackSession::PortNames(const char* type, unsigned long flags, std::vector<std::string>& names,
                            std::string& error) {
    names.clear();
    std::lock_guard<std::mutex> lock(mMutex);
    if (!Alive() || mClient == nullptr) {
        error = "the JACK server has gone away";
        return false;
    }
    const char** ports = jack_get_ports(mClient, nullptr, type, flags);
    if (ports == nullptr) return true;
    for (const char** p = ports; *p != nullptr; ++p)
        names.emplace_back(*p);
    jack_free(ports);
    return true;
}

_jack_port* JackSession::RegisterPort(const std::string& name, const char* type, unsigned long flags,
                                      std::string& error) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!Alive() || mClient == nullptr) {
        error = "the JACK server has gone away";
        return nullptr;
    }
    for (int n = 1; n < 100; ++n) {
        const std::string candidate = n == 1 ? name : name + " " + std::to_string(n);
        if (jack_port_by_name(mClient, (mName + ":" + candidate).c_str()) != nullptr) continue;
        if (jack_port_t* port = jack_port_register(mClient, candidate.c_str(), type, flags, 0)) return port;
        break;
    }
    error = "JACK error creating port '" + name + "'";
    return nullptr;
}

void JackSession::UnregisterPort(_jack_port* port) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (port != nullptr && Alive() && mClient != nullptr) jack_port_unregister(mClient, port);
}

std::string JackSession::PortName(_jack_port* port) const {
    // A closed session's ports lived in memory that libjack has let go.
    std::lock_guard<std::mutex> lock(mMutex);
    return port != nullptr && mClient != nullptr ? jack_port_name(port) : std::string();
}

bool JackSession::Connect(const std::string& source, const std::string& destination, std::string& error) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!Alive() || mClient == nullptr) {
        error = "the JACK server has gone away";
        return false;
    }
    const int rc = jack_connect(mClient, source.c_str(), destination.c_str());
    if (rc == 0 || rc == EEXIST) return true;
    error = "JACK could not connect '" + source + "' to '" + destination + "'";
    return false;
}

bool JackSession::Connected(_jack_port* port, const std::string& other) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return Alive() && mClient != nullptr && port != nullptr &&
           jack_port_connected_to(port, other.c_str()) != 0;
}

bool JackSession::Add(Processor* processor) {
    for (auto& slot : mProcessors) {
        Processor* empty = nullptr;
        if (slot.compare_exchange_strong(empty, processor)) return true;
    }
    return false;
}

void JackSession::Remove(Processor* processor) {
    for (auto& slot : mProcessors) {
        Processor* expected = processor;
        slot.compare_exchange_strong(expected, nullptr);
    }
    // A cycle that began before the slot was emptied may still be using the processor.
    const auto until = std::chrono::steady_clock::now() + kRemoveWaitLimit;
    while (Alive() && mInCycle.load(std::memory_order_seq_cst) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace hlv::platform
