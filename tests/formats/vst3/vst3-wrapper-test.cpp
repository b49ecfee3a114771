// The VST3 wrapper in-process: SysEx to the host's output list, page edits as gestures, the
// host's name, the idle thread's changes, MIDI controllers carried as hidden parameters, and
// the effect's audio path, fixed editor and state through the test host.
#include "formats/vst3/vst3-plugin.h"
#include "tests/formats/vst3/wrapper-fixture.h"

#include "core/base64.h"
#include "editor/web-protocol.h"
#include "midi/mks80-codec.h"
#include "platform/file-dialogs-scripted.h"
#include "platform/webview-recorder.h"
#include "tests/plugin/halvora-helpers.h"
#include "tests/support/log-capture.h"
#include "tools/vst3-host/module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;
using vst3host::Block;
using vst3host::Instance;

using harness::WaitFor;
using harness::Wrapper;

// Drives the VST3 wrapper in-process through a test host. Each test builds a Wrapper around the
// instrument or effect class, makes changes on its UI thread with OnUiThread, then runs Blocks
// through process and reads what a host would see: the block's output events and parameters, the
// handler's recorded edits, or the controller's values. SysEx sent from the UI thread waits in a
// queue and reaches the host only in a later processed block, so tests send first and process
// after. Frame builds a SysEx frame of any size, 0xF0 then filler bytes then 0xF7. The effect
// tests feed a 1 kHz sine through the host's buses with RunEffect and compare the output with the
// input times the plug-in's output gain.
std::vector<std::uint8_t> Frame(std::size_t size) {
    std::vector<std::uint8_t> f(size, 0x11);
    f.front() = 0xF0;
    f.back() = 0xF7;
    return f;
}

// Copies each SysEx payload out of the block's event list, so the frames stay usable after the
// list is cleared; every other event type is skipped.
std::vector<std::vector<std::uint8_t>> SysExOut(Block& block) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& e : block.outEvents.Events()) {
        if (e.type == Vst::Event::kDataEvent && e.data.type == Vst::DataEvent::kMidiSysEx)
            frames.emplace_back(e.data.bytes, e.data.bytes + e.data.size);
    }
    return frames;
}

TEST(Vst3Wrapper, APatchSendsFiveFramesReachOneOutputListInOrder) {
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    // Every parameter reads as 0.5: the frames' contents do not matter, only that the same bytes
    // come back out in the same order.
    const auto getter = [](int, const void*) { return 0.5; };
    std::vector<std::vector<std::uint8_t>> sent;
    std::uint8_t buffer[300];
    // The program frame first, then patch and tone frames for the upper and lower groups: five
    // frames, which the sizes below expect as 10, 23, 23, 56 and 56 bytes.
    sent.emplace_back(buffer, buffer + BuildMks80Program(0, 7, buffer, sizeof buffer));
    for (std::uint8_t group : {kMks80GroupUpper, kMks80GroupLower})
        sent.emplace_back(buffer, buffer + BuildMks80PatchApr(group, 0, getter, nullptr, buffer, sizeof buffer));
    for (std::uint8_t group : {kMks80GroupUpper, kMks80GroupLower})
        sent.emplace_back(buffer, buffer + BuildMks80ToneApr(group, 0, getter, nullptr, buffer, sizeof buffer));
    w.OnUiThread([&] {
        for (const auto& f : sent) w.Plugin().SendMks80Sysex(f.data(), static_cast<int>(f.size()));
    });
    Block block(0, 2, 256, Vst::kSample32);
    ASSERT_EQ(block.Process(w.in, 256), kResultOk);
    // Read after process returned: the bytes stay valid until the next block.
    const auto out = SysExOut(block);
    ASSERT_EQ(out.size(), 5u);
    const std::size_t sizes[] = {10, 23, 23, 56, 56};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].size(), sizes[i]);
        EXPECT_EQ(out[i], sent[i]);
    }
    // Processing again with a cleared list shows the frames were taken off the queue, not sent
    // again with each block.
    block.outEvents.Clear();
    block.Process(w.in, 256);
    EXPECT_TRUE(SysExOut(block).empty());
}

