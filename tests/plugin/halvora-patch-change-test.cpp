// A patch loaded while a chord sounds: the output dip fades the old sound out, and the new
// patch's values reach the engines and the chain only in the dip's silence, where the voices
// the load released end. So the level never rises on the way down, and no tail of the old
// notes comes back in the fade-in playing the new patch's settings at its volume.
#include "plugin/halvora.h"
#include "presets/factory-presets.h"
#include "presets/patch-apply.h"
#include "tests/plugin/render-test-support.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {
namespace patch_change { // the render files share one unit of compilation
namespace {

using test::NoteOn;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kDip = 1920;    // the 40 ms dip of a patch load at 48 kHz
constexpr int kFadeOut = 480; // its first quarter
constexpr int kHeld = 7680;   // the chord sounds 160 ms before the load...
constexpr int kSteady = 4800; // ...and its last 100 ms are the steady signal
constexpr double kMostStepRise = 1.5;

// The largest sample-to-sample step of either channel over [from, to).
double LargestStep(const test::RenderFixture& f, std::size_t from, std::size_t to) {
    double step = 0.0;
    for (int c = 0; c < 2; ++c) {
        const std::vector<double>& x = f.Rendered(c);
        for (std::size_t i = from + 1; i < to && i < x.size(); ++i)
            step = std::fmax(step, std::fabs(x[i] - x[i - 1]));
    }
    return step;
}

void Load(Halvora& plugin, std::string_view text) {
    nlohmann::json applied = nlohmann::json::object();
    ApplyPatchDocument(plugin, nlohmann::json::parse(text)["patch"], applied);
}

const FactoryPresetFile* FactoryPatch(std::string_view path) {
    for (const FactoryPresetFile& row : kFactoryPresets)
        if (path == row.path) return &row;
    return nullptr;
}

struct PatchPair {
    const FactoryPresetFile* from;
    const FactoryPresetFile* to;
};

// The pairs that jumped most before the values waited for the silence, then 80 drawn from
// the whole library with a fixed seed.
std::vector<PatchPair> PairsToPlay() {
    std::vector<PatchPair> pairs;
    for (const auto& [a, b] :
         {std::pair{"Woodwinds/Little Consort.hvp", "- Tamsin Okoro/LD Ember Quill.hvp"},
          std::pair{"Lead/Umber Flare.hvp", "- Ansel Brightwater/Bright Beacon.hvp"},
          std::pair{"- Vesna Kallio/Bass/Quiet Boiler.hvp", "- Vesna Kallio/Woodwinds/Brass Reed.hvp"}})
        pairs.push_back({FactoryPatch(a), FactoryPatch(b)});
    std::vector<const FactoryPresetFile*> patches;
    for (const FactoryPresetFile& row : kFactoryPresets)
        if (std::string_view(row.path).ends_with(".hvp")) patches.push_back(&row);
    std::uint64_t state = 0x5EED1234ABCDull; // xorshift: the same draw on every platform
    const auto draw = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return patches[state % patches.size()];
    };
    for (int i = 0; i < 80; ++i) {
        const FactoryPresetFile* from = draw();
        pairs.push_back({from, draw()});
    }
    return pairs;
}

TEST(HalvoraPatchChange, UnderAChordTheDipNeverStepsAboveTheSteadySound) {
    const std::vector<PatchPair> pairs = PairsToPlay();
    test::RenderFixture f;
    int rising = 0;
    double worst = 0.0;
    for (const PatchPair& pair : pairs) {
        ASSERT_NE(pair.from, nullptr);
        ASSERT_NE(pair.to, nullptr);
        SCOPED_TRACE(std::string(pair.from->path) + " -> " + pair.to->path);
        f.Prepare(kRate, kBlock); // nothing of the last pair left
        Load(f.Plugin(), pair.from->text);
        f.Render(kDip + kBlock); // past the first load's own dip
        f.Render(kHeld, {NoteOn(60), NoteOn(64), NoteOn(67)});
        Load(f.Plugin(), pair.to->text);
        f.Host().Render(kDip);
        const double steady = LargestStep(f, kHeld - kSteady, kHeld);
        const double dip = LargestStep(f, kHeld, kHeld + kDip);
        ASSERT_GT(steady, 0.0) << "the chord is silent";
        EXPECT_LE(dip, kMostStepRise * steady) << "steady step " << steady << ", in the dip " << dip;
        rising += dip > steady ? 1 : 0;
        worst = std::fmax(worst, dip / steady);
    }
    std::printf("%zu pairs: largest step in the dip at most %.2f x the steady one; %d above 1 x\n",
                pairs.size(), worst, rising);
}

// The mechanism on one chord: through the fade-out nothing of the new patch is heard (its
// volume still waits, the released voices still sound); at the first silent sample both
// happen at once, on the audio thread without allocating, and the fade-in brings back silence.
TEST(HalvoraPatchChange, TheNewValuesAndTheEndOfTheReleasedVoicesWaitForTheSilence) {
    test::RenderFixture f;
    f.Prepare(kRate, kFadeOut);
    f.Render(kDip + kFadeOut);
    f.Render(kHeld, {NoteOn(60), NoteOn(64), NoteOn(67)});
    const double steady = LargestStep(f, kHeld - kSteady, kHeld);
    const double gainBefore = f.Plugin().OutputGainTarget();
    ASSERT_EQ(f.Plugin().UpperTone().ActiveVoices(), 3);

    nlohmann::json patch = nlohmann::json::parse(kEmbeddedInitPatch)["patch"];
    patch["params"]["patch.volume"] = 1.0;          // +12 dB
    patch["params"]["patch.fx1.type"] = 1.0 / 15.0; // an effect in slot 1
    patch["toneA"]["params"]["env2.release"] = 1.0; // a release of many seconds
    nlohmann::json applied = nlohmann::json::object();
    ApplyPatchDocument(f.Plugin(), patch, applied);
    EXPECT_EQ(f.Plugin().GetParam(Index(ParamId::PatchVolume))->Value(), 12.0)
        << "the parameter is set at once";

    test::AllocationScope alloc;
    f.Host().Process(kFadeOut);
    const double gainInFadeOut = f.Plugin().OutputGainTarget();
    const int voicesInFadeOut = f.Plugin().UpperTone().ActiveVoices();
    f.Host().Process(1);
    const double gainInSilence = f.Plugin().OutputGainTarget();
    const int voicesInSilence = f.Plugin().UpperTone().ActiveVoices();
    double stepAfter = 0.0; // the fade-in and what follows it
    for (int block = 0; block < 6; ++block) {
        f.Host().Process(kFadeOut);
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 1; i < kFadeOut; ++i)
                stepAfter =
                    std::fmax(stepAfter, std::fabs(f.Host().Output(c)[i] - f.Host().Output(c)[i - 1]));
    }
    const std::size_t allocations = alloc.Count();

