// One VST3 wrapper object in-process, driven through its VST3 interfaces as a host drives it,
// for the tests that need the wrapper itself rather than a loaded bundle.
#pragma once

#include "formats/vst3/vst3-plugin.h"
#include "tools/vst3-host/module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace hlv::vst3::harness {

struct Wrapper {
    explicit Wrapper(const ClassSpec& spec, const char* hostName = "Test Host") {
        using namespace Steinberg;
        in.host.SetName(hostName);
        object = new Vst3Plugin(spec);
        void* obj = nullptr;
        object->queryInterface(Vst::IComponent_iid, &obj);
        object->release(); // the creation reference
        in.component = static_cast<Vst::IComponent*>(obj);
        EXPECT_EQ(in.component->initialize(&in.host), kResultOk);
        in.component->queryInterface(Vst::IAudioProcessor_iid, &obj);
        in.processor = static_cast<Vst::IAudioProcessor*>(obj);
        in.component->queryInterface(Vst::IEditController_iid, &obj);
        in.controller = static_cast<Vst::IEditController*>(obj);
        if (in.component->queryInterface(Vst::IMidiMapping_iid, &obj) == kResultOk)
            in.mapping = static_cast<Vst::IMidiMapping*>(obj);
        in.controller->setComponentHandler(&in.handler);
        in.inputChannels = spec.variant == PluginVariant::kEffect ? 2 : 0;
    }
    Halvora& Plugin() { return *object->Plugin(); }
    // A call on the host's UI thread: under the object's UI mutex, as every UI entry is.
    template <typename F>
    void OnUiThread(F&& f) {
        std::lock_guard<std::recursive_mutex> lock(object->UiMutex());
        f();
    }
    vst3host::Instance in;
    Vst3Plugin* object = nullptr;
};

// Polls `done` until it holds or `ms` have passed; for what another thread of the wrapper does.
inline bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace hlv::vst3::harness