TEST(Vst3Wrapper, A600ByteFrameIsLoggedAndNotSentA511ByteFrameIs) {
    test::LogCapture log;
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    // Two frames on either side of what the host path carries: only the 511-byte one comes out,
    // and the log names the dropped one by its size.
    const auto big = Frame(600), fits = Frame(511);
    w.OnUiThread([&] {
        w.Plugin().SendMks80Sysex(big.data(), 600);
        w.Plugin().SendMks80Sysex(fits.data(), 511);
    });
    Block block(0, 2, 256, Vst::kSample32);
    block.Process(w.in, 256);
    const auto out = SysExOut(block);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], fits);
    EXPECT_TRUE(log.Has("SendMks80Sysex: host fallback dropped oversized frame (600 bytes)"));
}

TEST(Vst3Wrapper, FramesLostWhileTheHostStopsProcessingAreCountedInTheLog) {
    test::LogCapture log;
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    const auto f = Frame(10);
    w.OnUiThread([&] {
        // No block is processed here, so the queue fills: 70 sends against the 64 frames that
        // later come out leaves 6 lost, the count the log reports.
        for (int i = 0; i < 70; ++i) w.Plugin().SendMks80Sysex(f.data(), 10);
    });
    // The idle thread's next tick reports what the full queue dropped.
    EXPECT_TRUE(WaitFor([&] {
        return log.Has("SendMks80Sysex: 6 frame(s) lost, the host is not taking blocks (6 lost in all)");
    }));
    Block block(0, 2, 256, Vst::kSample32);
    block.Process(w.in, 256);
    EXPECT_EQ(SysExOut(block).size(), 64u); // the queue's frames go out once blocks come again
}

