// The MIDI device layer on JACK: every input and output is a port of the process's one JACK
// client (jack-session.h), never a client of its own. JACK hands messages over whole, so a SysEx
// frame arrives as one message. Sends never wait: a full buffer fails the send.
#include "platform/midi-device.h"

#include "platform/jack-session.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>

namespace hlv::platform {

namespace {

constexpr std::size_t kInputRingBytes = 64 * 1024;
constexpr std::size_t kOutputRingBytes = 16 * 1024;
constexpr std::uint32_t kSizeBytes = sizeof(std::uint32_t);

const MidiResult kGone = MidiResult::Failed("the JACK server has gone away");

// What both directions share: the session, the port and the peer it is connected to. When the
// server has gone, the next listing or opening moves to the session of a server that runs now.
template <typename Base>
class JackEndpoint : public Base, public JackSession::Processor {
public:
    JackEndpoint(std::shared_ptr<JackSession> session, std::string clientName, bool input)
        : mSession(std::move(session)), mClientName(std::move(clientName)), mInput(input) {}
    ~JackEndpoint() override { Detach(); }

    MidiResult PortNames(std::vector<std::string>& names) override {
        names.clear();
        if (MidiResult live = Rejoin(); !live.ok) return live;
        std::string error;
        // An input reads what other ports send (their outputs); an output feeds their inputs.
        if (!mSession->PortNames(JACK_DEFAULT_MIDI_TYPE, mInput ? JackPortIsOutput : JackPortIsInput, names, error))
            return MidiResult::Failed(error);
        return MidiResult::Ok();
    }

    MidiResult Open(unsigned number, const std::string& ownName) override {
        std::vector<std::string> names;
        if (MidiResult listed = PortNames(names); !listed.ok) return listed;
        if (number >= names.size()) return MidiResult::Failed("no MIDI port number " + std::to_string(number));
        if (MidiResult opened = Attach(ownName); !opened.ok) return opened;
        const std::string ours = mSession->PortName(mPort.load());
        mPeer = names[number];
        std::string error;
        const bool connected = mInput ? mSession->Connect(names[number], ours, error)
                                      : mSession->Connect(ours, names[number], error);
        if (!connected) {
            Detach();
            return MidiResult::Failed(error);
        }
        return MidiResult::Ok();
    }

    MidiResult OpenVirtual(const std::string& ownName) override {
        mPeer.clear();
        return Attach(ownName);
    }

    MidiResult Close() override {
        Detach();
        return MidiResult::Ok();
    }

    MidiResult IsOpen(bool& open) override {
        jack_port_t* port = mPort.load();
        open = port != nullptr && mSession->Alive() && (mPeer.empty() || mSession->Connected(port, mPeer));
        return MidiResult::Ok();
    }

protected:
    // The port registered with the processor running, or null while closed (read each cycle).
    std::atomic<jack_port_t*> mPort{nullptr};
    std::shared_ptr<JackSession> mSession;

private:
    // A session whose server has gone is let go (with the port it held) for the live one.
    MidiResult Rejoin() {
        if (mSession->Alive()) return MidiResult::Ok();
        Detach();
        std::string error;
        auto live = JackSession::Acquire(mClientName, error);
        if (!live) return MidiResult::Failed(error.empty() ? kGone.error : error);
        mSession = std::move(live);
        return MidiResult::Ok();
    }

    MidiResult Attach(const std::string& ownName) {
        Detach();
        if (MidiResult live = Rejoin(); !live.ok) return live;
        std::string error;
        jack_port_t* port =
            mSession->RegisterPort(ownName, JACK_DEFAULT_MIDI_TYPE, mInput ? JackPortIsInput : JackPortIsOutput, error);
        if (port == nullptr) return MidiResult::Failed(error);
        mPort.store(port);
        if (!mSession->Add(this)) {
            Detach();
            return MidiResult::Failed("too many JACK ports in this process");
        }
        return MidiResult::Ok();
    }

    void Detach() {
        jack_port_t* port = mPort.exchange(nullptr);
        if (port == nullptr) return;
        mSession->Remove(this);
        mSession->UnregisterPort(port);
    }

    std::string mClientName; // names a new client, should the session's server have gone
    bool mInput;
    std::string mPeer; // the port opened on; empty for a virtual port
};

class JackInput final : public JackEndpoint<MidiInput> {
public:
    JackInput(std::shared_ptr<JackSession> session, std::string clientName, const MidiInputOptions& options)
        : JackEndpoint(std::move(session), std::move(clientName), true), mOptions(options),
          mRing(jack_ringbuffer_create(kInputRingBytes)) {}
    ~JackInput() override {
        Close();
        jack_ringbuffer_free(mRing);
    }

