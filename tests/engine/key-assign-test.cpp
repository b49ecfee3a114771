// Key assign: the five assign modes, stealing, unison stacks, hold and pedal, polyphony limits.
#include "engine/tone-engine.h"

#include "tests/engine/voice-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace hlv {
namespace {

class KeyAssign : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = std::make_unique<ToneEngine>();
        test::SetPlainEngine(*engine);
        engine->Prepare(48000.0);
    }
    void Mode(AssignMode m, int polyphony = 8) {
        engine->SetAssignMode(static_cast<int>(m));
        engine->SetPolyphony(polyphony);
        engine->RenderSample(0.0);
    }
    void Render(int samples) {
        for (int i = 0; i < samples; ++i)
            engine->RenderSample(0.0);
    }
    int GatedOn(int key) const {
        int n = 0;
        for (int i = 0; i < ToneEngine::kVoices; ++i)
            n += (engine->Gate(i) && engine->SlotKey(i) == key) ? 1 : 0;
        return n;
    }
    int Gated() const {
        int n = 0;
        for (int i = 0; i < ToneEngine::kVoices; ++i)
            n += engine->Gate(i) ? 1 : 0;
        return n;
    }
    std::vector<double> DetunesOn(int key) const {
        std::vector<double> d;
        for (int i = 0; i < ToneEngine::kVoices; ++i)
            if (engine->Gate(i) && engine->SlotKey(i) == key) d.push_back(engine->VoiceAt(i).UnisonDetune());
        std::sort(d.begin(), d.end());
        return d;
    }
    std::unique_ptr<ToneEngine> engine;
};

TEST_F(KeyAssign, SoloFallsBackLegatoToTheLowestHeldKey) {
    Mode(AssignMode::Solo);
    engine->NoteOn(60, 1.0);
    engine->NoteOn(64, 1.0);
    EXPECT_EQ(engine->SlotKey(0), 64);
    EXPECT_EQ(Gated(), 1);
    engine->NoteOff(64);
    EXPECT_EQ(engine->SlotKey(0), 60);
    EXPECT_TRUE(engine->Gate(0));
    EXPECT_EQ(engine->VoiceAt(0).Key(), 60);

    // Releasing a key that is not sounding changes nothing.
    engine->NoteOn(67, 1.0);
    engine->NoteOff(60);
    EXPECT_EQ(engine->SlotKey(0), 67);
    EXPECT_TRUE(engine->Gate(0));

    // Three keys held: the sounding one falls back to the lowest, not the most recent.
    engine->NoteOn(62, 1.0);
    engine->NoteOn(65, 1.0);
    engine->NoteOff(65);
    EXPECT_EQ(engine->MonoKey(), 62);
    engine->NoteOff(62);
    EXPECT_EQ(engine->MonoKey(), 67);
    engine->NoteOff(67);
    EXPECT_EQ(engine->MonoKey(), -1);
    EXPECT_EQ(Gated(), 0);
}

TEST_F(KeyAssign, SoloRemembersEachHeldKeyOnceWithItsLatestVelocity) {
    Mode(AssignMode::Solo);
    engine->NoteOn(60, 1.0);
    engine->NoteOn(62, 1.0);
    engine->NoteOn(60, 0.3); // again: velocity updated, not a second entry
    EXPECT_EQ(engine->HeldKeyCount(), 2);
    engine->NoteOn(64, 1.0);
    engine->NoteOff(62);
    engine->NoteOff(64); // falls back to 60 with the velocity it was last struck with
    EXPECT_EQ(engine->MonoKey(), 60);
    EXPECT_DOUBLE_EQ(engine->VoiceAt(0).Velocity(), 0.3);
    EXPECT_EQ(engine->HeldKeyCount(), 1);
}

TEST_F(KeyAssign, Unison1StacksSpreadVoicesAndMovesThemLegato) {
    struct Case {
        int polyphony;
        std::vector<double> spread;
    };
    std::vector<double> linear12;
    for (int i = 0; i < 12; ++i)
        linear12.push_back(2.0 * i / 11.0 - 1.0);
    const Case cases[] = {{8, {-1, -0.78, -0.55, -0.32, 0.32, 0.55, 0.78, 1}}, {12, linear12}};
    for (const Case& c : cases) {
        SetUp();
        engine->SetUnisonDetune(0.5);
        Mode(AssignMode::Unison1, c.polyphony);
        engine->NoteOn(60, 1.0);
        const std::vector<double> d = DetunesOn(60);
        ASSERT_EQ(d.size(), c.spread.size());
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(d[i], c.spread[i] * 0.5 * 53.0, 1e-9);
        for (int i = 0; i < c.polyphony; ++i)
            EXPECT_DOUBLE_EQ(engine->VoiceAt(i).DriftDepth(), 3.0);
        engine->NoteOn(64, 1.0);
        EXPECT_EQ(GatedOn(64), c.polyphony);
        EXPECT_EQ(DetunesOn(64), d); // same voices, same spread
    }
}

