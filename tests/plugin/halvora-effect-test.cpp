// The effect variant through the headless host: its stereo (or mono) input runs through the
// chain and the output stage, notes add nothing, the editor stays 900 x 200 and an
// instrument's state applies in full.
#include "tests/plugin/render-test-support.h"

#include "editor/web-protocol.h"
#include "platform/webview-recorder.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace hlv::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kAmplitude = 0.5;

// An effect instance fed a 1 kHz sine (on one or two input channels).
class EffectFixture : public RenderFixture {
public:
    explicit EffectFixture(kit::KitApi api, int inputs = 2) : RenderFixture(PluginVariant::kEffect, api), mInputs(inputs) {
        Host().Prepare(kRate, kBlock, inputs, 2);
    }

    // Renders `frames` of the sine (silence when `silent`) with these events; both outputs
    // and the input that was fed are kept.
    void Run(int frames, std::vector<kit::MidiMsg> midi = {}, bool silent = false) {
        left.clear();
        right.clear();
        input.clear();
        std::stable_sort(midi.begin(), midi.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
        std::size_t next = 0;
        for (int start = 0; start < frames; start += kBlock) {
            std::vector<kit::MidiMsg> block;
            while (next < midi.size() && midi[next].offset < start + kBlock) {
                kit::MidiMsg m = midi[next++];
                m.offset -= start;
                block.push_back(m);
            }
            for (int i = 0; i < kBlock; ++i) {
                const double t = static_cast<double>(mPhase++) / kRate;
                const double x = silent ? 0.0 : kAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
                for (int c = 0; c < mInputs; ++c) Host().Input(c)[static_cast<std::size_t>(i)] = x;
                input.push_back(x);
            }
            Host().Process(kBlock, block);
            left.insert(left.end(), Host().Output(0).begin(), Host().Output(0).end());
            right.insert(right.end(), Host().Output(1).begin(), Host().Output(1).end());
        }
    }
    void SetSlotType(int slot, FxType type) { SetChoice(FxSlotTypeIndex(slot), static_cast<int>(type), kFxTypeCount); }

    std::vector<double> left, right, input;

private:
    int mInputs;
    long mPhase = 0;
};

// Every case runs in each plug-in form: standalone, VST3 and AAX.
class HalvoraEffect : public ::testing::TestWithParam<kit::KitApi> {};

// Largest |out - in x gain| over the second half of the run, relative to the amplitude.
double DeviationFromInput(const EffectFixture& fx, const std::vector<double>& out, double gain) {
    double worst = 0.0;
    for (std::size_t i = out.size() / 2; i < out.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - gain * fx.input[i]));
    return worst / (gain * kAmplitude);
}

TEST_P(HalvoraEffect, EverySlotOffGivesTheInputTimesTheGainOnceTheDcBlockerHasSettled) {
    EffectFixture fx(GetParam());
    fx.Run(static_cast<int>(kRate)); // one second: smoothing and the DC blocker settle
    const double gain = fx.Plugin().OutputGainTarget();
    ASSERT_GT(gain, 0.0);
    // An 18 Hz high-pass shifts a 1 kHz sine by about one degree: within 2.5 % sample by sample.
    EXPECT_LT(DeviationFromInput(fx, fx.left, gain), 0.025);
    EXPECT_LT(DeviationFromInput(fx, fx.right, gain), 0.025);
    const std::size_t half = fx.left.size() / 2;
    EXPECT_NEAR(Rms(fx.left, half) / Rms(fx.input, half), gain, gain * 0.002);
    EXPECT_GT(fx.Plugin().MeterLevel(0), 0.0f);
}

TEST_P(HalvoraEffect, AMonoInputFeedsBothSidesOfTheChain) {
    EffectFixture fx(GetParam(), 1);
    fx.SetSlotType(0, FxType::kSynthChorus); // a stereo effect: both sides must still be fed
    fx.Plugin().SetParamNormalized(FxSlotParamIndex(0, 3), 1.0); // Amount
    fx.Run(static_cast<int>(kRate / 2));
    const double gain = fx.Plugin().OutputGainTarget();
    EXPECT_GT(Rms(fx.right, fx.right.size() / 2), 0.3 * gain * kAmplitude);
    EffectFixture off(GetParam(), 1);
    off.Run(static_cast<int>(kRate / 2));
    EXPECT_EQ(off.left, off.right);
    EXPECT_LT(DeviationFromInput(off, off.right, gain), 0.025);
}

TEST_P(HalvoraEffect, NotesWithSilentInputGiveExactSilenceAndAddNothingToASignal) {
    const std::vector<kit::MidiMsg> notes = {NoteOn(60, 0), NoteOn(64, 100), NoteOn(67, 3000), NoteOff(60, 9000)};
    for (const FxType type : {FxType::kOff, FxType::kArpeggiator, FxType::kReverb}) {
        SCOPED_TRACE(static_cast<int>(type));
        EffectFixture silent(GetParam());
        silent.SetSlotType(0, type);
        silent.Run(kBlock * 64, notes, true);
        for (std::size_t i = 0; i < silent.left.size(); ++i) {
            ASSERT_EQ(silent.left[i], 0.0) << i;
            ASSERT_EQ(silent.right[i], 0.0) << i;
        }
        // With the sine playing, the same notes change no sample.
        EffectFixture quiet(GetParam()), played(GetParam());
        quiet.SetSlotType(0, type);
        played.SetSlotType(0, type);
        quiet.Run(kBlock * 64);
        played.Run(kBlock * 64, notes);
        EXPECT_EQ(quiet.left, played.left);
        EXPECT_EQ(quiet.right, played.right);
    }
}

