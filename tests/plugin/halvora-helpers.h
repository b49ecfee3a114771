// A Halvora instance in a headless host, with its settings and documents in a fresh folder
// so tests never touch the user's own files.
#pragma once

#include "plugin/halvora.h"
#include "kit/headless-host.h"
#include "tests/support/temp-dir.h"

#include <cstdlib>
#include <string>

namespace hlv::test {

class HalvoraFixture {
public:
    explicit HalvoraFixture(PluginVariant variant = PluginVariant::kInstrument,
                            kit::KitApi api = kit::KitApi::kApp)
        : mHost(api) {
        setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
        setenv("HOME", mDir.Path().c_str(), 1);
        mPlugin = static_cast<Halvora*>(&mHost.Create(
            [variant](const kit::InstanceInfo& info) { return MakeHalvora(info, variant); }));
    }
    Halvora& Plugin() { return *mPlugin; }
    kit::HeadlessHost& Host() { return mHost; }
    const TempDir& Dir() const { return mDir; }

    // Posts a tagged message from the page with a text payload.
    bool Tagged(int tag, const std::string& payload) {
        return mPlugin->OnMessage(tag, -1, static_cast<int>(payload.size()), payload.empty() ? nullptr : payload.data());
    }

private:
    TempDir mDir;
    kit::HeadlessHost mHost;
    Halvora* mPlugin = nullptr;
};

} // namespace hlv::test