    EXPECT_EQ(gainInFadeOut, gainBefore);
    EXPECT_EQ(voicesInFadeOut, 3) << "released, fading out as they sounded";
    const double dB = f.Plugin().GetParam(Index(ParamId::MasterVolume))->Value() + 12.0;
    EXPECT_NEAR(gainInSilence, std::pow(10.0, dB / 20.0), 1e-9);
    EXPECT_EQ(voicesInSilence, 0);
    EXPECT_EQ(static_cast<int>(f.Plugin().Chain().SlotType(0)), 1);
    // Only the DC blocker's memory of the fade-out is left, decaying.
    EXPECT_LT(stepAfter, 0.002 * steady) << "nothing comes back";
    EXPECT_EQ(allocations, 0u);
}

// A sequencer sends the patch change and the next note at the same moment: the note starts in
// the fade-out with the old values, is not ended with the released chord, and plays on with
// the new patch's once the dip is over.
TEST(HalvoraPatchChange, ANoteStartedInTheFadeOutPlaysOnAfterTheDip) {
    test::RenderFixture f;
    f.Prepare(kRate, kBlock);
    f.Render(kDip + kBlock);
    f.Render(kHeld, {NoteOn(60), NoteOn(64), NoteOn(67)});
    nlohmann::json patch = nlohmann::json::parse(kEmbeddedInitPatch)["patch"];
    patch["toneA"]["params"]["vcf.cutoff"] = 0.5;
    nlohmann::json applied = nlohmann::json::object();
    ApplyPatchDocument(f.Plugin(), patch, applied);
    const std::vector<double> after = f.Render(kDip + kSteady, {NoteOn(72, 10)});
    const ToneEngine& upper = f.Plugin().UpperTone();
    ASSERT_EQ(upper.ActiveVoices(), 1);
    for (int i = 0; i < ToneEngine::kVoices; ++i)
        if (upper.VoiceAt(i).IsActive()) EXPECT_EQ(upper.SlotKey(i), 72);
    EXPECT_GT(test::Rms(after, kDip), 0.01);
}

} // namespace
} // namespace patch_change
} // namespace hlv
