// Effect chain: type selection, bypass and master bypass, the active arpeggiator, resets
// carried out at block start or in the silence of a running mute, Prepare reaching every
// instance, no allocation.
#include "dsp/fx-chain.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace hlv {
namespace {

using dsp::Arpeggiator;

// Integer id of the arpeggiator type, compared against the raw ids the tests pass to SetSlotType
// and InstanceForType.
constexpr int kArp = static_cast<int>(FxType::kArpeggiator);

// Each test gets a fresh chain that SetUp prepares at 48 kHz, so type, bypass and reset requests
// made in a test wait for the next BeginBlock (or Prepare) before the active effects change.
class FxChainTest : public ::testing::Test {
protected:
    void SetUp() override { chain->Prepare(48000.0); }
    // Returns the slot's arpeggiator instance whether or not the slot currently selects it, so
    // tests can read Generation, HeldCount and SampleRate of inactive slots too.
    Arpeggiator& ArpOf(int slot) { return chain->Slot(slot)->ArpeggiatorInstance(); }

    // Samples between the first two steps of slot's arpeggiator (transport stopped, 1/16 by
    // default), found by driving it as the render does after a block start.
    double FirstStepSamples(int slot) {
        Arpeggiator& arp = ArpOf(slot);
        // One held note makes the arpeggiator step; it is released at the end so the instance
        // holds nothing afterwards.
        arp.NoteOn(60, 1.0, 0);
        std::array<dsp::ArpEvent, dsp::kArpEventCapacity> buf{};
        std::vector<long long> ons;
        // Onsets are collected as absolute times (block start plus event offset). The loop stops
        // at the second onset or after 200000 samples, so an arpeggiator that never steps ends
        // with -1 instead of looping forever.
        for (long long now = 0; now < 200000 && ons.size() < 2; now += 100) {
            // 0.0 and false pass the stopped transport named above, so the step length comes from
            // the arpeggiator's own tempo and rate.
            const int n = arp.ProcessBlock(100, buf.data(), dsp::kArpEventCapacity, 0.0, false);
            for (int i = 0; i < n; ++i) {
                if (buf[static_cast<std::size_t>(i)].isNoteOn) ons.push_back(now + buf[static_cast<std::size_t>(i)].offset);
            }
        }
        arp.NoteOff(60);
        // -1.0 marks fewer than two onsets, which matches no expected step length.
        return ons.size() == 2 ? static_cast<double>(ons[1] - ons[0]) : -1.0;
    }