TEST(Vst3Wrapper, TheEffectHasNoMidiOutputAndCountsItsFrames) {
    test::LogCapture log;
    Wrapper w(EffectClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    const auto f = Frame(23);
    w.OnUiThread([&] { w.Plugin().SendMks80Sysex(f.data(), 23); });
    EXPECT_TRUE(WaitFor([&] {
        return log.Has("SendMks80Sysex: 1 frame(s) not sent, the host takes no MIDI from this plug-in (1 in all)");
    }));
    // The effect's block has two input channels; its output event list stays empty because it has
    // no MIDI output.
    Block block(2, 2, 256, Vst::kSample32);
    block.Process(w.in, 256);
    EXPECT_TRUE(block.outEvents.Events().empty());
}

TEST(Vst3Wrapper, PageEditsReachTheHostAsBeginPerformEnd) {
    Wrapper w(InstrumentClass());
    w.OnUiThread([&] {
        // Begin, two value changes, then end for parameter 5, the sequence the page sends during a
        // drag.
        w.Plugin().HandleWebMessage(R"({"msg":"BPCFUI","paramIdx":5})");
        w.Plugin().HandleWebMessage(R"({"msg":"SPVFUI","paramIdx":5,"value":0.25})");
        w.Plugin().HandleWebMessage(R"({"msg":"SPVFUI","paramIdx":5,"value":0.75})");
        w.Plugin().HandleWebMessage(R"({"msg":"EPCFUI","paramIdx":5})");
    });
    // The handler records each host call as kind 'b', 'p' or 'e' with the parameter id and value.
    auto edits = w.in.handler.Edits();
    ASSERT_EQ(edits.size(), 4u);
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_DOUBLE_EQ(edits[1].value, 0.25);
    EXPECT_EQ(edits[2].kind, 'p');
    EXPECT_EQ(edits[3].kind, 'e');
    for (const auto& e : edits) EXPECT_EQ(e.id, 5u);
    // A change outside a drag (a patch load) gets a gesture of its own.
    w.in.handler.Clear();
    // A lone change from the UI, outside any begin and end pair, is wrapped in a begin, perform,
    // end of its own.
    w.OnUiThread([&] { w.Plugin().SetParamFromUi(7, 1.0); });
    edits = w.in.handler.Edits();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(std::string() + edits[0].kind + edits[1].kind + edits[2].kind, "bpe");
}

// Host window whose WebView records the scripts sent to it and whose dialogs are scripted; 0x4242
// is the parent handle the editor is expected to pass on to its dialogs.
class FakeWindow : public kit::HostWindow {
public:
    kit::WindowSize ClientSize() const override { return {1180, 760}; }
    double Scale() const override { return 1.0; }
    void RequestResize(int, int) override {}
    void SetWebViewBounds(int, int) override {}
    platform::WebViewBackend* WebView() override { return &view; }
    const void* NativeHandle() const override { return this; }
    platform::NativeWindow DialogOwner() const override { return {nullptr, 0x4242}; }
    platform::FileDialogs* Dialogs() override { return &dialogs; }
    platform::RecordingWebView view;
    platform::ScriptedFileDialogs dialogs;
};

// Finds the first script calling SAMFD with the key-mode id and decodes the base64 text between
// its first and last quote; an empty string when no such script was sent.
std::string KeyModeSent(const platform::RecordingWebView& view) {
    const std::string prefix = "SAMFD(" + std::to_string(kUiHostKeyMode) + ", ";
    for (const auto& s : view.Scripts()) {
        if (s.rfind(prefix, 0) != 0) continue;
        const auto open = s.find('\''), close = s.rfind('\'');
        std::vector<std::uint8_t> bytes;
        Base64Decode(s.substr(open + 1, close - open - 1), bytes);
        return {bytes.begin(), bytes.end()};
    }
    return {};
}

TEST(Vst3Wrapper, TheHostsNameChoosesThePagesKeyMode) {
    // Each host name handed to the Wrapper, paired with the key mode its page must receive.
    for (const auto& hostMode : {std::pair{"Bitwig Studio", "chain"}, {"REAPER", "send"}}) {
        const std::string host = hostMode.first;
        const std::string mode = hostMode.second;
        Wrapper w(InstrumentClass(), host.c_str());
        FakeWindow window;
        w.OnUiThread([&] {
            EXPECT_EQ(w.Plugin().HostName(), host);
            w.Plugin().OpenEditor(&window);
            // The page finishes loading before the editor closes, so the key mode is expected to
            // have been sent by then.
            window.view.FinishLoading();
            w.Plugin().CloseEditor();
        });
        EXPECT_EQ(KeyModeSent(window.view), mode) << host;
    }
}

TEST(Vst3Wrapper, TheEditorInTheHostsWindowHasItsFileDialogsUntilItCloses) {
    Wrapper w(InstrumentClass());
    FakeWindow window;
    w.OnUiThread([&] {
        w.Plugin().OpenEditor(&window);
        // While open, the editor's host window carries this window's dialogs and its DialogOwner
        // handle; once closed the dialogs pointer is null.
        const kit::EditorWindow& open = w.Plugin().EditorHostWindow();
        EXPECT_EQ(open.dialogs, &window.dialogs);
        EXPECT_EQ(open.parent.x11Window, 0x4242u);
        w.Plugin().CloseEditor();
        EXPECT_EQ(w.Plugin().EditorHostWindow().dialogs, nullptr);
    });
}

TEST(Vst3Wrapper, ChangesTheIdleThreadMakesReachTheHostInTheNextBlock) {
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    Vst::ParamID cc31 = 0;
    // The mapping names the hidden parameter for CC 31 on bus 0, channel 0.
    ASSERT_EQ(w.in.mapping->getMidiControllerAssignment(0, 0, 31, cc31), kResultTrue);
    Block block(0, 2, 256, Vst::kSample32);
    block.inParams.Add(cc31, 10, 12.0 / 127.0); // CC 31: the bend range, replayed by the idle tick
    block.Process(w.in, 256);
    block.inParams.Clear();
    const auto bendRange = static_cast<Vst::ParamID>(Index(ParamId::BendRange));
    double value = -1.0;
    // Polls block after block, clearing the output parameters each time, so only a block's own
    // changes are read, until the idle thread's bend-range change shows.
    EXPECT_TRUE(WaitFor([&] {
        block.outParams.Clear();
        block.Process(w.in, 256);
        return block.outParams.Last(bendRange, value);
    }));
    // The value sent to the host must agree with the controller's own reading of that parameter.
    EXPECT_NEAR(value, w.in.controller->getParamNormalized(bendRange), 1e-12);
    for (const auto& e : w.in.handler.Edits()) EXPECT_NE(e.id, bendRange); // never from a foreign thread
}

TEST(Vst3Wrapper, HiddenControllerParametersArriveAsMidi) {
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    Vst::ParamID volume = 0, bend = 0;
    // Channel 3's volume (CC 7) and pitch bend, each mapped to a hidden parameter.
    ASSERT_EQ(w.in.mapping->getMidiControllerAssignment(0, 3, 7, volume), kResultTrue);
    ASSERT_EQ(w.in.mapping->getMidiControllerAssignment(0, 3, Vst::kPitchBend, bend), kResultTrue);
    // Bend rests at the centre, 0.5, and volume at 0.
    EXPECT_EQ(w.in.controller->getParamNormalized(bend), 0.5);
    EXPECT_EQ(w.in.controller->getParamNormalized(volume), 0.0);
    // A host pushing every parameter's value, as at a project load, moves no controller.
    const double volumeAtRest = w.Plugin().PerfVolumeCc();
    Block block(0, 2, 256, Vst::kSample32);
    block.inParams.Add(volume, 0, 0.0);
    block.inParams.Add(bend, 0, 0.5);
    block.Process(w.in, 256);
    EXPECT_EQ(w.Plugin().PerfVolumeCc(), volumeAtRest);
    EXPECT_TRUE(block.outEvents.Events().empty());
    block.inParams.Clear();
    block.outEvents.Clear();
    // Volume at 64/127 moves the controller; bend pushed to 1.0 at sample offset 100 is expected
    // as 8191/8192, the top of a bend centred on 8192.
    block.inParams.Add(volume, 0, 64.0 / 127.0);
    block.inParams.Add(bend, 0, 0.5); // no change: no message
    block.inParams.Add(bend, 100, 1.0);
    block.Process(w.in, 256);
    EXPECT_NEAR(w.Plugin().PerfVolumeCc(), 64.0 / 127.0, 1e-9);
    EXPECT_NEAR(w.Plugin().PitchBend(), 8191.0 / 8192.0, 1e-9);
    // The controllers also pass through to the MIDI output, as every input message does.
    int thru = 0;
    // Two CC outputs are expected: volume and the bend to 1.0, since the repeated 0.5 bend sent
    // nothing.
    for (const auto& e : block.outEvents.Events()) thru += e.type == Vst::Event::kLegacyMIDICCOutEvent;
    EXPECT_EQ(thru, 2);
}

// How a host sees one listed parameter.
struct Listed {
    Vst::ParamID id;
    std::string title;
    bool hidden;
    bool automatable;
};

// Reads each index's info; titles come from UTF-16 with a 128-unit limit, and the hidden and
// automatable flags are taken from info.flags.
std::vector<Listed> ListedParameters(Vst::IEditController& controller) {
    std::vector<Listed> listed;
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        EXPECT_EQ(controller.getParameterInfo(i, info), kResultOk);
        listed.push_back({info.id, FromUtf16(info.title, 128), (info.flags & Vst::ParameterInfo::kIsHidden) != 0,
                          (info.flags & Vst::ParameterInfo::kCanAutomate) != 0});
    }
    return listed;
}

