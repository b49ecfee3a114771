// The standalone application's audio on JACK: ports of the process's one JACK client
// (jack-session.h), connected to a device's physical ports and fed by a render callback on
// JACK's process thread.
#pragma once

#include "platform/jack-session.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hlv::platform {

// A client of the server that offers physical audio ports ("system"), with how many it has.
struct JackAudioDevice {
    std::string name;
    int inputs = 0;  // capture ports
    int outputs = 0; // playback ports
};
bool ListJackAudioDevices(const std::string& clientName, std::vector<JackAudioDevice>& devices, std::string& error);

class JackAudioStream final : private JackSession::Processor {
public:
    // Non-interleaved doubles; `inputs` is null for a stream without inputs.
    using Renderer = void (*)(const double* const* inputs, double* const* outputs, int frames, void* user);

    struct Options {
        std::string device;      // the physical ports' client; the first one when absent
        std::string inputDevice; // the capture ports' client; `device` when absent or without any
        int inputs = 0;         // "inport 0", "inport 1", ...
        int outputs = 2;        // "outport 0", "outport 1", ...
        int firstInput = 0;     // first physical capture port used (0-based)
        int firstOutput = 0;    // first physical playback port used
        Renderer renderer = nullptr;
        void* user = nullptr;
    };

    // Registers the ports, connects them and starts rendering. Null with `error` on failure.
    static std::unique_ptr<JackAudioStream> Open(const std::string& clientName, const Options& options,
                                                 std::string& error);
    ~JackAudioStream() override;
    JackAudioStream(const JackAudioStream&) = delete;
    JackAudioStream& operator=(const JackAudioStream&) = delete;

    bool Running() const { return mSession && mSession->Alive(); }
    std::uint32_t SampleRate() const { return mSession->SampleRate(); }
    std::uint32_t BufferSize() const { return mSession->BufferSize(); }
    const std::string& DeviceName() const { return mDevice; }
    // The client whose capture ports the inputs read (resolved also for a stream without
    // inputs); empty when neither device has capture ports.
    const std::string& InputDeviceName() const { return mInputDevice; }

  private:
    JackAudioStream() = default;
    void Process(std::uint32_t frames) override;

    static constexpr int kMaxFrames = 8192; // longer periods render in pieces of this size

    std::shared_ptr<JackSession> mSession;
    Options mOptions;
    std::string mDevice, mInputDevice;
    std::vector<_jack_port*> mInPorts, mOutPorts;
    std::vector<std::vector<double>> mInBuffers, mOutBuffers; // kMaxFrames each
    std::vector<const double*> mInPointers;
    std::vector<double*> mOutPointers;
};

} // namespace hlv::platform
