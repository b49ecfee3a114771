// Where an outgoing MKS-80 frame goes: the program's own MKS-80 output port when it is open;
// otherwise the standalone application's MIDI output; otherwise, in a plug-in, the host branch
// (Mks80HostSysex). The first two are stand-ins until the MIDI link's route takes their place;
// the host branch is the part to keep. UI thread only.
#pragma once

#include "midi/mks80-host-sysex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlv {

// The outputs a frame can take; the plug-in object provides them.
class Mks80SysexOutputs : public Mks80HostSysexOutput {
public:
    // The program's own MKS-80 output port.
    virtual bool OwnPortOpen() const = 0;
    virtual void SendToOwnPort(const std::uint8_t* bytes, std::size_t size) = 0;
    // The standalone application: its MIDI output takes every frame.
    virtual bool IsStandaloneOutput() const = 0;
    virtual void SendToAppOutput(const std::uint8_t* bytes, std::size_t size) = 0;
};

enum class Mks80Route { kNothing, kOwnPort, kAppOutput, kHost, kHostQueueFull, kOversized, kNoHostOutput };

class Mks80SysexRoute {
public:
    explicit Mks80SysexRoute(Mks80SysexOutputs& outputs) : mOutputs(outputs), mHost(outputs) {}

    // Nothing for absent bytes or a size of 0 or less.
    Mks80Route Send(const std::uint8_t* bytes, int size);
    // bytes[offset, offset + size) when that lies inside the vector, else nothing.
    Mks80Route SendSlice(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size);

    const Mks80HostSysex& Host() const { return mHost; }
    void ReportLosses() { mHost.ReportLosses(); }

private:
    Mks80SysexOutputs& mOutputs;
    Mks80HostSysex mHost;
};

} // namespace hlv