    MidiResult Poll(std::vector<std::uint8_t>& message) override {
        message.clear();
        std::uint32_t size = 0;
        if (jack_ringbuffer_peek(mRing, reinterpret_cast<char*>(&size), kSizeBytes) < kSizeBytes ||
            jack_ringbuffer_read_space(mRing) < kSizeBytes + size)
            return MidiResult::Ok();
        jack_ringbuffer_read_advance(mRing, kSizeBytes);
        message.resize(size);
        jack_ringbuffer_read(mRing, reinterpret_cast<char*>(message.data()), size);
        mQueued.fetch_sub(1);
        return MidiResult::Ok();
    }

    MidiResult SetCallback(MidiInputCallback callback, void* user) override {
        mUser.store(user);
        mCallback.store(callback);
        return MidiResult::Ok();
    }

    MidiResult CancelCallback() override {
        mCallback.store(nullptr);
        return MidiResult::Ok();
    }

    void Process(std::uint32_t frames) override {
        jack_port_t* port = mPort.load();
        if (port == nullptr) return;
        void* buffer = jack_port_get_buffer(port, frames);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
            const std::uint8_t status = event.buffer[0];
            if ((status == 0xF0 && !mOptions.keepSysEx) || (status == 0xF8 && !mOptions.keepTiming) ||
                (status == 0xFE && !mOptions.keepSensing))
                continue;
            if (MidiInputCallback callback = mCallback.load()) {
                callback(event.buffer, event.size, mUser.load());
                continue;
            }
            // A full queue drops the message, as the library's queue limit does.
            const auto size = static_cast<std::uint32_t>(event.size);
            if (mQueued.load() >= mOptions.queueLimit || jack_ringbuffer_write_space(mRing) < kSizeBytes + size) continue;
            jack_ringbuffer_write(mRing, reinterpret_cast<const char*>(&size), kSizeBytes);
            jack_ringbuffer_write(mRing, reinterpret_cast<const char*>(event.buffer), size);
            mQueued.fetch_add(1);
        }
    }

private:
    MidiInputOptions mOptions;
    jack_ringbuffer_t* mRing;
    std::atomic<unsigned> mQueued{0};
    std::atomic<MidiInputCallback> mCallback{nullptr};
    std::atomic<void*> mUser{nullptr};
};

class JackOutput final : public JackEndpoint<MidiOutput> {
public:
    JackOutput(std::shared_ptr<JackSession> session, std::string clientName)
        : JackEndpoint(std::move(session), std::move(clientName), false),
          mRing(jack_ringbuffer_create(kOutputRingBytes)) {}
    ~JackOutput() override {
        Close();
        jack_ringbuffer_free(mRing);
    }

    MidiResult Send(const std::uint8_t* bytes, std::size_t size) override {
        if (!mSession->Alive()) return kGone;
        if (mPort.load() == nullptr) return MidiResult::Failed("the MIDI output is not open");
        if (bytes == nullptr || size == 0) return MidiResult::Ok();
        // Never wait for the process thread: with the server stalled it would not come.
        if (jack_ringbuffer_write_space(mRing) < kSizeBytes + size)
            return MidiResult::Failed("the JACK MIDI output is full (the server runs no cycles)");
        const auto n = static_cast<std::uint32_t>(size);
        jack_ringbuffer_write(mRing, reinterpret_cast<const char*>(&n), kSizeBytes);
        jack_ringbuffer_write(mRing, reinterpret_cast<const char*>(bytes), size);
        return MidiResult::Ok();
    }

    void Process(std::uint32_t frames) override {
        jack_port_t* port = mPort.load();
        if (port == nullptr) return;
        void* buffer = jack_port_get_buffer(port, frames);
        jack_midi_clear_buffer(buffer);
        std::uint32_t size = 0;
        while (jack_ringbuffer_peek(mRing, reinterpret_cast<char*>(&size), kSizeBytes) == kSizeBytes &&
               jack_ringbuffer_read_space(mRing) >= kSizeBytes + size) {
            jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, size);
            if (data == nullptr) break; // this cycle's buffer is full: the rest goes next cycle
            jack_ringbuffer_read_advance(mRing, kSizeBytes);
            jack_ringbuffer_read(mRing, reinterpret_cast<char*>(data), size);
        }
    }

private:
    jack_ringbuffer_t* mRing;
};

class JackDevices final : public MidiDevices {
public:
    explicit JackDevices(std::string clientName) : mClientName(std::move(clientName)) {}
    MidiApi Api() const override { return MidiApi::kJack; }

    std::unique_ptr<MidiInput> CreateInput(const std::string&, const MidiInputOptions& options,
                                           std::string& error) override {
        auto session = JackSession::Acquire(mClientName, error);
        if (!session) return nullptr;
        return std::make_unique<JackInput>(std::move(session), mClientName, options);
    }

    std::unique_ptr<MidiOutput> CreateOutput(const std::string&, std::string& error) override {
        auto session = JackSession::Acquire(mClientName, error);
        if (!session) return nullptr;
        return std::make_unique<JackOutput>(std::move(session), mClientName);
    }

private:
    std::string mClientName;
};

} // namespace

std::shared_ptr<MidiDevices> MakeJackMidiDevices(const std::string& clientName) {
    return std::make_shared<JackDevices>(clientName);
}

} // namespace hlv::platform