TEST_F(KeyAssign, Unison2SharesThePolyphonyBetweenKeys) {
    Mode(AssignMode::Unison2, 16);
    engine->NoteOn(40, 1.0);
    EXPECT_EQ(GatedOn(40), 16);
    engine->NoteOn(41, 1.0);
    EXPECT_EQ(GatedOn(40), 8);
    EXPECT_EQ(GatedOn(41), 8);
    for (int k = 42; k <= 47; ++k)
        engine->NoteOn(k, 1.0);
    EXPECT_EQ(GatedOn(47), 2);
    engine->NoteOn(48, 1.0); // ninth key: one voice each
    for (int k = 40; k <= 48; ++k)
        EXPECT_EQ(GatedOn(k), 1) << k;
}

TEST_F(KeyAssign, Poly2StacksFourUntilKeysOutnumberThePolyphony) {
    Mode(AssignMode::Poly2, 8);
    engine->NoteOn(60, 1.0);
    engine->NoteOn(64, 1.0);
    EXPECT_EQ(GatedOn(60), 4);
    EXPECT_EQ(GatedOn(64), 4);
    for (int i = 0; i < ToneEngine::kVoices; ++i)
        if (engine->Gate(i)) {
            EXPECT_DOUBLE_EQ(engine->VoiceAt(i).DriftDepth(), 0.0);
        }
    engine->NoteOn(67, 1.0);
    EXPECT_EQ(GatedOn(60), 1);
    EXPECT_EQ(GatedOn(64), 1);
    EXPECT_EQ(GatedOn(67), 1);
}

TEST_F(KeyAssign, Poly1StealsTheOldestVoiceAndPrefersReleasingOnes) {
    Mode(AssignMode::Poly1, 8);
    for (int k = 60; k < 68; ++k)
        engine->NoteOn(k, 1.0);
    EXPECT_EQ(Gated(), 8);
    engine->NoteOn(70, 1.0); // all gated: the oldest (key 60, voice 0) is stolen
    EXPECT_EQ(engine->SlotKey(0), 70);
    engine->NoteOff(63); // voice 3 releasing: taken before any gated voice
    engine->NoteOn(71, 1.0);
    EXPECT_EQ(engine->SlotKey(3), 71);
    // The same key again retriggers its own voice.
    engine->NoteOff(65);
    engine->NoteOn(65, 1.0);
    EXPECT_EQ(engine->SlotKey(5), 65);
    EXPECT_EQ(GatedOn(65), 1);
}

TEST_F(KeyAssign, PolyphonySettingLimitsTheVoicesUsed) {
    for (int polyphony : {8, 12, 16, 20, 24}) {
        SetUp();
        Mode(AssignMode::Poly1, polyphony);
        for (int k = 30; k < 30 + polyphony + 6; ++k)
            engine->NoteOn(k, 1.0);
        Render(8);
        EXPECT_EQ(engine->ActiveVoices(), polyphony);
        for (int i = polyphony; i < ToneEngine::kVoices; ++i)
            EXPECT_FALSE(engine->VoiceAt(i).IsActive());
    }
    engine->SetPolyphony(0);
    EXPECT_EQ(engine->Polyphony(), 1);
    engine->SetPolyphony(99);
    EXPECT_EQ(engine->Polyphony(), 32);
}

TEST_F(KeyAssign, HoldOnKeepsEveryVoiceUntilHoldIsSwitchedAway) {
    Mode(AssignMode::Poly1);
    engine->SetHoldMode(static_cast<int>(HoldMode::On));
    engine->NoteOn(60, 1.0);
    engine->NoteOn(64, 1.0);
    engine->NoteOff(60);
    engine->NoteOff(64);
    Render(4800);
    EXPECT_EQ(Gated(), 2);
    engine->SetHoldMode(static_cast<int>(HoldMode::Midi));
    Render(9600);
    EXPECT_EQ(engine->ActiveVoices(), 0);
}

TEST_F(KeyAssign, PedalHoldsReleasedKeysOnlyInHoldMidi) {
    for (HoldMode hold : {HoldMode::Midi, HoldMode::Off}) {
        SetUp();
        Mode(AssignMode::Poly1);
        engine->SetHoldMode(static_cast<int>(hold));
        engine->SetSustainPedal(true);
        engine->NoteOn(60, 1.0);
        engine->NoteOff(60);
        Render(9600);
        EXPECT_EQ(engine->ActiveVoices(), hold == HoldMode::Midi ? 1 : 0);
        engine->SetSustainPedal(false);
        Render(9600);
        EXPECT_EQ(engine->ActiveVoices(), 0);
    }
}

