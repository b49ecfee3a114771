// The configuration record a plug-in hands to the kit's base, and the per-instance record
// through which the host layer reaches the plug-in.
#pragma once

#include "kit/host-window.h"

#include <cstdint>
#include <string>

namespace hlv::kit {

class HostInterface;
class IdleTimerFactory;

enum class PluginType { kInstrument, kEffect };

// Which wrapper hosts this instance; named in logs as "APP", "VST3" or "AAX".
enum class KitApi { kApp, kVst3, kAax };
const char* KitApiName(KitApi api);

struct PluginConfig {
    int paramCount = 0;
    int presetCount = 1;
    std::string channelIo;   // "0-2": no input, stereo out; "2-2": stereo in and out
    std::string pluginName;
    std::string productName;
    std::string makerName;
    std::int32_t vendorVersion = 0; // major << 16 | minor << 8 | patch
    std::string uniqueId;           // four characters
    std::string makerId;            // four characters
    int latency = 0;
    bool receivesMidi = false;
    bool sendsMidi = false;
    bool mpe = false;
    bool opaqueStateChunks = false;
    PluginType type = PluginType::kInstrument;
    bool hasEditor = true;
    int editorWidth = 0;
    int editorHeight = 0;
    int editorMinWidth = 0;
    int editorMaxWidth = 0;
    int editorMinHeight = 0;
    int editorMaxHeight = 0;
    bool hostResize = true;
    std::string bundleId;
    std::string appGroupId;
};

struct InstanceInfo {
    HostInterface* host = nullptr;          // may be null: nothing is told to a host
    IdleTimerFactory* timers = nullptr;     // may be null: no idle timer runs
    KitApi api = KitApi::kApp;
    // The desktop's screen in physical pixels, where the wrapper can read it before any editor
    // window exists (zeros otherwise): a saved editor size is read within it.
    WindowSize screen;
};

} // namespace hlv::kit
