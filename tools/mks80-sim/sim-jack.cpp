// The simulated unit's JACK client; see sim-jack.h.
#include "tools/mks80-sim/sim-jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstring>

namespace hlv::sim {

namespace {
// A quarter of a MiB per direction; each message in a ring takes a four-byte length and its bytes.
constexpr std::size_t kRingBytes = 256 * 1024; // a whole dump with room to spare
constexpr std::uint32_t kSizeBytes = sizeof(std::uint32_t);

// The length is only peeked, and nothing is consumed until the whole record is present, so a
// message the other thread is still writing is left for a later call.
bool Take(jack_ringbuffer_t* ring, Frame& message) {
    std::uint32_t size = 0;
    if (jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&size), kSizeBytes) < kSizeBytes ||
        jack_ringbuffer_read_space(ring) < kSizeBytes + size)
        return false;
    jack_ringbuffer_read_advance(ring, kSizeBytes);
    message.resize(size);
    jack_ringbuffer_read(ring, reinterpret_cast<char*>(message.data()), size);
    return true;
}

bool Put(jack_ringbuffer_t* ring, const std::uint8_t* bytes, std::size_t size) {
    // The space for the length and the body is checked first, so a full ring takes neither part
    // and never holds half a record.
    if (jack_ringbuffer_write_space(ring) < kSizeBytes + size) return false;
    const auto n = static_cast<std::uint32_t>(size);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&n), kSizeBytes);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(bytes), size);
    return true;
}
} // namespace

struct JackMidiPair::Impl {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    // Both rings exist from construction, before the client opens, so the process callback never
    // sees a null ring.
    jack_ringbuffer_t* received = jack_ringbuffer_create(kRingBytes);
    jack_ringbuffer_t* toSend = jack_ringbuffer_create(kRingBytes);
    std::atomic<bool> gone{false};

    ~Impl() {
        // Closing the client first stops the process callback before the rings it uses are freed.
        if (client != nullptr) jack_client_close(client);
        jack_ringbuffer_free(received);
        jack_ringbuffer_free(toSend);
    }

    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        void* inBuffer = jack_port_get_buffer(self->in, frames);
        const jack_nframes_t count = jack_midi_get_event_count(inBuffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            // Runs on the JACK process thread; an incoming event that does not fit in the received
            // ring is dropped without notice.
            if (jack_midi_event_get(&event, inBuffer, i) == 0) Put(self->received, event.buffer, event.size);
        }
        void* outBuffer = jack_port_get_buffer(self->out, frames);
        jack_midi_clear_buffer(outBuffer);
        std::uint32_t size = 0;
        // Queued messages are copied out at frame offset 0 until the ring runs empty or the port
        // buffer is full.
        while (jack_ringbuffer_peek(self->toSend, reinterpret_cast<char*>(&size), kSizeBytes) == kSizeBytes &&
               jack_ringbuffer_read_space(self->toSend) >= kSizeBytes + size) {
            jack_midi_data_t* data = jack_midi_event_reserve(outBuffer, 0, size);
            // The length is consumed only after the reservation succeeds, so a message that does
            // not fit stays queued for the next cycle.
            if (data == nullptr) break;
            jack_ringbuffer_read_advance(self->toSend, kSizeBytes);
            jack_ringbuffer_read(self->toSend, reinterpret_cast<char*>(data), size);
        }
        return 0;
    }
    // Called when the server goes away; the atomic flag is what Alive reads from the unit's
    // thread.
    static void Shutdown(jack_status_t, const char*, void* arg) { static_cast<Impl*>(arg)->gone.store(true); }
};

std::unique_ptr<JackMidiPair> JackMidiPair::Open(const std::string& name, std::string& error) {
    std::unique_ptr<JackMidiPair> pair(new JackMidiPair());
    pair->mImpl = std::make_unique<Impl>();
    Impl& impl = *pair->mImpl;
    jack_status_t status{};
    impl.client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                                   &status);
    if (impl.client == nullptr) {
        error = "cannot open JACK client '" + name + "' (status 0x" + std::to_string(status) + ")";
        // Returning null destroys the pair and its Impl, which closes any client already opened.
        return nullptr;
    }
    impl.in = jack_port_register(impl.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    impl.out = jack_port_register(impl.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (impl.in == nullptr || impl.out == nullptr) {
        error = "cannot register the MIDI ports";
        return nullptr;
    }
    // Both callbacks are set before activation, as JACK requires.
    jack_set_process_callback(impl.client, &Impl::Process, &impl);
    jack_on_info_shutdown(impl.client, &Impl::Shutdown, &impl);
    if (jack_activate(impl.client) != 0) {
        error = "cannot activate the JACK client";
        return nullptr;
    }
    return pair;
}

JackMidiPair::~JackMidiPair() = default;

bool JackMidiPair::Receive(Frame& message) {
    return Take(mImpl->received, message);
}

bool JackMidiPair::Send(const Frame& message) {
    return Put(mImpl->toSend, message.data(), message.size());
}

bool JackMidiPair::Alive() const {
    return !mImpl->gone.load();
}

} // namespace hlv::sim
