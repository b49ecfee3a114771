// What a plug-in tells its host: parameter changes it made, editor size requests, and MIDI
// and SysEx it sends out. Each wrapper (standalone, VST3, headless test host) implements it.
#pragma once

#include "kit/midi.h"

namespace hlv::kit {

class HostInterface {
public:
    virtual ~HostInterface() = default;
    // A parameter the plug-in changed itself (UI thread, or the audio thread for mapped MIDI).
    virtual void InformHostOfParamChange(int index, double normalized) = 0;
    virtual void BeginInformHostOfParamChange(int index) { (void)index; }
    virtual void EndInformHostOfParamChange(int index) { (void)index; }
    // The plug-in asks for a new editor size; false when the host refuses.
    virtual bool ResizeEditor(int width, int height) = 0;
    // MIDI and SysEx out of the processor (audio thread), or to the standalone MIDI output.
    virtual void SendMidi(const MidiMsg& msg) = 0;
    virtual void SendSysEx(const SysExFrame& frame) = 0;
    // Whether what SendMidi/SendSysEx send reaches a port, and whether a port feeds the MIDI
    // input. The standalone shell knows (its ports may be off); a plug-in host is taken at its
    // word, since it routes the plug-in's MIDI itself.
    virtual bool MidiOutputConnected() const { return true; }
    virtual bool MidiInputConnected() const { return true; }
};

} // namespace hlv::kit
