// A bounce repeats: one saved state rendered by two fresh instances, and again by one of them
// after the host deactivated and reactivated it, gives the same samples, whatever the chain
// holds. As in a DAW, the instances are set up in Ardour's order (processing set up before the
// state is restored) and run for different lengths of silence before the song starts, since a
// host processes from activation on for as long as it takes to start the export; the second
// fresh instance also gets the idle tick before every block and the host's re-send of every
// parameter's unchanged value in the middle of the song.
#include "dsp/fx-type.h"
#include "params/param-layout.h"
#include "params/tone-params.h"
#include "tests/formats/vst3/wrapper-fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;
using harness::Wrapper;
using vst3host::Block;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocks = 2 * 48000 / kBlock; // two seconds: the notes and the start of their tails
constexpr int kNotesOffBlock = kBlocks / 2;
constexpr int kResendBlock = kBlocks / 4;
constexpr double kTempo = 120.0;

struct Setting {
    int index;
    double normalized;
};

struct RenderCase {
    std::string name;
    bool effect = false; // Halvora FX fed a tone burst, else the instrument playing a chord
    std::vector<Setting> settings;
};

double Choice(int item, int items) {
    return item / static_cast<double>(items - 1);
}

// Slot `slot` holding `type` with all eight knobs at `knobs`.
std::vector<Setting> SlotOf(int slot, FxType type, double knobs = 0.5) {
    std::vector<Setting> s{{FxSlotTypeIndex(slot), Choice(static_cast<int>(type), kFxTypeCount)}};
    for (int k = 0; k < kFxSlotParamCount; ++k) s.push_back({FxSlotParamIndex(slot, k), knobs});
    return s;
}

std::vector<Setting> Join(std::vector<Setting> a, const std::vector<Setting>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int Upper(ToneParamOffset offset) {
    return ToneParamIndex(kUpperToneBase, offset);
}

std::vector<RenderCase> Cases() {
    std::vector<RenderCase> cases;
    for (int t = 1; t <= kFxLastUsedType; ++t) {
        const auto type = static_cast<FxType>(t);
        const std::string name(kFxTypeNames[static_cast<std::size_t>(t)]);
        cases.push_back({"instrument, slot 1 " + name, false, SlotOf(0, type)});
        cases.push_back({"effect, slot 1 " + name, true, SlotOf(0, type)});
    }
    const auto reverb = SlotOf(0, FxType::kReverb);
    const int oversampling = Index(ParamId::GlobalOversampling);
    cases.push_back({"instrument at 2x", false, Join({{oversampling, Choice(1, 3)}}, reverb)});
    cases.push_back({"instrument at 4x", false, Join({{oversampling, Choice(2, 3)}}, reverb)});
    cases.push_back({"Dual at 4x", false,
                     Join({{oversampling, Choice(2, 3)}, {Index(ParamId::KeyMode), Choice(3, 4)}}, reverb)});
    cases.push_back({"a chain in all five slots", false,
                     Join(Join(Join(SlotOf(0, FxType::kSynthChorus), SlotOf(1, FxType::kDelay)),
                               Join(SlotOf(2, FxType::kPhaser), SlotOf(3, FxType::kPitchChorus))),
                          reverb)});
    // The voices' own random sources: noise on VCO2, and the random LFO on the filter.
    cases.push_back({"noise", false,
                     {{Upper(ToneParamOffset::VCO2Wave), Choice(3, 4)}, {Upper(ToneParamOffset::VCOMix), 1.0}}});
    cases.push_back({"random LFO", false,
                     {{Upper(ToneParamOffset::LFO1Wave), Choice(4, 5)},
                      {Upper(ToneParamOffset::LFO1Rate), 0.8},
                      {Upper(ToneParamOffset::VCFLFOAmount), 0.8}}});
    auto randomArp = SlotOf(0, FxType::kArpeggiator);
    randomArp[1].normalized = Choice(3, 6); // Mode: Random
    cases.push_back({"arpeggiator in Random mode", false, randomArp});
    return cases;
}

// The state a host saved: every setting made through the controller, as a generic editor does.
std::vector<std::uint8_t> SavedState(const RenderCase& c) {
    Wrapper w(c.effect ? EffectClass() : InstrumentClass());
    for (const Setting& s : c.settings)
        EXPECT_EQ(w.in.controller->setParamNormalized(static_cast<Vst::ParamID>(s.index), s.normalized), kResultOk);
    vst3host::MemoryStream saved;
    EXPECT_EQ(w.in.component->getState(&saved), kResultOk);
    return saved.Bytes();
}

// Processing set up, then the state restored, then activation.
void Load(Wrapper& w, const std::vector<std::uint8_t>& state) {
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, kBlock, kRate};
    ASSERT_EQ(w.in.processor->setupProcessing(setup), kResultOk);
    vst3host::MemoryStream stream(state);
    ASSERT_EQ(w.in.component->setState(&stream), kResultOk);
    ASSERT_EQ(w.in.component->setActive(true), kResultOk);
    ASSERT_EQ(w.in.processor->setProcessing(true), kResultOk);
}

