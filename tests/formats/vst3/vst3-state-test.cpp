// Host state into both faces of the wrapper, the way hosts hand it over: the component's part to
// the processor's setState and to the controller's setComponentState, then the controller's own
// part. A refused part changes nothing, the controller's part never changes the sound, and the
// values a host reads equal the ones that sound: the instance renders sample for sample like a
// fresh one given the state that should have loaded. Also cuts at every byte, and streams that
// report more bytes than they give.
#include "formats/vst3/vst3-plugin.h"
#include "tests/formats/vst3/wrapper-fixture.h"

#include "dsp/fx-type.h"
#include "editor/web-protocol.h"
#include "params/param-layout.h"
#include "params/tone-params.h"
#include "tools/vst3-host/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;
using harness::Wrapper;
using vst3host::Block;

constexpr std::size_t kValueBytes = 362 * 8;
using StateBytes = std::vector<std::uint8_t>;

struct SoundSetting {
    int index;
    double normalized;
};

// Two sounds that differ in what both variants play (master, an effect slot) and in what only
// the instrument plays, including parameters the state JSON carries (VCO range).
const std::vector<SoundSetting> kSoundBefore = {
    {Index(ParamId::MasterVolume), 0.6},
    {FxSlotTypeIndex(1), static_cast<int>(FxType::kDelay) / double(kFxTypeCount - 1)},
    {ToneParamIndex(kUpperToneBase, ToneParamOffset::VCFCutoff), 0.4},
};
const std::vector<SoundSetting> kSoundSaved = {
    {Index(ParamId::MasterVolume), 0.8},
    {Index(ParamId::MasterTune), 0.9},
    {FxSlotTypeIndex(0), static_cast<int>(FxType::kSynthChorus) / double(kFxTypeCount - 1)},
    {FxSlotParamIndex(0, 3), 1.0},
    {ToneParamIndex(kUpperToneBase, ToneParamOffset::VCFCutoff), 0.7},
    {189, 1.0}, // Upper VCO1 range knob
    {192, 0.9}, // Upper VCO2 range, semitones
};

void SetSound(Wrapper& w, const std::vector<SoundSetting>& sound) {
    w.OnUiThread([&] {
        for (const SoundSetting& s : sound)
            w.Plugin().SetParamNormalized(s.index, s.normalized);
        // A bank state and a learned controller, so the trailing parts are not empty.
        const std::string bank = R"({"patch":{"name":"Saved","path":"Saved.hvp"}})";
        w.Plugin().OnMessage(kUiBankState, 0, static_cast<int>(bank.size()), bank.data());
        w.Plugin().GetParam(kCcMapBase + 189)->Set(21.0);
    });
}

StateBytes SavedState(Wrapper& w) {
    vst3host::MemoryStream saved;
    EXPECT_EQ(w.in.component->getState(&saved), kResultOk);
    return saved.Bytes();
}

// Where each trailing part of a saved state ends (after its values).
std::vector<std::size_t> PartEnds(const StateBytes& state) {
    kit::ByteChunk chunk;
    chunk.Assign(state.data(), state.size());
    std::vector<std::size_t> ends{kValueBytes};
    int pos = static_cast<int>(kValueBytes);
    std::string text;
    while (static_cast<std::size_t>(pos) < state.size() && (pos = chunk.ReadString(text, pos)) > 0)
        ends.push_back(static_cast<std::size_t>(pos));
    return ends;
}

// A stream that hands over a piece at a time and says it read more: as much as it was asked
// for, or a whole 4 KB beyond that.
class ClaimingStream : public vst3host::MemoryStream {
  public:
    ClaimingStream(StateBytes bytes, int piece, int beyondAsked)
        : MemoryStream(std::move(bytes), piece), mBeyond(beyondAsked) {}
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        const tresult result = MemoryStream::read(buffer, numBytes, numBytesRead);
        if (numBytesRead != nullptr && *numBytesRead > 0) *numBytesRead = numBytes + mBeyond;
        return result;
    }

  private:
    int mBeyond;
};

enum class Part { kValid, kOlder, kEmpty, kTruncated, kCut, kRandom, kFillClaiming, kOverReporting };
const char* const kPartNames[] = {"valid",
                                  "values only (older)",
                                  "empty",
                                  "truncated in its values",
                                  "cut in a trailing part",
                                  "random",
                                  "through a fill-claiming stream",
                                  "through an over-reporting stream"};
constexpr Part kParts[] = {Part::kValid, Part::kOlder,  Part::kEmpty,        Part::kTruncated,
                           Part::kCut,   Part::kRandom, Part::kFillClaiming, Part::kOverReporting};

