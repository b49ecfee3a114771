// The CC map under ThreadSanitizer: the audio thread applies mapped controllers (parameters,
// effect-slot knobs, patch-step actions, learn events) while the UI thread learns, assigns,
// clears, loads map files and switches knob and learn mode, with idle ticks between.
#include "plugin/halvora.h"
#include "editor/web-protocol.h"
#include "platform/file-dialogs-scripted.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace hlv {
namespace {

using test::Cc;

// Exercises the CC map under a data race detector: the audio thread and this UI thread touch the
// same map at once, so the test's main checks are the detector's reports and the final consistency
// check.
TEST(HalvoraCcMapStress, LearningAndLoadingWhileControllersArrive) {
    test::RenderFixture f;
    f.Prepare(48000.0, 64);
    platform::ScriptedFileDialogs dialogs;
    auto& view = f.Host().OpenEditor({{}, &dialogs});
    Halvora& h = f.Plugin();
    const auto map = f.Dir() / "map.hvm";
    // The map file puts two parameters on controller 3 and an action on controller 5, so each load
    // replaces entries that the audio thread may be using.
    std::ofstream(map) << R"({"format":"com.halvora.midi-map","assignments":[{"paramIdx":10,"cc":3},)"
                          R"({"paramIdx":119,"cc":4},{"paramIdx":1,"cc":3},{"action":"patchNext","cc":5}]})";
    f.SetPlain(Index(ParamId::Slot1Type), 4);
    // Every third sound parameter starts on a controller from 0 to 7, so audio blocks hit mapped
    // entries from the first block.
    for (int i = 0; i < kNumSoundParams; i += 3) h.AssignCcToParam(i, i % 8);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::mt19937 rng(3);
        std::vector<kit::MidiMsg> events;
        // 1500 blocks of 8 messages, with controllers 0 to 9 and offsets 0, 8, …, 56 inside each
        // 64-frame block.
        for (int block = 0; block < 1500; ++block) {
            events.clear();
            for (int k = 0; k < 8; ++k)
                events.push_back(Cc(static_cast<int>(rng() % 10), static_cast<int>(rng() % 128), k * 8));
            f.Host().Process(64, events);
        }
        // The UI loop below runs until this is set, so it may run any number of rounds.
        done = true;
    });

    const char* modes[] = {"jump", "pickup", "scaling"};
    const char* requests[] = {R"({"op":"setActive","active":true})",  R"({"op":"selectTarget","paramIdx":10})",
                              R"({"op":"selectTarget","paramIdx":10001})", R"({"op":"setActive","active":false})",
                              R"({"op":"assign","paramIdx":119,"cc":2})", R"({"op":"clearTarget","paramIdx":1})",
                              R"({"op":"clearAll"})"};
    std::mt19937 rng(5);
    int round = 0;
    while (!done) {
        // Six steps in rotation, so each kind of UI edit recurs while audio runs.
        switch (round++ % 6) {
        case 0: f.Tagged(kUiPrefs, std::string(R"({"knobMode":")") + modes[rng() % 3] + "\"}"); break;
        case 1: f.Tagged(kUiMidiLearnRequest, requests[rng() % std::size(requests)]); break;
        case 2: h.AssignCcToParam(static_cast<int>(rng() % kNumSoundParams), static_cast<int>(rng() % 10)); break;
        case 3: h.SetActionCc(static_cast<int>(rng() % 2), static_cast<int>(rng() % 10)); break;
        case 4:
            // Queues the file for the dialog that the load request opens.
            dialogs.Choose(map);
            f.Tagged(kUiMidiLearnRequest, R"({"op":"load"})");
            break;
        default:
            f.Host().Idle(20);
            // Keeps the recorded page scripts from growing across thousands of rounds.
            view.ClearScripts();
            break;
        }
    }
    audio.join();
    // Applies whatever the last blocks queued before the map is read back.
    f.Host().Idle(20);
    // The map is whole afterwards: every entry reads back from its parameter.
    for (int i = 0; i < kNumSoundParams; ++i)
        EXPECT_EQ(h.ParamCc(i), MappedCcFromParamValue(h.GetParam(kCcMapBase + i)->Value())) << i;
}

} // namespace
} // namespace hlv
