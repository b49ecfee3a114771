// What an audio driver lists and what plays now: the facts the Preferences rows are decided
// from (preferences-rows.h). Rates in Hz, buffer sizes in samples.
#pragma once

#include <string>
#include <vector>

namespace hlv {

struct AudioDevice {
    std::string name;
    int inputs = 0, outputs = 0;
    std::vector<int> sampleRates;                     // empty when the driver does not say
    bool defaultInput = false, defaultOutput = false; // the system's own choice (ALSA, PulseAudio)
};

struct AudioDeviceList {
    bool probed = false; // the system was asked; false while devices are off for the run
    std::vector<AudioDevice> devices;
    // A JACK server's own rate and period, which no client chooses; 0 without a server.
    int serverRate = 0, serverBuffer = 0;
};

struct PlayingAudio {
    bool running = false;
    int askedDriver = 0; // the driver of the settings the audio was started with
    int driver = 0;      // the driver that plays: on JACK without a server, PulseAudio or ALSA
    std::string outDevice;
    // The device whose inputs the stream reads, or would read: the instrument opens none.
    std::string inDevice;
    int sampleRate = 0, buffer = 0;
};

} // namespace hlv