void Reactivate(Wrapper& w) {
    ASSERT_EQ(w.in.processor->setProcessing(false), kResultOk);
    ASSERT_EQ(w.in.component->setActive(false), kResultOk);
    ASSERT_EQ(w.in.component->setActive(true), kResultOk);
    ASSERT_EQ(w.in.processor->setProcessing(true), kResultOk);
}

// How one render differs from another in what a host does around it.
struct HostRun {
    int silentBlocks = 0;        // processed with the transport stopped before the song starts
    bool idleEveryBlock = false; // the idle tick before each block
    bool resendValues = false;   // every parameter's current value sent again mid-song
};

// Two seconds from the song's start with the transport rolling at 120 bpm: the instrument holds
// a chord for the first second, the effect hears half a second of a decaying two-tone burst.
std::vector<double> Render(Wrapper& w, bool effect, const HostRun& run) {
    Block block(effect ? 2 : 0, 2, kBlock, Vst::kSample64);
    for (int b = 0; b < run.silentBlocks; ++b) {
        block.context = {};
        block.context.sampleRate = kRate;
        block.context.tempo = kTempo;
        block.context.state = Vst::ProcessContext::kTempoValid;
        block.FillInput([](int, int) { return 0.0; }, kBlock);
        EXPECT_EQ(block.Process(w.in, kBlock), kResultOk);
    }
    std::vector<double> out;
    out.reserve(2 * kBlocks * kBlock);
    for (int b = 0; b < kBlocks; ++b) {
        const long start = static_cast<long>(b) * kBlock;
        block.context = {};
        block.context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid |
                              Vst::ProcessContext::kProjectTimeMusicValid;
        block.context.sampleRate = kRate;
        block.context.tempo = kTempo;
        block.context.projectTimeSamples = start;
        block.context.projectTimeMusic = static_cast<double>(start) * kTempo / 60.0 / kRate;
        if (effect) {
            block.FillInput(
                [start](int, int i) {
                    const double t = static_cast<double>(start + i) / kRate;
                    if (t >= 0.5) return 0.0;
                    const double tone = std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                                        0.5 * std::sin(2.0 * std::numbers::pi * 1330.0 * t);
                    return 0.4 * tone * std::exp(-4.0 * t);
                },
                kBlock);
        } else if (b == 0) {
            for (int key : {48, 52, 55}) block.inEvents.Events().push_back(vst3host::NoteOn(17, key, 0.8f));
        } else if (b == kNotesOffBlock) {
            for (int key : {48, 52, 55}) block.inEvents.Events().push_back(vst3host::NoteOff(5, key));
        }
        if (run.resendValues && b == kResendBlock) {
            for (int i = 0; i < kNumParams; ++i) {
                const auto id = static_cast<Vst::ParamID>(i);
                block.inParams.Add(id, 0, w.in.controller->getParamNormalized(id));
            }
        }
        if (run.idleEveryBlock) w.OnUiThread([&] { w.Plugin().OnTimer(); });
        EXPECT_EQ(block.Process(w.in, kBlock), kResultOk);
        block.inEvents.Clear();
        block.inParams.Clear();
        block.outEvents.Clear();
        block.outParams.Clear();
        for (int i = 0; i < kBlock; ++i) {
            out.push_back(block.Out(0, i));
            out.push_back(block.Out(1, i));
        }
    }
    return out;
}

// Empty when equal; else where the two first differ and by how much at most.
std::string Difference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a == b) return {};
    if (a.size() != b.size()) return "lengths differ";
    std::size_t first = a.size();
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        first = std::min(first, i);
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    std::ostringstream text;
    text << "first difference at frame " << first / 2 << ", largest " << 20.0 * std::log10(worst) << " dBFS";
    return text.str();
}

double Peak(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(Vst3RenderRepeat, OneStateRendersTheSameSamplesFreshAndAfterReactivation) {
    for (const RenderCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> state = SavedState(c);
        const ClassSpec& spec = c.effect ? EffectClass() : InstrumentClass();

        Wrapper first(spec);
        Load(first, state);
        const std::vector<double> a = Render(first, c.effect, {0, false, false});
        ASSERT_GT(Peak(a), 1e-3); // something to compare

        Wrapper second(spec);
        Load(second, state);
        EXPECT_EQ(Difference(a, Render(second, c.effect, {29, true, true})), "") << "a second fresh instance";

        Reactivate(first);
        EXPECT_EQ(Difference(a, Render(first, c.effect, {3, false, false})), "") << "after deactivate and reactivate";
    }
}

} // namespace
} // namespace hlv::vst3