TEST_P(HalvoraEffect, AChorusChangesTheSignalAndAnArpeggiatorPassesIt) {
    EffectFixture chorus(GetParam()), arp(GetParam());
    chorus.SetSlotType(2, FxType::kSynthChorus);
    chorus.Plugin().SetParamNormalized(FxSlotParamIndex(2, 3), 1.0); // Amount
    arp.SetSlotType(2, FxType::kArpeggiator);
    chorus.Run(static_cast<int>(kRate / 2));
    arp.Run(static_cast<int>(kRate / 2));
    const double gain = arp.Plugin().OutputGainTarget();
    EXPECT_GT(DeviationFromInput(chorus, chorus.left, gain), 0.1);
    EXPECT_LT(DeviationFromInput(arp, arp.left, gain), 0.025);
    EXPECT_LT(DeviationFromInput(arp, arp.right, gain), 0.025);
}

TEST_P(HalvoraEffect, TheRenderAllocatesNothing) {
    EffectFixture fx(GetParam());
    fx.SetSlotType(0, FxType::kReverb);
    fx.Run(kBlock * 4);
    // The host's block loop without the fixture's own bookkeeping.
    for (int c = 0; c < 2; ++c) std::fill(fx.Host().Input(c).begin(), fx.Host().Input(c).end(), 0.25);
    AllocationScope scope;
    for (int b = 0; b < 8; ++b) fx.Host().Process(kBlock, {});
    EXPECT_EQ(scope.Count(), 0u);
}

TEST_P(HalvoraEffect, APageResizeRequestLeavesTheEditorAt900By200) {
    EffectFixture fx(GetParam());
    int w = 1200, h = 800;
    EXPECT_FALSE(fx.Plugin().ConstrainEditorSize(w, h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(900, 200));
    EXPECT_TRUE(fx.Plugin().ConstrainEditorSize(w, h));
    fx.Host().ClearReports();
    ASSERT_TRUE(fx.Tagged(kUiResizeEditor, ResizePayload(1200, 800)));
    const kit::WindowSize size = fx.Plugin().EditorSize();
    EXPECT_EQ(std::make_pair(size.width, size.height), std::make_pair(900, 200));
}

TEST_P(HalvoraEffect, AnInstrumentsStateChunkRestoresEveryParameter) {
    HalvoraFixture instrument(PluginVariant::kInstrument, GetParam());
    // Every parameter away from its default, to a value its steps can hold.
    for (int i = 0; i < kNumParams; ++i) {
        IParam* p = instrument.Plugin().GetParam(i);
        const double away = p->GetNormalized() < 0.5 ? 0.75 : 0.25;
        instrument.Plugin().SetParamNormalized(i, away);
    }
    const kit::ByteChunk chunk = instrument.Host().SaveState();
    EffectFixture fx(GetParam());
    ASSERT_GT(fx.Host().LoadState(chunk), 0);
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_DOUBLE_EQ(fx.Plugin().GetParam(i)->Value(), instrument.Plugin().GetParam(i)->Value()) << i;
    }
}

// A VST3 host window at a display scale.
class ScaledWindow : public kit::HostWindow {
public:
    double scale = 1.5;
    kit::WindowSize client{1350, 300};
    std::vector<std::pair<int, int>> requests;
    platform::RecordingWebView view;
    kit::WindowSize ClientSize() const override { return client; }
    double Scale() const override { return scale; }
    void RequestResize(int w, int h) override {
        requests.emplace_back(w, h);
        client = {w, h};
    }
    void SetWebViewBounds(int, int) override {}
    platform::WebViewBackend* WebView() override { return &view; }
    const void* NativeHandle() const override { return this; }
};

TEST(HalvoraEffectVst3, At150PercentTheEditorIs1350By300PhysicalPixels) {
    ScaledWindow window; // outlives the instance that draws in it
    EffectFixture fx(kit::KitApi::kVst3);
    fx.Plugin().OpenEditor(&window);
    fx.Plugin().PollHostWindow();
    int w = 1200, h = 800;
    fx.Plugin().ConstrainEditorSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1350, 300));
    // A host that offered another size is asked for the fixed one when the page asks.
    window.client = {1500, 400};
    ASSERT_TRUE(fx.Tagged(kUiResizeEditor, ResizePayload(1200, 800)));
    ASSERT_FALSE(window.requests.empty());
    EXPECT_EQ(window.requests.back(), std::make_pair(1350, 300));
    fx.Plugin().CloseEditor();
}

INSTANTIATE_TEST_SUITE_P(Forms, HalvoraEffect,
                         ::testing::Values(kit::KitApi::kApp, kit::KitApi::kVst3, kit::KitApi::kAax),
                         [](const auto& param) { return std::string(kit::KitApiName(param.param)); });

} // namespace
} // namespace hlv::test
