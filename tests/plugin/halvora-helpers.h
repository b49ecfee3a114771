// A Halvora instance in a headless host, with its settings and documents in a fresh folder
// so tests never touch the user's own files.
#pragma once

#include "plugin/halvora.h"
#include "core/base64.h"
#include "kit/headless-host.h"
#include "tests/support/fake-midi.h"
#include "tests/support/temp-dir.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace hlv::test {

// The text the page posts for a tagged message: its payload base64-encoded under "data".
inline std::string SamfuiMessage(int tag, std::string_view payload) {
    return R"({"msg":"SAMFUI","msgTag":)" + std::to_string(tag) + R"(,"ctrlTag":-1,"data":")" +
           Base64Encode(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()) + "\"}";
}

// The JSON of the last SAMFD call with this tag; null when there was none.
inline nlohmann::json LastJsonOnTag(const platform::RecordingWebView& view, int tag) {
    const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
    for (auto it = view.Scripts().rbegin(); it != view.Scripts().rend(); ++it) {
        if (it->rfind(prefix, 0) != 0) continue;
        const auto open = it->find('\'');
        const auto close = it->rfind('\'');
        std::vector<std::uint8_t> bytes;
        Base64Decode(it->substr(open + 1, close - open - 1), bytes);
        return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    }
    return nlohmann::json();
}

// The page's ResizeEditor payload: width and height as little-endian 32-bit integers.
inline std::string ResizePayload(int w, int h) {
    std::string s(8, '\0');
    for (int i = 0; i < 4; ++i) {
        s[static_cast<std::size_t>(i)] = static_cast<char>((w >> (8 * i)) & 0xFF);
        s[static_cast<std::size_t>(4 + i)] = static_cast<char>((h >> (8 * i)) & 0xFF);
    }
    return s;
}

class HalvoraFixture {
public:
    explicit HalvoraFixture(PluginVariant variant = PluginVariant::kInstrument,
                            kit::KitApi api = kit::KitApi::kApp)
        : mHost(api) {
        setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
        setenv("HOME", mDir.Path().c_str(), 1);
        Create(variant);
    }
    // The instance ends and a new one starts in the same folders (an application restart).
    void Restart(PluginVariant variant = PluginVariant::kInstrument) {
        mHost.Destroy();
        Create(variant);
    }
    Halvora& Plugin() { return *mPlugin; }
    kit::HeadlessHost& Host() { return mHost; }
    const TempDir& Dir() const { return mDir; }
    FakeMidiSystem& Midi() { return mMidi; }

    // Posts a tagged message from the page with a text payload.
    bool Tagged(int tag, const std::string& payload) {
        return mPlugin->OnMessage(tag, -1, static_cast<int>(payload.size()), payload.empty() ? nullptr : payload.data());
    }

private:
    void Create(PluginVariant variant) {
        mPlugin = static_cast<Halvora*>(&mHost.Create(
            [variant](const kit::InstanceInfo& info) { return MakeHalvora(info, variant); }));
        // The MKS-80 ports see a sound server in memory, never the machine's own.
        mPlugin->Link().Ports().UseDevices(mMidi.Devices());
    }

    TempDir mDir;
    FakeMidiSystem mMidi; // outlives the plug-in that uses it
    kit::HeadlessHost mHost;
    Halvora* mPlugin = nullptr;
};

} // namespace hlv::test
