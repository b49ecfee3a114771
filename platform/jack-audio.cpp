// JACK audio for the standalone application; see jack-audio.h.
#include "platform/jack-audio.h"

#include <jack/jack.h>

#include <algorithm>

namespace hlv::platform {

namespace {

// JACK port names have the form "client:port", so "system:playback_1" gives "system"; a name
// without a colon is returned whole.
std::string ClientOf(const std::string& port) {
    return port.substr(0, port.find(':'));
}

} // namespace

// Groups the server's physical ports by the client that owns them. Physical outputs feed audio
// into the graph, so they count as capture (inputs); physical inputs count as playback (outputs).
// Devices keep the order in which they are first seen, and the list is empty after a failure.
bool ListJackAudioDevices(const std::string& clientName, std::vector<JackAudioDevice>& devices, std::string& error) {
    devices.clear();
    const auto session = JackSession::Acquire(clientName, error);
    if (!session) return false;
    std::vector<std::string> capture, playback;
    if (!session->PortNames(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput, capture, error) ||
        !session->PortNames(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput, playback, error))
        return false;
    // Linear lookup that appends a zeroed entry the first time a client is seen; the returned
    // reference is used at once, before any later push_back can move it.
    const auto device = [&devices](const std::string& name) -> JackAudioDevice& {
        for (auto& d : devices)
            if (d.name == name) return d;
        devices.push_back({name, 0, 0});
        return devices.back();
    };
    // For example, system:capture_1 and system:capture_2 give {"system", 2 inputs, 0 outputs}.
    for (const auto& p : capture)
        ++device(ClientOf(p)).inputs;
    for (const auto& p : playback)
        ++device(ClientOf(p)).outputs;
    return true;
}

std::unique_ptr<JackAudioStream> JackAudioStream::Open(const std::string& clientName, const Options& options,
                                                       std::string& error) {
    // The constructor is private, so the object is made with new. On each early return the
    // unique_ptr runs the destructor, which unregisters whatever ports were registered so far.
    std::unique_ptr<JackAudioStream> stream(new JackAudioStream());
    stream->mSession = JackSession::Acquire(clientName, error);
    if (!stream->mSession) return nullptr;
    JackSession& session = *stream->mSession;
    stream->mOptions = options;

    std::vector<std::string> capture, playback;
    if (!session.PortNames(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput, capture, error) ||
        !session.PortNames(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput, playback, error))
        return nullptr;
    // The chosen device, else the first one that has playback ports.
    std::string device = options.device;
    // An empty or unknown options.device matches no playback port, so the client of the first
    // playback port is used instead.
    const bool present = std::any_of(playback.begin(), playback.end(),
                                     [&device](const std::string& p) { return ClientOf(p) == device; });
    if (!present) device = playback.empty() ? std::string() : ClientOf(playback.front());
    if (device.empty()) {
        error = "no JACK playback device";
        return nullptr;
    }
    stream->mDevice = device;
    // Keeps only the given client's ports, in the order the server listed them, so indices count
    // that device's channels.
    const auto of = [](const std::string& client, const std::vector<std::string>& ports) {
        std::vector<std::string> own;
        for (const auto& p : ports)
            if (ClientOf(p) == client) own.push_back(p);
        return own;
    };
    // The chosen capture device, else the playback device's own capture ports.
    auto deviceCapture = of(options.inputDevice, capture);
    stream->mInputDevice = options.inputDevice;
    // When the chosen capture device has no ports, falls back to the playback device; mInputDevice
    // stays empty if that device has none either.
    if (deviceCapture.empty()) {
        deviceCapture = of(device, capture);
        stream->mInputDevice = deviceCapture.empty() ? std::string() : device;
    }
    const auto devicePlayback = of(device, playback);

    for (int i = 0; i < options.inputs; ++i) {
        _jack_port* port = session.RegisterPort("inport " + std::to_string(i), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, error);
        if (port == nullptr) return nullptr;
        stream->mInPorts.push_back(port);
        stream->mInBuffers.emplace_back(kMaxFrames, 0.0);
    }
    for (int i = 0; i < options.outputs; ++i) {
        _jack_port* port =
            session.RegisterPort("outport " + std::to_string(i), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, error);
        if (port == nullptr) return nullptr;
        stream->mOutPorts.push_back(port);
        stream->mOutBuffers.emplace_back(kMaxFrames, 0.0);
    }
    // The renderer receives these pointer arrays. The buffers are never resized after this point,
    // so the pointers stay valid while the stream lives.
    for (auto& b : stream->mInBuffers)
        stream->mInPointers.push_back(b.data());
    for (auto& b : stream->mOutBuffers)
        stream->mOutPointers.push_back(b.data());
    // After this, JACK's process thread may call Process at any moment, so ports, buffers and
    // pointers must all be complete first.
    if (!session.Add(stream.get())) {
        error = "too many JACK ports in this process";
        return nullptr;
    }
    // A missing physical port leaves ours unconnected, as a device with fewer channels would.
    std::string ignored;
    // With firstOutput 2 and two outputs, outport 0 goes to the device's third playback port and
    // outport 1 to its fourth. Indices past the end are skipped.
    for (int i = 0; i < options.outputs; ++i) {
        const auto at = static_cast<std::size_t>(options.firstOutput + i);
        if (at < devicePlayback.size())
            session.Connect(session.PortName(stream->mOutPorts[static_cast<std::size_t>(i)]), devicePlayback[at], ignored);
    }
    for (int i = 0; i < options.inputs; ++i) {
        const auto at = static_cast<std::size_t>(options.firstInput + i);
        if (at < deviceCapture.size())
            session.Connect(deviceCapture[at], session.PortName(stream->mInPorts[static_cast<std::size_t>(i)]), ignored);
    }
    return stream;
}

JackAudioStream::~JackAudioStream() {
    if (!mSession) return;
    // The stream is removed from the session before its ports are unregistered, so no cycle
    // touches a port that is gone.
    mSession->Remove(this);
    for (_jack_port* p : mInPorts)
        mSession->UnregisterPort(p);
    for (_jack_port* p : mOutPorts)
        mSession->UnregisterPort(p);
}

void JackAudioStream::Process(std::uint32_t frames) {
    const std::size_t inputs = mInPorts.size(), outputs = mOutPorts.size();
    // A long period renders in pieces: 10000 frames become 8192 and then 1808. Each piece reads
    // the whole port buffer, offset by the frames already done.
    for (std::uint32_t done = 0; done < frames;) {
        const auto n = std::min<std::uint32_t>(frames - done, kMaxFrames);
        for (std::size_t c = 0; c < inputs; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(mInPorts[c], frames)) + done;
            std::copy(in, in + n, mInBuffers[c].begin());
        }
        // Samples are converted from float to double and back around the callback.
        mOptions.renderer(inputs > 0 ? mInPointers.data() : nullptr, mOutPointers.data(), static_cast<int>(n),
                          mOptions.user);
        for (std::size_t c = 0; c < outputs; ++c) {
            auto* out = static_cast<float*>(jack_port_get_buffer(mOutPorts[c], frames)) + done;
            const double* rendered = mOutBuffers[c].data();
            for (std::uint32_t i = 0; i < n; ++i)
                out[i] = static_cast<float>(rendered[i]);
        }
        done += n;
    }
}

} // namespace hlv::platform