    std::unique_ptr<FxChain> chain = std::make_unique<FxChain>();
};

// What a chain holding a chorus and a reverb plays for a tone burst after `silence` samples of
// silence since it was prepared (in blocks of 64, as a host processes while a render starts).
std::vector<double> BurstAfterSilence(int silence) {
    // A fresh chain per call, so each render starts from identical state and only the length of
    // the silence differs.
    auto chain = std::make_unique<FxChain>();
    const std::array<double, kFxEffectParamCount> knobs{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    chain->SetSlotType(0, static_cast<int>(FxType::kSynthChorus));
    chain->PushSlotParams(0, knobs.data());
    chain->SetSlotType(1, static_cast<int>(FxType::kReverb));
    chain->PushSlotParams(1, knobs.data());
    // Prepare comes after the type requests and applies them itself, with no BeginBlock needed.
    chain->Prepare(48000.0);
    std::vector<double> out;
    // The tone lasts 4800 samples (0.1 s at 48 kHz) and another 4800 samples capture the tail.
    for (int i = 0; i < silence + 9600; ++i) {
        // BeginBlock every 64 samples, as a host would. With silence 64 * 7 the burst starts on a
        // block boundary; with 48005 it starts 5 samples into block 750 (48005 - 64 * 750 = 5).
        if (i % 64 == 0) chain->BeginBlock();
        const int t = i - silence;
        // t counts from the burst start, so the tone has the same phase in every render.
        double l = t >= 0 && t < 4800 ? 0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t / 48000.0) : 0.0;
        double r = l;
        chain->Process(l, r);
        // Before the burst the output must be exactly zero and is not collected, so the returned
        // vector holds only the burst and its tail.
        if (t < 0) {
            EXPECT_EQ(l, 0.0); // silence stays exact silence
            continue;
        }
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

TEST(FxChainRest, EffectsStartTheirModulationWithTheFirstSoundNotAtPrepare) {
    const std::vector<double> right = BurstAfterSilence(0);
    // Whole-vector equality with the zero-silence render means the chorus and reverb modulation
    // does not advance during silence, whether the burst starts on a block boundary or 1 s plus 5
    // samples later.
    EXPECT_EQ(BurstAfterSilence(64 * 7), right);
    EXPECT_EQ(BurstAfterSilence(48000 + 5), right);
}

TEST_F(FxChainTest, TypeIdsOutside1To12SelectOff) {
    // Any id equal to kArp must select the arpeggiator and every other listed id must leave the
    // slot Off; 12 is repeated at the end so that id is checked again after an Off selection.
    for (int type : {-1, 0, 12, 13, 14, 15, 16, 255, 12}) {
        chain->SetSlotType(0, type);
        // SlotType already shows the request, but ActiveEffect only changes once BeginBlock
        // applies it.
        chain->BeginBlock();
        if (type == kArp) {
            EXPECT_EQ(chain->SlotType(0), FxType::kArpeggiator);
            EXPECT_EQ(chain->ActiveEffect(0), &ArpOf(0));
        } else {
            EXPECT_EQ(chain->SlotType(0), FxType::kOff) << type;
            EXPECT_EQ(chain->ActiveEffect(0), nullptr) << type;
        }
    }
}

TEST_F(FxChainTest, SlotResolvesEachTypeToItsOwnInstance) {
    FxSlot& slot = *chain->Slot(2);
    // InstanceForType is asked directly, with no BeginBlock: ids outside the range must yield no
    // instance.
    for (int type : {0, 13, 14, 15, -3, 99}) EXPECT_EQ(slot.InstanceForType(type), nullptr) << type;
    EXPECT_EQ(slot.InstanceForType(kArp), &slot.ArpeggiatorInstance());
    // Each slot owns its own arpeggiator, so two slots never share its held notes or state.
    EXPECT_NE(slot.InstanceForType(kArp), chain->Slot(3)->InstanceForType(kArp)); // one per slot
    std::vector<dsp::EffectBase*> seen;
    // Some ids in 1 to 12 may have no instance and are skipped; every id that does have one must
    // map to an instance no other id shares, and to the same one on each call.
    for (int type = 1; type <= 12; ++type) {
        dsp::EffectBase* effect = slot.InstanceForType(type);
        EXPECT_EQ(effect, slot.InstanceForType(type)); // the same instance for the slot's life
        if (effect == nullptr) continue;
        for (dsp::EffectBase* other : seen) EXPECT_NE(effect, other) << type;
        seen.push_back(effect);
    }
}

TEST_F(FxChainTest, RequestsTakeEffectAtTheNextBlockStart) {
    chain->SetSlotType(1, kArp);
    // SlotType reports the request at once, while ActiveEffect and FindActiveArpeggiator wait for
    // BeginBlock.
    EXPECT_EQ(chain->SlotType(1), FxType::kArpeggiator); // visible to the requesting side at once
    EXPECT_EQ(chain->ActiveEffect(1), nullptr);
    EXPECT_EQ(chain->FindActiveArpeggiator(), nullptr);
    chain->BeginBlock();
    EXPECT_EQ(chain->FindActiveArpeggiator(), &ArpOf(1));

    // Generation counts resets. Bypass is a request like the type: nothing changes until the next
    // BeginBlock, which both hides the arpeggiator and resets it once.
    const std::int32_t generation = ArpOf(1).Generation();
    chain->SetSlotBypass(1, true);
    EXPECT_EQ(chain->FindActiveArpeggiator(), &ArpOf(1));
    EXPECT_EQ(ArpOf(1).Generation(), generation);
    chain->BeginBlock();
    EXPECT_EQ(chain->FindActiveArpeggiator(), nullptr);
    EXPECT_EQ(ArpOf(1).Generation(), generation + 1);
}

struct FindCase {
    std::string name;
    std::array<int, kFxSlotCount> types;
    std::array<bool, kFxSlotCount> bypass;
    bool master;
    // Index of the slot whose arpeggiator must be found; bypass defaults to all false when the
    // case gives {}.
    int expectedSlot; // -1: none
};

class FxChainFindArp : public FxChainTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FxChainFindArp, FirstUnbypassedArpeggiatorSlotIsActive) {
    const FindCase& c = GetParam();
    // All slot types and bypass flags are set before a single BeginBlock, so every request takes
    // effect together.
    for (int s = 0; s < kFxSlotCount; ++s) {
        chain->SetSlotType(s, c.types[static_cast<std::size_t>(s)]);
        chain->SetSlotBypass(s, c.bypass[static_cast<std::size_t>(s)]);
    }
    chain->SetMasterBypass(c.master);
    chain->BeginBlock();
    Arpeggiator* expected = c.expectedSlot < 0 ? nullptr : &ArpOf(c.expectedSlot);
    EXPECT_EQ(chain->FindActiveArpeggiator(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FxChainFindArp,
    ::testing::Values(FindCase{"NoArpeggiator", {0, 0, 0, 0, 0}, {}, false, -1},
                      FindCase{"InSlot3", {0, 0, 0, kArp, 0}, {}, false, 3},
                      FindCase{"TwoSlotsFirstWins", {0, kArp, 0, kArp, 0}, {}, false, 1},
                      FindCase{"FirstBypassedSecondWins", {0, kArp, 0, kArp, 0}, {false, true}, false, 3},
                      FindCase{"BothBypassed", {0, kArp, 0, kArp, 0}, {false, true, false, true}, false, -1},
                      FindCase{"MasterBypass", {kArp, 0, 0, 0, kArp}, {}, true, -1},
                      FindCase{"ReservedTypesAreOff", {13, 14, 15, 0, 0}, {}, false, -1}),
    [](const ::testing::TestParamInfo<FindCase>& p) { return p.param.name; });

TEST_F(FxChainTest, OffReservedAndArpeggiatorSlotsPassAudioBitExact) {
    // Fixed seed 7 gives the same random input on each run. ASSERT_EQ checks exact equality, so
    // any gain, rounding or delay in an Off, reserved-id or arpeggiator slot fails, with master
    // bypass off or on.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    const std::array<std::array<int, kFxSlotCount>, 3> layouts{{{0, 0, 0, 0, 0}, {kArp, 13, kArp, 15, 0}, {kArp, kArp, kArp, kArp, kArp}}};
    for (const auto& types : layouts) {
        for (bool master : {false, true}) {
            // Every slot's type is set again for each layout, so nothing from the previous layout
            // is left selected.
            for (int s = 0; s < kFxSlotCount; ++s) chain->SetSlotType(s, types[static_cast<std::size_t>(s)]);
            chain->SetMasterBypass(master);
            chain->BeginBlock();
            for (int i = 0; i < 256; ++i) {
                const double inL = dist(rng);
                const double inR = dist(rng);
                double l = inL;
                double r = inR;
                chain->Process(l, r);
                ASSERT_EQ(l, inL);
                ASSERT_EQ(r, inR);
            }
        }
    }
}

// Each case runs steps on a chain whose slot 0 holds the arpeggiator and counts how often that
// arpeggiator was reset (its generation counts resets).
struct ResetCase {
    std::string name;
    // Runs after the fixture has selected the arpeggiator in slot 0 and applied that selection
    // with one BeginBlock.
    std::function<void(FxChain&)> steps;
    int expectedResets;
};

class FxChainResets : public FxChainTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(FxChainResets, ResetsTheArpeggiatorAsOftenAsExpected) {
    chain->SetSlotType(0, kArp);
    // This BeginBlock applies the selection and any reset it brings before the starting generation
    // is read; the BeginBlock after the steps applies whatever they left pending. The difference
    // therefore counts only resets caused by the steps.
    chain->BeginBlock();
    const std::int32_t before = ArpOf(0).Generation();
    GetParam().steps(*chain);
    chain->BeginBlock();
    EXPECT_EQ(ArpOf(0).Generation() - before, GetParam().expectedResets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FxChainResets,
    ::testing::Values(
        ResetCase{"NothingRequested", [](FxChain&) {}, 0},
        ResetCase{"BypassOnTwiceResetsOnce",
                  [](FxChain& c) {
                      // A second bypass-on while already bypassed is no change and must not reset
                      // again.
                      c.SetSlotBypass(0, true);
                      c.BeginBlock();
                      c.SetSlotBypass(0, true);
                  },
                  1},
        ResetCase{"BypassOnOffOnResetsTwice",
                  [](FxChain& c) {
                      // Each switch from processing to bypassed resets once; switching bypass off
                      // resets nothing.
                      c.SetSlotBypass(0, true);
                      c.BeginBlock();
                      c.SetSlotBypass(0, false);
                      c.BeginBlock();
                      c.SetSlotBypass(0, true);
                  },
                  2},
        ResetCase{"BypassOffDoesNotReset", [](FxChain& c) { c.SetSlotBypass(0, false); }, 0},
        ResetCase{"MasterBypassOnTwiceResetsOnce",
                  [](FxChain& c) {
                      c.SetMasterBypass(true);
                      c.BeginBlock();
                      c.SetMasterBypass(true);
                  },
                  1},
        ResetCase{"RequestsInOneBlockResetOnce",
                  [](FxChain& c) {
                      // Four reset causes within one block collapse into a single reset at the
                      // block start.
                      c.ResetSlot(0);
                      c.SetSlotBypass(0, true);
                      c.SetMasterBypass(true);
                      c.ResetActiveEffects();
                  },
                  1},
        ResetCase{"ReselectingTheTypeResets",
                  [](FxChain& c) {
                      // Going through Off and back to the arpeggiator counts as a new selection
                      // and resets it; sending the type it already has does not.
                      c.SetSlotType(0, 0);
                      c.BeginBlock();
                      c.SetSlotType(0, kArp);
                  },
                  1},
        ResetCase{"SameTypeWithoutResetRequestKeepsState", [](FxChain& c) { c.SetSlotType(0, kArp); }, 0},
        ResetCase{"ResetOfAnotherSlotLeavesThisOne", [](FxChain& c) { c.ResetSlot(1); }, 0},
        ResetCase{"OutOfRangeSlotsAreIgnored",
                  [](FxChain& c) {
                      // Slot indices 5, -1 and 7 must change nothing for slot 0.
                      c.ResetSlot(5);
                      c.ResetSlot(-1);
                      c.SetSlotBypass(5, true);
                      c.SetSlotType(7, 0);
                  },
                  0}),
    [](const ::testing::TestParamInfo<ResetCase>& p) { return p.param.name; });

TEST_F(FxChainTest, ResetActiveEffectsLeavesInactiveInstancesAlone) {
    chain->SetSlotType(0, kArp);
    chain->SetSlotType(1, 0);
    chain->BeginBlock();
    const std::int32_t active = ArpOf(0).Generation();
    const std::int32_t inactive = ArpOf(1).Generation();
    // Only the slot whose effect is active (slot 0) is reset; slot 1 is Off, so its arpeggiator
    // keeps its generation.
    chain->ResetActiveEffects();
    chain->BeginBlock();
    EXPECT_EQ(ArpOf(0).Generation(), active + 1);
    EXPECT_EQ(ArpOf(1).Generation(), inactive);
}

TEST_F(FxChainTest, TypeChangeDropsTheArpeggiatorsNotes) {
    chain->SetSlotType(0, kArp);
    chain->BeginBlock();
    ArpOf(0).NoteOn(60, 1.0, 0);
    ASSERT_EQ(ArpOf(0).HeldCount(), 1);
    // Off and back again across two blocks drops the held note: HeldCount goes from 1 to 0.
    chain->SetSlotType(0, 0);
    chain->BeginBlock();
    chain->SetSlotType(0, kArp);
    chain->BeginBlock();
    EXPECT_EQ(ArpOf(0).HeldCount(), 0);
}

TEST_F(FxChainTest, PrepareReachesEveryInstanceWhateverItsSlotType) {
    // Slots hold the arpeggiator, Off, reserved id 13 and type 4, yet every slot's arpeggiator
    // must get the new rate and exactly one reset from Prepare.
    const std::array<int, kFxSlotCount> types{kArp, 0, 13, kArp, 4};
    std::array<std::int32_t, kFxSlotCount> before{};
    for (int s = 0; s < kFxSlotCount; ++s) {
        chain->SetSlotType(s, types[static_cast<std::size_t>(s)]);
        before[static_cast<std::size_t>(s)] = ArpOf(s).Generation();
    }
    chain->Prepare(44100.0);
    for (int s = 0; s < kFxSlotCount; ++s) {
        EXPECT_EQ(ArpOf(s).SampleRate(), 44100.0) << s;
        EXPECT_EQ(ArpOf(s).Generation(), before[static_cast<std::size_t>(s)] + 1) << s;
    }
    // A slot selected after Prepare runs at the prepared rate: 1/16 at 120 bpm.
    chain->SetSlotType(1, kArp);
    chain->BeginBlock();
    // 1/16 at 120 bpm at 44.1 kHz is 44100 * 0.5 / 4 = 5512.5 samples; the second onset falls on
    // the floored 5512.
    EXPECT_DOUBLE_EQ(FirstStepSamples(1), 5512.0); // 5512.5 samples, floored onset
    // Slot 0 comes before slot 1, so it stays the active arpeggiator.
    EXPECT_EQ(chain->FindActiveArpeggiator(), &ArpOf(0));
}

TEST_F(FxChainTest, PrepareAppliesPendingRequestsWithoutWaitingForABlock) {
    auto fresh = std::make_unique<FxChain>();
    fresh->SetSlotType(2, kArp);
    fresh->SetSlotBypass(0, true);
    // Prepare applies the pending type and bypass without a BeginBlock. The bypass is on slot 0,
    // which is Off, so slot 2's arpeggiator is found.
    fresh->Prepare(48000.0);
    EXPECT_EQ(fresh->FindActiveArpeggiator(), &fresh->Slot(2)->ArpeggiatorInstance());
    EXPECT_EQ(fresh->ActiveEffect(2), &fresh->Slot(2)->ArpeggiatorInstance());
}

TEST_F(FxChainTest, PrepareGivesTheActiveEffectItsSlotParametersAgain) {
    chain->SetSlotType(0, kArp);
    std::array<double, kFxEffectParamCount> values{};
    values[2] = 9.0 / 11.0; // rate 1/4: 24000 samples at 120 bpm
    chain->PushSlotParams(0, values.data());
    chain->BeginBlock();
    // Setting the instance directly does not change the slot's stored knobs. Prepare must push the
    // stored 9/11 again, giving 48000 * 0.5 = 24000 samples per quarter.
    ArpOf(0).SetParam(2, 3.0 / 11.0); // the instance drifts from the slot's knobs
    chain->Prepare(48000.0);
    EXPECT_DOUBLE_EQ(FirstStepSamples(0), 24000.0);
    EXPECT_DOUBLE_EQ(chain->SlotParam(0, 2), 9.0 / 11.0);
}

TEST_F(FxChainTest, ParametersReachTheRequestedTypeBeforeTheBlockStarts) {
    chain->SetSlotType(0, kArp);
    // The value is stored before the type is applied, yet reaches the arpeggiator by its first
    // block.
    chain->SetSlotParam(0, 2, 6.0 / 11.0); // 1/8: 12000 samples
    // Indices 8 and -1 must be ignored and leave the 1/8 rate in place.
    chain->SetSlotParam(0, 8, 1.0);       // no such parameter
    chain->SetSlotParam(0, -1, 1.0);
    chain->BeginBlock();
    EXPECT_DOUBLE_EQ(FirstStepSamples(0), 12000.0);
}

TEST_F(FxChainTest, TempoReachesOnlyActiveEffects) {
    chain->SetSlotType(0, kArp);
    chain->BeginBlock();
    chain->SetTempo(60.0);
    // 1/16 at 60 bpm and 48 kHz: 48000 * 1.0 / 4 = 12000 samples. Slot 1 was Off during SetTempo
    // and keeps 120 bpm: 6000 samples.
    EXPECT_DOUBLE_EQ(FirstStepSamples(0), 12000.0); // 1/16 at 60 bpm
    chain->SetSlotType(1, kArp);                     // was Off during SetTempo
    chain->BeginBlock();
    EXPECT_DOUBLE_EQ(FirstStepSamples(1), 6000.0);  // still 120 bpm
}

// Runs the mute and the chain as the output stage does, one sample at a time; returns the
// sample at which the slot's active effect changed, or -1.
int SwitchSample(FxChain& chain, OutputDip& mute, int slot, int samples) {
    const dsp::EffectBase* before = chain.ActiveEffect(slot);
    // With a mute passed in, BeginBlock holds the switch back while the mute runs.
    chain.BeginBlock(&mute);
    for (int n = 0; n < samples; ++n) {
        // The mute gain advances once per sample before Process. The first sample whose gain is
        // exactly zero carries out the held switch, so it is processed by the new effect.
        if (mute.NextGain() == 0.0) chain.SwitchInSilence();
        double l = 0.1, r = 0.1;
        chain.Process(l, r);
        // Returns the index of the first sample after which the slot's active effect differs from
        // what it was before BeginBlock.
        if (chain.ActiveEffect(slot) != before) return n;
    }
    return -1;
}

TEST_F(FxChainTest, TypeChangesWaitForTheFirstSilentSampleOfARunningMute) {
    OutputDip mute;
    // Samples 0 to 119 fade out, so the first silent sample and the switch fall at index 120.
    mute.Request(480); // 120 samples fade out, then silence
    chain->SetSlotType(0, kArp);
    chain->ResetSlot(0);
    EXPECT_EQ(SwitchSample(*chain, mute, 0, 480), 120);
    EXPECT_EQ(chain->ActiveEffect(0), &ArpOf(0));

    // Without a mute the change is carried out at the block start, as before.
    OutputDip idle;
    chain->SetSlotType(0, 0);
    // A mute that was never requested does not delay anything: BeginBlock switches at once.
    chain->BeginBlock(&idle);
    EXPECT_EQ(chain->ActiveEffect(0), nullptr);
}

TEST_F(FxChainTest, ChangesInsideOneMuteCollapseIntoTheLastWithOneReset) {
    OutputDip mute;
    const std::int32_t generation = ArpOf(1).Generation();
    // Three requests are each followed by a fresh Request(480), a BeginBlock and 40 samples of
    // fade. Slot 1 stays Off throughout, since no silent sample has arrived yet.
    for (int type : {4, 10, kArp}) {
        mute.Request(480);
        chain->SetSlotType(1, type);
        chain->ResetSlot(1);
        chain->BeginBlock(&mute);
        for (int n = 0; n < 40; ++n) mute.NextGain(); // still fading out
        EXPECT_EQ(chain->ActiveEffect(1), nullptr) << type;
    }
    // Only the last request counts: 40 fade samples have passed and 80 remain, so the switch falls
    // at index 80. Remaining counts only the 40 and 81 samples since the last Request, and the
    // three ResetSlot calls give one reset.
    EXPECT_EQ(SwitchSample(*chain, mute, 1, 480), 80);
    EXPECT_EQ(chain->ActiveEffect(1), &ArpOf(1));
    EXPECT_EQ(ArpOf(1).Generation(), generation + 1);
    EXPECT_EQ(mute.Remaining(), 480 - 40 - 81);
}

TEST_F(FxChainTest, ResetsOfAPatchLoadWaitForTheMuteToo) {
    chain->SetSlotType(3, kArp);
    chain->BeginBlock();
    const std::int32_t generation = ArpOf(3).Generation();
    OutputDip mute;
    // The 480 fade samples are indices 0 to 479, so the reset must fall on sample 480, the first
    // silent one.
    mute.Request(1920); // a patch load: 480 samples fade out
    chain->ResetActiveEffects();
    chain->BeginBlock(&mute);
    int resetAt = -1;
    for (int n = 0; n < 1920 && resetAt < 0; ++n) {
        // Only the mute gain is run here, with no Process; SwitchInSilence alone carries out the
        // pending reset.
        if (mute.NextGain() == 0.0) chain->SwitchInSilence();
        if (ArpOf(3).Generation() != generation) resetAt = n;
    }
    EXPECT_EQ(resetAt, 480);
    EXPECT_EQ(ArpOf(3).Generation(), generation + 1);
}

TEST_F(FxChainTest, NeverAllocatesWhileSwitchingOrProcessing) {
    std::array<double, kFxEffectParamCount> values{0.2, 0.3, 0.4, 0.5, 0.6, 0.0, 0.1, 0.9};
    std::array<dsp::ArpEvent, dsp::kArpEventCapacity> buf{};
    // AllocationScope counts heap allocations during its lifetime. The loop runs 200 blocks and
    // cycles ids 0 to 15 (reserved and out-of-range ones included) together with resets, parameter
    // pushes, bypass, master bypass, tempo changes and arpeggiator notes and blocks.
    test::AllocationScope scope;
    for (int block = 0; block < 200; ++block) {
        const int slot = block % kFxSlotCount;
        chain->SetSlotType(slot, block % 16);
        chain->ResetSlot(slot);
        chain->PushSlotParams(slot, values.data());
        chain->SetSlotBypass((block + 2) % kFxSlotCount, block % 3 == 0);
        chain->SetMasterBypass(block % 17 == 0);
        if (block % 9 == 0) chain->ResetActiveEffects();
        chain->BeginBlock();
        chain->SetTempo(90.0 + block);
        if (Arpeggiator* arp = chain->FindActiveArpeggiator()) {
            arp->NoteOn(48 + block % 12, 1.0, 0);
            arp->ProcessBlock(128, buf.data(), dsp::kArpEventCapacity, block * 0.25, block % 2 == 0);
        }
        for (int i = 0; i < 128; ++i) {
            double l = 0.5;
            double r = -0.5;
            chain->Process(l, r);
        }
    }
    // Every request, switch and sample must run without a single allocation.
    EXPECT_EQ(scope.Count(), 0U);
}

} // namespace
} // namespace hlv