TEST(Vst3Wrapper, TheMidiControllerParametersStayOutOfTheHostsAutomationYetStayMapped) {
    Wrapper w(InstrumentClass());
    int controllers = 0;
    int automatable = 0;
    for (const Listed& p : ListedParameters(*w.in.controller)) {
        automatable += p.automatable ? 1 : 0;
        // Ids from kNumParams on are the MIDI controller parameters; those below are the plug-in's
        // own.
        if (p.id < static_cast<Vst::ParamID>(kNumParams)) continue;
        ++controllers;
        EXPECT_TRUE(p.hidden) << p.title;
        EXPECT_FALSE(p.automatable) << p.title;
    }
    EXPECT_EQ(controllers, 16 * 130); // CC 0..127, pressure and bend on every channel
    // What a host keeps a control of: the sound parameters but the tones' two reserved ones.
    EXPECT_EQ(automatable, kNumSoundParams - 2);
    // The last channel, 15, maps CC 1 and pitch bend too, both to ids past the plug-in's own.
    for (const Vst::CtrlNumber cc : {Vst::CtrlNumber(1), Vst::CtrlNumber(Vst::kPitchBend)}) {
        Vst::ParamID id = 0;
        ASSERT_EQ(w.in.mapping->getMidiControllerAssignment(0, 15, cc, id), kResultTrue);
        EXPECT_GE(id, static_cast<Vst::ParamID>(kNumParams));
    }
}

