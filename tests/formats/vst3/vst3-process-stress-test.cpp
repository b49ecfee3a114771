// Processing on an audio thread while the host's UI thread calls the controller, saves and
// restores state, sets up processing again and the page sends SysEx, with the idle thread
// ticking: run under TSan.
#include "formats/vst3/vst3-plugin.h"

#include "tools/vst3-host/module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;

// Creates the plugin and asks it for IComponent, which takes its own reference. Releasing the
// creation reference then leaves the returned pointer as the holder. If the query fails, the
// result is null.
Vst::IComponent* MakeComponent(const ClassSpec& spec) {
    auto* object = new Vst3Plugin(spec);
    void* obj = nullptr;
    object->queryInterface(Vst::IComponent_iid, &obj);
    object->release();
    return static_cast<Vst::IComponent*>(obj);
}

// Returns null when the object refuses the interface, so callers get no pointer rather than a
// failed result code.
template <typename I>
I* Query(FUnknown* from, const TUID iid) {
    void* obj = nullptr;
    return from->queryInterface(iid, &obj) == kResultOk ? static_cast<I*>(obj) : nullptr;
}

TEST(Vst3Stress, ProcessingAgainstUiThreadCalls) {
    // The same run is made for both the instrument and the effect variants.
    for (const ClassSpec* spec : {&InstrumentClass(), &EffectClass()}) {
        vst3host::Instance in;
        in.component = MakeComponent(*spec);
        ASSERT_EQ(in.component->initialize(&in.host), kResultOk);
        in.processor = Query<Vst::IAudioProcessor>(in.component, Vst::IAudioProcessor_iid);
        in.controller = Query<Vst::IEditController>(in.component, Vst::IEditController_iid);
        in.controller->setComponentHandler(&in.handler);
        const bool effect = spec->variant == PluginVariant::kEffect;
        ASSERT_TRUE(in.Start(48000, 256));
        // Downcasting the component gives the loop below direct access to the plugin's UI mutex
        // and its inner plugin.
        auto* object = static_cast<Vst3Plugin*>(in.component);

        // The UI loop sets `stop` to end the audio loop. The audio thread clears `finite` when any
        // block fails the peak check.
        std::atomic<bool> stop{false};
        std::atomic<bool> finite{true};
        std::thread audio([&] {
            // The effect gets two input channels and the instrument none. Both render two outputs.
            vst3host::Block block(effect ? 2 : 0, 2, 256, Vst::kSample32);
            std::mt19937 rng(1);
            int n = 0;
            while (!stop.load()) {
                block.inEvents.Clear();
                block.inParams.Clear();
                block.outEvents.Clear();
                block.outParams.Clear();
                // A note-on goes out every eighth block. Its key runs from 40 to 79, for example
                // block 48 gives key 48.
                if (n % 8 == 0) {
                    Vst::Event e = vst3host::NoteOn(n % 200, 40 + n % 40, 0.8f);
                    block.inEvents.addEvent(e);
                }
                // Each block carries one parameter change with a random id below 198, at a random
                // frame offset from 0 to 255.
                block.inParams.Add(static_cast<Vst::ParamID>(rng() % 198), static_cast<int>(rng() % 256),
                                   std::uniform_real_distribution<double>(0, 1)(rng));
                block.FillInput([](int, int i) { return 0.1 * std::sin(0.05 * i); }, 256);
                block.context.sampleRate = 48000; // the idle thread prepares again after a setup at 44100
                block.Process(in, 256);
                // The negated test also fails for NaN, since NaN < 100 is false.
                if (!(block.Peak(256) < 100.0)) finite = false;
                ++n;
            }
        });
        std::mt19937 rng(2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        const std::uint8_t frame[] = {0xF0, 0x41, 0x36, 0x00, 0x20, 0x01, 0x00, 0x10, 0x40, 0xF7};
        int round = 0;
        while (std::chrono::steady_clock::now() < end) {
            const auto id = static_cast<Vst::ParamID>(rng() % 396);
            in.controller->setParamNormalized(id, std::uniform_real_distribution<double>(0, 1)(rng));
            Vst::String128 text{};
            in.controller->getParamStringByValue(id, 0.5, text);
            {
                // SysEx and the web message are sent under the plugin's UI mutex, as its UI thread
                // would send them.
                std::lock_guard<std::recursive_mutex> lock(object->UiMutex());
                object->Plugin()->SendMks80Sysex(frame, sizeof frame);
                object->Plugin()->HandleWebMessage(R"({"msg":"SPVFUI","paramIdx":3,"value":0.5})");
            }
            // Rounds 50 and 250 set up at 128 frames and 44100 Hz. Round 150 goes back to 256
            // frames and 48000 Hz.
            if (round % 100 == 50) {
                // Set up again while active, as a reopening session does: at another rate and
                // block limit (the 256-frame blocks then render in parts).
                const bool other = round % 200 == 50;
                Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, other ? 128 : 256, other ? 44100.0 : 48000.0};
                in.processor->setupProcessing(setup);
            }
            // On every 40th round the state is saved and restored while audio keeps running.
            if (++round % 40 == 0) {
                vst3host::MemoryStream saved;
                in.component->getState(&saved);
                saved.Rewind();
                in.component->setState(&saved);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The audio thread is joined before Stop and Destroy, so no block is processed during
        // teardown.
        stop = true;
        audio.join();
        EXPECT_TRUE(finite.load());
        in.Stop();
        in.Destroy();
    }
}

} // namespace
} // namespace hlv::vst3