// A part's bytes, made from a saved state with `rng` choosing where it is cut.
StateBytes PartBytes(Part part, const StateBytes& saved, std::mt19937& rng) {
    switch (part) {
    case Part::kOlder:
        return StateBytes(saved.begin(), saved.begin() + kValueBytes);
    case Part::kEmpty:
        return {};
    case Part::kTruncated:
        return StateBytes(saved.begin(), saved.begin() + static_cast<long>(1 + rng() % (kValueBytes - 1)));
    case Part::kCut: {
        const std::vector<std::size_t> ends = PartEnds(saved);
        std::size_t at = 0;
        do {
            at = kValueBytes + 1 + rng() % (saved.size() - kValueBytes - 1);
        } while (std::find(ends.begin(), ends.end(), at) != ends.end());
        return StateBytes(saved.begin(), saved.begin() + static_cast<long>(at));
    }
    case Part::kRandom: {
        StateBytes random(saved.size());
        for (auto& b : random)
            b = static_cast<std::uint8_t>(rng());
        return random;
    }
    default:
        return saved;
    }
}

std::unique_ptr<vst3host::MemoryStream> StreamOf(Part part, StateBytes bytes) {
    if (part == Part::kFillClaiming) return std::make_unique<ClaimingStream>(std::move(bytes), 500, 0);
    if (part == Part::kOverReporting)
        return std::make_unique<ClaimingStream>(std::move(bytes), 1 << 20, 4096);
    return std::make_unique<vst3host::MemoryStream>(std::move(bytes), 997);
}

bool ProcessorTakes(Part part) {
    return part == Part::kValid || part == Part::kOlder;
}

// The values a host reads back, normalized, for every parameter of the model.
std::vector<double> HostView(Wrapper& w) {
    std::vector<double> values;
    for (int i = 0; i < kNumParams; ++i)
        values.push_back(w.in.controller->getParamNormalized(static_cast<Vst::ParamID>(i)));
    return values;
}

// A quarter second: a held chord for the instrument, a 1 kHz sine through the effect.
std::vector<double> Render(Wrapper& w, bool effect) {
    constexpr int kRenderBlock = 256;
    w.in.inputChannels = effect ? 2 : 0;
    EXPECT_TRUE(w.in.Start(48000, kRenderBlock));
    Block block(w.in.inputChannels, 2, kRenderBlock, Vst::kSample32);
    std::vector<double> out;
    for (int b = 0; b < 48; ++b) {
        if (effect) {
            block.FillInput(
                [&](int, int i) {
                    return 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * (b * kRenderBlock + i) / 48000.0);
                },
                kRenderBlock);
        } else if (b == 0) {
            for (const int key : {48, 60, 64})
                block.inEvents.Events().push_back(vst3host::NoteOn(0, key, 0.8f));
        }
        EXPECT_EQ(block.Process(w.in, kRenderBlock), kResultOk);
        block.inEvents.Clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kRenderBlock; ++i)
                out.push_back(block.Out(c, i));
    }
    w.in.Stop();
    return out;
}

double Rms(const std::vector<double>& v) {
    double sum = 0.0;
    for (const double x : v)
        sum += x * x;
    return std::sqrt(sum / static_cast<double>(v.size()));
}