// ---- The effect through the test host ------------------------------------------------------

TEST(Vst3Effect, HostsSeeOnlyWhatItPlaysAndItsStateKeepsTheRest) {
    // The effect lists exactly kNumParams parameters, and each shown one must be automatable while
    // each hidden one must not.
    Wrapper w(EffectClass());
    std::set<std::string> shown;
    const std::vector<Listed> listed = ListedParameters(*w.in.controller);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(kNumParams)); // no MIDI controllers: no MIDI input
    for (const Listed& p : listed) {
        EXPECT_EQ(p.automatable, !p.hidden) << p.title;
        if (!p.hidden) shown.insert(p.title);
    }
    // The titles a host should see: master, patch volume, FX bypass and every FX slot's type,
    // bypass and parameters.
    std::set<std::string> plays{"Master", "Patch Volume", "FX Master Bypass"};
    for (int s = 1; s <= kNumFxSlots; ++s) {
        const std::string slot = "FX " + std::to_string(s);
        plays.insert(slot + " Type");
        plays.insert(slot + " Bypass");
        for (int k = 1; k <= kFxSlotParamCount; ++k) plays.insert(slot + " P" + std::to_string(k));
    }
    EXPECT_EQ(shown, plays);

    // A hidden parameter keeps its value through the state.
    const auto tune = static_cast<Vst::ParamID>(Index(ParamId::MasterTune));
    // MasterTune is set through the controller, saved, and loaded into a fresh effect, which must
    // read back 0.75.
    ASSERT_EQ(w.in.controller->setParamNormalized(tune, 0.75), kResultOk);
    vst3host::MemoryStream saved;
    ASSERT_EQ(w.in.component->getState(&saved), kResultOk);
    Wrapper restored(EffectClass());
    vst3host::MemoryStream load(saved.Bytes());
    ASSERT_EQ(restored.in.component->setState(&load), kResultOk);
    EXPECT_DOUBLE_EQ(restored.in.controller->getParamNormalized(tune), 0.75);
}

constexpr double kFxRate = 48000.0;
constexpr int kFxBlock = 256;
constexpr double kFxAmplitude = 0.5;

// Input holds the first channel's samples, left and right the outputs, and gain the plug-in's
// output gain target read after the run.
struct EffectRun {
    std::vector<double> input, left, right;
    double gain = 0.0;
};

