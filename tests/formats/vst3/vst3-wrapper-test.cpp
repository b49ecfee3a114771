// The VST3 wrapper in-process: SysEx to the host's output list, page edits as gestures, the
// host's name, the idle thread's changes, MIDI controllers carried as hidden parameters.
#include "formats/vst3/vst3-plugin.h"

#include "core/base64.h"
#include "editor/web-protocol.h"
#include "midi/mks80-codec.h"
#include "platform/file-dialogs-scripted.h"
#include "platform/webview-recorder.h"
#include "tests/support/log-capture.h"
#include "tools/vst3-host/module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;
using vst3host::Block;
using vst3host::Instance;

// One in-process instance, driven through its VST3 interfaces as a host would.
struct Wrapper {
    explicit Wrapper(const ClassSpec& spec, const char* hostName = "Test Host") {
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
    Instance in;
    Vst3Plugin* object = nullptr;
};

std::vector<std::uint8_t> Frame(std::size_t size) {
    std::vector<std::uint8_t> f(size, 0x11);
    f.front() = 0xF0;
    f.back() = 0xF7;
    return f;
}

std::vector<std::vector<std::uint8_t>> SysExOut(Block& block) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& e : block.outEvents.Events()) {
        if (e.type == Vst::Event::kDataEvent && e.data.type == Vst::DataEvent::kMidiSysEx)
            frames.emplace_back(e.data.bytes, e.data.bytes + e.data.size);
    }
    return frames;
}

bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(Vst3Wrapper, APatchSendsFiveFramesReachOneOutputListInOrder) {
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    const auto getter = [](int, const void*) { return 0.5; };
    std::vector<std::vector<std::uint8_t>> sent;
    std::uint8_t buffer[300];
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
    block.outEvents.Clear();
    block.Process(w.in, 256);
    EXPECT_TRUE(SysExOut(block).empty());
}

TEST(Vst3Wrapper, A600ByteFrameIsLoggedAndNotSentA511ByteFrameIs) {
    test::LogCapture log;
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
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
    Block block(2, 2, 256, Vst::kSample32);
    block.Process(w.in, 256);
    EXPECT_TRUE(block.outEvents.Events().empty());
}

TEST(Vst3Wrapper, PageEditsReachTheHostAsBeginPerformEnd) {
    Wrapper w(InstrumentClass());
    w.OnUiThread([&] {
        w.Plugin().HandleWebMessage(R"({"msg":"BPCFUI","paramIdx":5})");
        w.Plugin().HandleWebMessage(R"({"msg":"SPVFUI","paramIdx":5,"value":0.25})");
        w.Plugin().HandleWebMessage(R"({"msg":"SPVFUI","paramIdx":5,"value":0.75})");
        w.Plugin().HandleWebMessage(R"({"msg":"EPCFUI","paramIdx":5})");
    });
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
    w.OnUiThread([&] { w.Plugin().SetParamFromUi(7, 1.0); });
    edits = w.in.handler.Edits();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(std::string() + edits[0].kind + edits[1].kind + edits[2].kind, "bpe");
}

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
    for (const auto& [host, mode] : {std::pair{"Bitwig Studio", "chain"}, {"REAPER", "send"}}) {
        Wrapper w(InstrumentClass(), host);
        FakeWindow window;
        w.OnUiThread([&] {
            EXPECT_EQ(w.Plugin().HostName(), host);
            w.Plugin().OpenEditor(&window);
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
    ASSERT_EQ(w.in.mapping->getMidiControllerAssignment(0, 0, 31, cc31), kResultTrue);
    Block block(0, 2, 256, Vst::kSample32);
    block.inParams.Add(cc31, 10, 12.0 / 127.0); // CC 31: the bend range, replayed by the idle tick
    block.Process(w.in, 256);
    block.inParams.Clear();
    const auto bendRange = static_cast<Vst::ParamID>(Index(ParamId::BendRange));
    double value = -1.0;
    EXPECT_TRUE(WaitFor([&] {
        block.outParams.Clear();
        block.Process(w.in, 256);
        return block.outParams.Last(bendRange, value);
    }));
    EXPECT_NEAR(value, w.in.controller->getParamNormalized(bendRange), 1e-12);
    for (const auto& e : w.in.handler.Edits()) EXPECT_NE(e.id, bendRange); // never from a foreign thread
}

TEST(Vst3Wrapper, HiddenControllerParametersArriveAsMidi) {
    Wrapper w(InstrumentClass());
    ASSERT_TRUE(w.in.Start(48000, 256));
    Vst::ParamID volume = 0, bend = 0;
    ASSERT_EQ(w.in.mapping->getMidiControllerAssignment(0, 3, 7, volume), kResultTrue);
    ASSERT_EQ(w.in.mapping->getMidiControllerAssignment(0, 3, Vst::kPitchBend, bend), kResultTrue);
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
    block.inParams.Add(volume, 0, 64.0 / 127.0);
    block.inParams.Add(bend, 0, 0.5); // no change: no message
    block.inParams.Add(bend, 100, 1.0);
    block.Process(w.in, 256);
    EXPECT_NEAR(w.Plugin().PerfVolumeCc(), 64.0 / 127.0, 1e-9);
    EXPECT_NEAR(w.Plugin().PitchBend(), 8191.0 / 8192.0, 1e-9);
    // The controllers also pass through to the MIDI output, as every input message does.
    int thru = 0;
    for (const auto& e : block.outEvents.Events()) thru += e.type == Vst::Event::kLegacyMIDICCOutEvent;
    EXPECT_EQ(thru, 2);
}

} // namespace
} // namespace hlv::vst3