TEST(Vst3State, EveryCombinationOfPartsLoadsWholeOrNotAtAllAndTheHostReadsWhatSounds) {
    for (const ClassSpec* spec : {&InstrumentClass(), &EffectClass()}) {
        const bool effect = spec == &EffectClass();
        Wrapper source(*spec);
        SetSound(source, kSoundSaved);
        const StateBytes saved = SavedState(source);
        std::mt19937 rng(55);
        for (const Part processorPart : kParts) {
            for (const Part controllerPart : kParts) {
                SCOPED_TRACE(std::string(spec->name) + ": processor part " +
                             kPartNames[static_cast<int>(processorPart)] + ", controller part " +
                             kPartNames[static_cast<int>(controllerPart)]);
                Wrapper w(*spec);
                SetSound(w, kSoundBefore);
                const StateBytes before = SavedState(w);
                const StateBytes processorBytes = PartBytes(processorPart, saved, rng);
                const StateBytes controllerBytes = PartBytes(controllerPart, saved, rng);
                const bool takes = ProcessorTakes(processorPart);
                const tresult expected = takes ? kResultOk : kResultFalse;

                // The host's order: the component, the controller's copy of it, the values it
                // shows (read here by JUCE-based hosts), then the controller's own part.
                ASSERT_EQ(w.in.component->setState(StreamOf(processorPart, processorBytes).get()), expected);
                ASSERT_EQ(w.in.controller->setComponentState(StreamOf(processorPart, processorBytes).get()),
                          expected);
                const std::vector<double> shown = HostView(w);
                const tresult controllerResult =
                    w.in.controller->setState(StreamOf(controllerPart, controllerBytes).get());
                ASSERT_EQ(controllerResult, ProcessorTakes(controllerPart) || controllerPart == Part::kEmpty
                                                ? kResultOk
                                                : kResultFalse);

                // What should have loaded, into a fresh instance.
                Wrapper fresh(*spec);
                vst3host::MemoryStream load(takes ? processorBytes : before);
                ASSERT_EQ(fresh.in.component->setState(&load), kResultOk);
                ASSERT_EQ(SavedState(w), SavedState(fresh));
                if (!takes) ASSERT_EQ(SavedState(w), before) << "a refused state changed something";
                const std::vector<double> reference = HostView(fresh);
                ASSERT_EQ(shown, reference);
                ASSERT_EQ(HostView(w), reference);
                const std::vector<double> expectedSound = Render(fresh, effect);
                ASSERT_GT(Rms(expectedSound), 1e-3);
                ASSERT_EQ(Render(w, effect), expectedSound);
            }
        }
    }
}

// A state cut inside any of its parts is refused whole; one that ends where a part would start,
// as older states do, loads with defaults for what it lacks.
TEST(Vst3State, AStateCutAtEveryByteLoadsOnlyWhereAnOlderStateEnds) {
    Wrapper source(InstrumentClass());
    SetSound(source, kSoundSaved);
    const StateBytes full = SavedState(source);
    const std::vector<std::size_t> ends = PartEnds(full);
    ASSERT_EQ(ends.size(), 5u); // the values and the four trailing parts
    ASSERT_EQ(ends.back(), full.size());
    Wrapper w(InstrumentClass());
    SetSound(w, kSoundBefore);
    const StateBytes before = SavedState(w);
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE("cut at " + std::to_string(size));
        vst3host::MemoryStream cut(StateBytes(full.begin(), full.begin() + static_cast<long>(size)), 997);
        const tresult result = w.in.component->setState(&cut);
        if (std::find(ends.begin(), ends.end(), size) == ends.end()) {
            ASSERT_EQ(result, kResultFalse);
            ASSERT_EQ(SavedState(w), before) << "a refused state left a change behind";
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        for (int i = 0; i < 181; ++i)
            ASSERT_EQ(w.Plugin().GetParam(i)->Value(), source.Plugin().GetParam(i)->Value()) << i;
        // The VCO range lives in the state JSON, the last part: only a whole state carries it.
        ASSERT_EQ(w.Plugin().GetParam(189)->Value() == source.Plugin().GetParam(189)->Value(),
                  size == full.size());
        vst3host::MemoryStream restore(before);
        ASSERT_EQ(w.in.component->setState(&restore), kResultOk);
    }
}

// StateBytes a stream reports but never gave would be read as state (old buffer contents): such a
// stream is refused, through either face, and nothing changes.
TEST(Vst3State, AStreamThatReportsMoreBytesThanItGaveIsRefusedAndChangesNothing) {
    Wrapper source(InstrumentClass());
    SetSound(source, kSoundSaved);
    const StateBytes full = SavedState(source);
    ASSERT_LT(full.size(), 16384u) << "one read asks for the whole state";
    Wrapper w(InstrumentClass());
    const StateBytes before = SavedState(w);
    for (const Part lying : {Part::kFillClaiming, Part::kOverReporting}) {
        SCOPED_TRACE(kPartNames[static_cast<int>(lying)]);
        EXPECT_EQ(w.in.component->setState(StreamOf(lying, full).get()), kResultFalse);
        EXPECT_EQ(w.in.controller->setComponentState(StreamOf(lying, full).get()), kResultFalse);
        EXPECT_EQ(w.in.controller->setState(StreamOf(lying, full).get()), kResultFalse);
        EXPECT_EQ(SavedState(w), before);
    }
    // The same bytes from an honest stream load, in pieces of any size.
    for (const int piece : {1, 7, 4096, 1 << 20}) {
        vst3host::MemoryStream honest(full, piece);
        EXPECT_EQ(w.in.component->setState(&honest), kResultOk) << piece;
        EXPECT_EQ(SavedState(w), full) << piece;
    }
}

} // namespace
} // namespace hlv::vst3