// One second of a 1 kHz sine (or silence) on every input channel, slot 3 set to `slot` by the
// host's first block, notes on the event list every few blocks when asked.
EffectRun RunEffect(bool mono, FxType slot, bool notes, bool silent) {
    Wrapper w(EffectClass());
    Vst::SpeakerArrangement in = mono ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement out = Vst::SpeakerArr::kStereo;
    // The host sets mono or stereo in and stereo out before starting; inputChannels must match so
    // the block gets that many input buffers.
    EXPECT_EQ(w.in.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    w.in.inputChannels = mono ? 1 : 2;
    EXPECT_TRUE(w.in.Start(kFxRate, kFxBlock, Vst::kSample64));
    Block block(w.in.inputChannels, 2, kFxBlock, Vst::kSample64);
    // Index 2 is the third slot; the type goes in as its enum value over kFxTypeCount - 1.
    block.inParams.Add(static_cast<Vst::ParamID>(FxSlotTypeIndex(2)), 0,
                       static_cast<int>(slot) / double(kFxTypeCount - 1));
    block.inParams.Add(static_cast<Vst::ParamID>(FxSlotParamIndex(2, 3)), 0, 1.0); // Amount
    EffectRun run;
    long phase = 0;
    // 48000 / 256 truncates to 187 blocks, just under one second of audio.
    for (int b = 0; b < static_cast<int>(kFxRate) / kFxBlock; ++b) {
        // The sine's phase runs on from the sample count, so consecutive blocks join without a
        // jump.
        const long start = phase;
        auto sine = [&](int, int i) {
            const double t = static_cast<double>(start + i) / kFxRate;
            return silent ? 0.0 : kFxAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
        };
        block.FillInput(sine, kFxBlock);
        for (int i = 0; i < kFxBlock; ++i) run.input.push_back(sine(0, i));
        phase += kFxBlock;
        // A note-on every 8 blocks and its note-off 4 blocks later on the same pitch: at block 8
        // the note is 56, and at block 12, 48 + (12 - 4) % 24 is 56 again.
        if (notes && b % 8 == 0) block.inEvents.Events().push_back(vst3host::NoteOn(17, 48 + b % 24, 0.9f));
        if (notes && b % 8 == 4) block.inEvents.Events().push_back(vst3host::NoteOff(3, 48 + (b - 4) % 24));
        EXPECT_EQ(block.Process(w.in, kFxBlock), kResultOk);
        // Parameters are cleared after the first block, so the slot is set only once.
        block.inParams.Clear();
        block.inEvents.Clear();
        EXPECT_TRUE(block.outEvents.Events().empty()); // no MIDI out of the effect
        for (int i = 0; i < kFxBlock; ++i) {
            run.left.push_back(block.Out(0, i));
            run.right.push_back(block.Out(1, i));
        }
    }
    run.gain = w.Plugin().OutputGainTarget();
    w.in.Stop();
    return run;
}

// Largest |out - in x gain| over the second half, relative to the amplitude.
double Deviation(const EffectRun& run, const std::vector<double>& out) {
    // Starting halfway leaves out the high-pass's settling and the first blocks after the slot is
    // set.
    double worst = 0.0;
    for (std::size_t i = out.size() / 2; i < out.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - run.gain * run.input[i]));
    // Divided by the expected peak: a worst error of 0.0125 at gain 1 gives 0.025, the limit used
    // for an unchanged input.
    return worst / (run.gain * kFxAmplitude);
}