TEST_F(KeyAssign, HoldChangeBetweenMidiAndOffLiftsThePedalAndReleasesHeldVoices) {
    Mode(AssignMode::Poly1);
    engine->SetSustainPedal(true);
    engine->NoteOn(60, 1.0);
    engine->NoteOn(64, 1.0);
    engine->NoteOff(60); // sustain-held
    engine->SetHoldMode(static_cast<int>(HoldMode::Off));
    Render(9600);
    EXPECT_FALSE(engine->PedalDown());
    EXPECT_EQ(engine->ActiveVoices(), 1); // only the key still down
    EXPECT_EQ(GatedOn(64), 1);
}

TEST_F(KeyAssign, PolyphonyOneStealsVoiceZero) {
    Mode(AssignMode::Poly1, 1);
    engine->NoteOn(60, 1.0);
    engine->NoteOn(64, 1.0);
    engine->NoteOn(67, 1.0);
    EXPECT_EQ(engine->SlotKey(0), 67);
    EXPECT_EQ(Gated(), 1);
    Render(8);
    EXPECT_EQ(engine->ActiveVoices(), 1);
}

TEST_F(KeyAssign, AllNotesOffFromAnyThreadActsBeforeTheNextSample) {
    Mode(AssignMode::Solo);
    engine->SetSustainPedal(true);
    engine->NoteOn(60, 1.0);
    engine->NoteOn(62, 1.0);
    engine->AllNotesOff();
    engine->RenderSample(0.0);
    EXPECT_EQ(Gated(), 0);
    EXPECT_EQ(engine->HeldKeyCount(), 0);
    EXPECT_EQ(engine->MonoKey(), -1);
    EXPECT_FALSE(engine->PedalDown());
    Render(9600);
    EXPECT_EQ(engine->ActiveVoices(), 0);
}

TEST_F(KeyAssign, AssignModeChangeWithKeysHeldLeavesNoHangingNotes) {
    Mode(AssignMode::Solo);
    engine->NoteOn(60, 1.0);
    engine->NoteOn(64, 1.0);
    Mode(AssignMode::Poly1);
    EXPECT_EQ(Gated(), 0);
    EXPECT_EQ(engine->HeldKeyCount(), 0);
    engine->NoteOn(67, 1.0);
    engine->NoteOff(67);
    engine->NoteOff(64); // key-up of a key pressed under the old mode finds nothing
    engine->NoteOff(60);
    Render(9600);
    EXPECT_EQ(engine->ActiveVoices(), 0);
    // Back to a mono mode: no stale stack entry brings an old key back.
    Mode(AssignMode::Solo);
    engine->NoteOn(50, 1.0);
    engine->NoteOff(50);
    EXPECT_EQ(Gated(), 0);
}

TEST_F(KeyAssign, SyncedLfoRestartsOnlyWhenNoVoiceSounds) {
    Mode(AssignMode::Poly1);
    engine->SetLfoSync(true);
    // The LFOs wait at rest until a first note; one played and let go sets them running.
    engine->NoteOn(48, 1.0);
    Render(480);
    engine->NoteOff(48);
    Render(48000);
    ASSERT_EQ(engine->ActiveVoices(), 0);
    Render(4800);
    const double running = engine->Lfo1().Phase();
    ASSERT_GT(running, 0.0);
    engine->NoteOn(60, 1.0);
    engine->RenderSample(0.0);
    EXPECT_LT(engine->Lfo1().Phase(), running); // restarted
    Render(4800);
    const double later = engine->Lfo1().Phase();
    engine->NoteOn(64, 1.0); // a voice sounds: no restart
    engine->RenderSample(0.0);
    EXPECT_GT(engine->Lfo1().Phase(), later);
}

TEST(StackSpread, MatchesTheHandPlacedAndLinearSpreads) {
    EXPECT_DOUBLE_EQ(StackSpread(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(StackSpread(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(StackSpread(1, 4), -0.55);
    EXPECT_DOUBLE_EQ(StackSpread(3, 8), -0.32);
    EXPECT_DOUBLE_EQ(StackSpread(1, 3), 0.0);
    EXPECT_DOUBLE_EQ(StackSpread(2, 5), 0.0);
    EXPECT_DOUBLE_EQ(StackSpread(0, 16), -1.0);
}

} // namespace
} // namespace hlv
