// The instrument under ThreadSanitizer: an audio thread renders blocks with notes and
// controllers while the UI thread changes parameters (gains, balance, key mode, stereo,
// oversampling, polyphony, tone settings), loads and switches effects and the arpeggiator,
// arms transition mutes, loads patches (whose values wait for their mute's silence), toggles
// the scope and runs idle ticks. Afterwards the output is
// finite and all-notes-off leaves silence.
#include "plugin/halvora.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace hlv {
namespace {

using test::Cc;
using test::NoteOff;
using test::NoteOn;

TEST(HalvoraRenderStress, UiChangesAndIdleTicksAgainstRendering) {
    test::RenderFixture f;
    f.Prepare(48000.0, 128);
    f.Host().OpenEditor();
    Halvora& h = f.Plugin();

    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::mt19937 rng(7);
        std::vector<kit::MidiMsg> events;
        for (int block = 0; block < 600; ++block) {
            events.clear();
            const int key = 36 + static_cast<int>(rng() % 48);
            events.push_back(NoteOn(key, static_cast<int>(rng() % 128), static_cast<int>(rng() % 2)));
            events.push_back(NoteOff(36 + static_cast<int>(rng() % 48), static_cast<int>(rng() % 128)));
            if (block % 7 == 0) events.push_back(Cc(static_cast<int>(rng() % 128), static_cast<int>(rng() % 128)));
            if (block % 11 == 0) events.push_back({0, 0xE0, 0, static_cast<std::uint8_t>(rng() % 128)});
            f.Host().Process(128, events);
            for (int c = 0; c < 2; ++c) {
                for (double v : f.Host().Output(c)) {
                    if (!std::isfinite(v)) finite = false;
                }
            }
        }
        done = true;
    });

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int knobs[] = {Index(ParamId::MasterVolume), Index(ParamId::Balance), Index(ParamId::KeyMode),
                         Index(ParamId::StereoMode), Index(ParamId::GlobalOversampling), Index(ParamId::GlobalPolyphony),
                         Index(ParamId::PatchVolume), Index(ParamId::AssignMode), Index(ParamId::HoldMode),
                         Index(ParamId::EffectsMasterBypass), kFxBypassBase + 1, FxSlotParamIndex(0, 2),
                         FxSlotParamIndex(2, 5), 17 + 12, 66 + 12, 17 + 5};
    const nlohmann::json initPatch = ReadEmbeddedInitPatch().document["patch"];
    int ticks = 0;
    while (!done) {
        const int index = knobs[rng() % std::size(knobs)];
        h.SetParamNormalized(index, unit(rng));
        const int slot = static_cast<int>(rng() % kNumFxSlots);
        h.SetParamNormalized(FxSlotTypeIndex(slot), static_cast<double>(rng() % 13) / 15.0); // Off..arpeggiator
        if (rng() % 4 == 0) h.RequestOutputDip(0.010);
        if (rng() % 16 == 0) {
            nlohmann::json applied = nlohmann::json::object();
            ApplyPatchDocument(h, initPatch, applied);
        }
        if (rng() % 8 == 0) h.SetScopeActive(rng() % 2 == 0);
        if (rng() % 16 == 0) h.OnAllParamsChanged();
        f.Host().Idle(20);
        ++ticks;
    }
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(ticks, 10);

    // Quiet everything down: no effects, all notes off, and silence follows.
    for (int slot = 0; slot < kNumFxSlots; ++slot) h.SetParamNormalized(FxSlotTypeIndex(slot), 0.0);
    h.SetParamNormalized(Index(ParamId::HoldMode), 0.0);
    h.SetParamNormalized(Index(ParamId::LowerHoldMode), 0.0);
    f.Host().Process(128, {Cc(64, 0), Cc(123, 0)});
    f.Render(48000 * 3);
    EXPECT_LT(test::Rms(f.Render(4800)), 1e-4);
}

} // namespace
} // namespace hlv