TEST(Vst3Effect, TheInputThroughTheHostsBuses) {
    enum class Result { kInputTimesGain, kChanged, kExactSilence };
    const struct Case {
        const char* name;
        bool mono;
        FxType slot;
        bool notes;
        bool silent;
        Result result;
    } cases[] = {
        {"every slot Off", false, FxType::kOff, false, false, Result::kInputTimesGain},
        {"a mono input on both sides", true, FxType::kOff, false, false, Result::kInputTimesGain},
        {"notes with silent input", false, FxType::kOff, true, true, Result::kExactSilence},
        {"an arpeggiator given notes and silence", false, FxType::kArpeggiator, true, true, Result::kExactSilence},
        {"an arpeggiator passes the input", false, FxType::kArpeggiator, true, false, Result::kInputTimesGain},
        {"a chorus changes the signal", false, FxType::kSynthChorus, false, false, Result::kChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectRun run = RunEffect(c.mono, c.slot, c.notes, c.silent);
        // A positive gain is needed both for the comparison and because Deviation divides by it.
        ASSERT_GT(run.gain, 0.0);
        switch (c.result) {
        case Result::kInputTimesGain:
            // An 18 Hz high-pass shifts a 1 kHz sine by about one degree: within 2.5 %.
            EXPECT_LT(Deviation(run, run.left), 0.025);
            EXPECT_LT(Deviation(run, run.right), 0.025);
            // Left and right must match sample for sample, so a mono input must reach both sides
            // alike.
            EXPECT_EQ(run.left, run.right);
            break;
        case Result::kChanged:
            EXPECT_GT(Deviation(run, run.left), 0.1);
            break;
        case Result::kExactSilence:
            // With silent input the output must be exactly zero on every sample, so notes bring no
            // sound through the effect.
            EXPECT_EQ(*std::max_element(run.left.begin(), run.left.end()), 0.0);
            EXPECT_EQ(*std::min_element(run.left.begin(), run.left.end()), 0.0);
            EXPECT_EQ(run.left, run.right);
            break;
        }
    }
}

// A VST3 host window at 150 %.
class ScaledWindow : public FakeWindow {
public:
    // Starts at the fixed size in physical pixels; RequestResize records each request and takes it
    // as the new client size.
    kit::WindowSize client{1350, 300};
    std::vector<std::pair<int, int>> requests;
    kit::WindowSize ClientSize() const override { return client; }
    double Scale() const override { return 1.5; }
    void RequestResize(int w, int h) override {
        requests.emplace_back(w, h);
        client = {w, h};
    }
};

TEST(Vst3Effect, APageRequestFor1200By800LeavesTheFixedSizeIn1350By300PhysicalPixels) {
    Wrapper w(EffectClass());
    ScaledWindow window;
    // Set before the editor opens, so the request below does not come from the window already
    // matching.
    window.client = {1500, 400}; // the host offered another size
    w.OnUiThread([&] {
        w.Plugin().OpenEditor(&window);
        // The page asks for 1200 by 800; the request that must reach the window is the fixed size,
        // 1350 by 300, which is 900 by 200 at scale 1.5.
        w.Plugin().HandleWebMessage(test::SamfuiMessage(kUiResizeEditor, test::ResizePayload(1200, 800)));
        ASSERT_FALSE(window.requests.empty());
        EXPECT_EQ(window.requests.back(), std::make_pair(1350, 300));
        w.Plugin().CloseEditor();
    });
}

TEST(Vst3Effect, AnInstrumentsStateRestoresEveryParameter) {
    Wrapper instrument(InstrumentClass());
    instrument.OnUiThread([&] {
        // Every parameter away from its default, on one of its steps.
        for (int i = 0; i < kNumParams; ++i) {
            const IParam* p = instrument.Plugin().GetParam(i);
            // Takes 0.75 or 0.25, whichever side of the middle the current value is not on, and
            // converts it through the parameter's value so it lands on one of its steps.
            const double away = p->ValueFromNormalized(p->GetNormalized() < 0.5 ? 0.75 : 0.25);
            instrument.Plugin().SetParamNormalized(i, p->NormalizedFromValue(away));
        }
    });
    vst3host::MemoryStream saved;
    ASSERT_EQ(instrument.in.component->getState(&saved), kResultOk);
    Wrapper effect(EffectClass());
    vst3host::MemoryStream load(saved.Bytes(), 7); // as a host's stream that reads in pieces
    // The instrument's state must load into the effect, parameter for parameter, across both the
    // plug-in's values and the controller's.
    ASSERT_EQ(effect.in.component->setState(&load), kResultOk);
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_DOUBLE_EQ(effect.Plugin().GetParam(i)->Value(), instrument.Plugin().GetParam(i)->Value()) << i;
        // The host's view of the values follows too.
        const auto id = static_cast<Vst::ParamID>(i);
        EXPECT_DOUBLE_EQ(effect.in.controller->getParamNormalized(id), instrument.in.controller->getParamNormalized(id))
            << i;
    }
}

} // namespace
} // namespace hlv::vst3
