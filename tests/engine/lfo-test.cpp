// LFO waveforms, rates, random steps, restarts and tempo sync.
#include "engine/lfo-tempo-sync.h"
#include "engine/lfo.h"
#include "tests/support/alloc-counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace hlv {
namespace {

double WaveAt(LfoWave wave, double p) {
    switch (wave) {
    case LfoWave::Triangle:
        return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case LfoWave::SawUp:
        return 2 * p - 1;
    case LfoWave::SawDown:
        return 1 - 2 * p;
    case LfoWave::Square:
        return p < 0.5 ? 1.0 : -1.0;
    case LfoWave::Random:
        break;
    }
    return 0.0;
}

TEST(Lfo, WaveformsFollowTheirFormulasOverPhase) {
    // 3 Hz at 48 kHz: phase after tick n is frac(n / 16000).
    for (LfoWave wave : {LfoWave::Triangle, LfoWave::SawUp, LfoWave::SawDown, LfoWave::Square}) {
        Lfo lfo;
        lfo.Prepare(48000.0);
        lfo.SetRate(3.0);
        lfo.SetWaveform(wave);
        for (int n = 1; n <= 48000; ++n) {
            const double v = lfo.Tick();
            const double p = std::fmod(n / 16000.0, 1.0);
            // Away from the jumps of Square and the saws, where rounding picks a side.
            if (std::abs(p - 0.5) < 1e-6 || p < 1e-6 || p > 1 - 1e-6) continue;
            ASSERT_NEAR(v, WaveAt(wave, p), 1e-9) << static_cast<int>(wave) << " tick " << n;
            ASSERT_EQ(v, lfo.LastValue());
        }
    }
}

TEST(Lfo, TriangleStartsAtMinusOne) {
    Lfo lfo;
    lfo.SetRate(1.0);
    EXPECT_NEAR(lfo.Tick(), -1.0 + 4.0 / 48000.0, 1e-12);
}

TEST(Lfo, CompletesRateCyclesPerSecond) {
    struct Case {
        double fs;
        double hz;
        double expected; // after clamping to 0.02..64
    };
    const Case cases[] = {{48000, 5, 5},    {44100, 0.5, 0.5},    {192000, 64, 64},  {22050, 100, 64},
                          {768000, 20, 20}, {48000, 0.001, 0.02}, {48000, std::nan(""), 0.02}};
    for (const Case& c : cases) {
        Lfo lfo;
        lfo.Prepare(c.fs);
        lfo.SetRate(c.hz);
        EXPECT_DOUBLE_EQ(lfo.Rate(), c.expected);
        lfo.SetWaveform(LfoWave::SawUp);
        const double seconds = c.expected < 1 ? 100.0 : 10.0;
        const auto ticks = static_cast<long>(c.fs * seconds);
        int wraps = 0;
        for (long i = 0; i < ticks; ++i) {
            lfo.Tick();
            if (lfo.Phase() < lfo.PreviousPhase()) ++wraps;
        }
        EXPECT_NEAR(wraps, c.expected * seconds, 1.0) << c.fs << " " << c.hz;
    }
}

TEST(Lfo, RandomHoldsItsValueBetweenStepsAtTheRandomRate) {
    Lfo lfo;
    lfo.Prepare(48000.0);
    lfo.SetRate(0.5); // the cycle rate plays no part for Random
    lfo.SetRandomRate(100.0);
    lfo.SetWaveform(LfoWave::Random);
    double previous = lfo.Tick();
    int changes = 0;
    int sinceChange = 0;
    std::set<double> values;
    for (int i = 0; i < 48000; ++i) {
        const double v = lfo.Tick();
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 1.0);
        ++sinceChange;
        if (v != previous) {
            ++changes;
            if (changes > 1) {
                EXPECT_NEAR(sinceChange, 480, 1); // 48000 / 100
            }
            sinceChange = 0;
            values.insert(v);
        }
        previous = v;
    }
    EXPECT_NEAR(changes, 100, 1);
    EXPECT_GT(values.size(), 95u);
}

TEST(Lfo, RandomRateIsClampedTo250Hz) {
    Lfo lfo;
    lfo.SetRandomRate(1000.0);
    EXPECT_DOUBLE_EQ(lfo.RandomRate(), 250.0);
    lfo.SetRandomRate(0.0);
    EXPECT_DOUBLE_EQ(lfo.RandomRate(), 0.02);
}

TEST(Lfo, RestartTakesEffectAtTheNextTickWithANewRandomValue) {
    Lfo lfo;
    lfo.SetRate(2.0);
    lfo.SetWaveform(LfoWave::SawUp);
    for (int i = 0; i < 10000; ++i)
        lfo.Tick();
    const double before = lfo.RandomValue();
    lfo.Restart();
    EXPECT_NEAR(lfo.Tick(), -1.0 + 2.0 * 2.0 / 48000.0, 1e-12);
    EXPECT_DOUBLE_EQ(lfo.PreviousPhase(), 0.0);
    EXPECT_NE(lfo.RandomValue(), before);
}

TEST(Lfo, PrepareKeepsRatesAndClearsPhase) {
    Lfo lfo;
    lfo.SetRate(4.0);
    lfo.SetRandomRate(30.0);
    for (int i = 0; i < 777; ++i)
        lfo.Tick();
    lfo.Prepare(96000.0);
    EXPECT_DOUBLE_EQ(lfo.Phase(), 0.0);
    EXPECT_DOUBLE_EQ(lfo.LastValue(), 0.0);
    EXPECT_DOUBLE_EQ(lfo.Rate(), 4.0);
    EXPECT_DOUBLE_EQ(lfo.RandomRate(), 30.0);
    lfo.Tick();
    EXPECT_DOUBLE_EQ(lfo.Phase(), 4.0 / 96000.0);
    lfo.Prepare(0.0); // 48 kHz
    lfo.Tick();
    EXPECT_DOUBLE_EQ(lfo.Phase(), 4.0 / 48000.0);
}

TEST(SyncDivision, RatesAt120BpmAreTwoHzPerBeat) {
    struct Case {
        int index;
        const char* name;
        double hz;
    };
    // 120 bpm is two beats per second: rate = 2 / beats.
    const Case cases[] = {{0, "8/1", 2.0 / 32},
                          {1, "4/1", 2.0 / 16},
                          {2, "2/1", 0.25},
                          {3, "1/1", 0.5},
                          {4, "1/2.", 2.0 / 3},
                          {5, "1/2", 1.0},
                          {6, "1/4.", 2.0 / 1.5},
                          {7, "1/2T", 1.5},
                          {8, "1/4", 2.0},
                          {9, "1/8.", 2.0 / 0.75},
                          {10, "1/4T", 3.0},
                          {11, "1/8", 4.0},
                          {12, "1/16.", 2.0 / 0.375},
                          {13, "1/8T", 6.0},
                          {14, "1/16", 8.0},
                          {15, "1/32.", 2.0 / 0.1875},
                          {16, "1/16T", 12.0},
                          {17, "1/32", 16.0},
                          {18, "1/64.", 2.0 / 0.09375},
                          {19, "1/32T", 24.0},
                          {20, "1/64", 32.0},
                          {21, "1/64T", 48.0}};
    ASSERT_EQ(std::size(cases), kSyncDivisions.size());
    for (const Case& c : cases) {
        EXPECT_EQ(kSyncDivisions[static_cast<std::size_t>(c.index)].name, c.name);
        EXPECT_NEAR(SyncedLfoRate(120.0, c.index), c.hz, 1e-12) << c.name;
    }
    EXPECT_DOUBLE_EQ(SyncedLfoRate(0.0, 8), 2.0);         // no tempo: 120 bpm
    EXPECT_DOUBLE_EQ(SyncedLfoRate(120.0, -4), 2.0 / 32); // index clamped
    EXPECT_DOUBLE_EQ(SyncedLfoRate(120.0, 99), 48.0);
}

class LfoTempoSyncTest : public ::testing::Test {
  protected:
    Lfo mLfo1, mLfo2;
    LfoTempoSync mSync{mLfo1, mLfo2};
};

TEST_F(LfoTempoSyncTest, FreeRatesApplyUntilSynced) {
    mSync.SetLfoRate(3.0);
    mSync.SetLfoRandomRate(40.0);
    mSync.SetLfo2Rate(6.0);
    mSync.Apply();
    EXPECT_DOUBLE_EQ(mLfo1.Rate(), 3.0);
    EXPECT_DOUBLE_EQ(mLfo1.RandomRate(), 40.0);
    EXPECT_DOUBLE_EQ(mLfo2.Rate(), 6.0);
    mSync.SetLfoSync(true);
    mSync.SetLfo2Sync(true);
    mSync.SetLfo2SyncDivision(11); // "1/8"
    mSync.Apply();
    EXPECT_DOUBLE_EQ(mLfo1.Rate(), 2.0); // "1/4" at 120 bpm, no tempo yet
    EXPECT_DOUBLE_EQ(mLfo1.RandomRate(), 2.0);
    EXPECT_DOUBLE_EQ(mLfo2.Rate(), 4.0);
    mSync.SetLfoSync(false);
    mSync.Apply();
    EXPECT_DOUBLE_EQ(mLfo1.Rate(), 3.0);
    EXPECT_DOUBLE_EQ(mLfo1.RandomRate(), 40.0);
}

TEST_F(LfoTempoSyncTest, TempoMovesSyncedRatesAndIgnoresMissingTempo) {
    mSync.SetLfoSync(true);
    mSync.SetLfoSyncDivision(0); // "8/1"
    mSync.SetTempo(30.0);
    mSync.Apply();
    EXPECT_DOUBLE_EQ(mLfo1.Rate(), 0.02); // 1/64 Hz lies below the floor
    mSync.SetTempo(0.0);
    mSync.SetTempo(-10.0);
    EXPECT_DOUBLE_EQ(mSync.Tempo(), 30.0);
    mSync.SetLfoSyncDivision(8);
    mSync.SetTempo(150.0);
    mSync.Apply();
    EXPECT_DOUBLE_EQ(mLfo1.Rate(), 2.5);
}

TEST_F(LfoTempoSyncTest, DivisionChangeRestartsASyncedLfoButTempoChangeDoesNot) {
    mLfo1.SetWaveform(LfoWave::SawUp);
    mSync.SetLfoSync(true);
    mSync.Apply();
    for (int i = 0; i < 5000; ++i)
        mLfo1.Tick();
    mSync.SetTempo(140.0);
    mSync.Apply();
    const double phase = mLfo1.Phase();
    mLfo1.Tick();
    EXPECT_GT(mLfo1.Phase(), phase); // ran on
    mSync.SetLfoSyncDivision(8);     // unchanged division: no restart
    mSync.Apply();
    mLfo1.Tick();
    EXPECT_GT(mLfo1.Phase(), 5000 * 2.0 / 48000.0);
    mSync.SetLfoSyncDivision(11);
    mSync.Apply();
    mLfo1.Tick();
    EXPECT_DOUBLE_EQ(mLfo1.Phase(), SyncedLfoRate(140.0, 11) / 48000.0); // restarted at the new rate
}

TEST_F(LfoTempoSyncTest, DivisionChangeOfAFreeLfoNeitherRestartsNorChangesRate) {
    mSync.SetLfoRate(3.0);
    mSync.Apply();
    for (int i = 0; i < 5000; ++i)
        mLfo1.Tick();
    mSync.SetLfoSyncDivision(3);
    mSync.Apply();
    mLfo1.Tick();
    EXPECT_DOUBLE_EQ(mLfo1.Rate(), 3.0);
    EXPECT_NEAR(mLfo1.Phase(), 5001 * 3.0 / 48000.0, 1e-9);
}

TEST_F(LfoTempoSyncTest, NoteFromSilenceRestartsOnlySyncedLfos) {
    mSync.SetLfo2Sync(true);
    mSync.Apply();
    for (int i = 0; i < 5000; ++i) {
        mLfo1.Tick();
        mLfo2.Tick();
    }
    mSync.RestartSynced();
    mLfo1.Tick();
    mLfo2.Tick();
    EXPECT_GT(mLfo1.Phase(), 0.01);
    EXPECT_DOUBLE_EQ(mLfo2.Phase(), 2.0 / 48000.0);
}

TEST(Lfo, StaysWithinPlusMinusOneUnderRandomSettingsAtEveryRate) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double fs : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
        Lfo lfo1, lfo2;
        LfoTempoSync sync(lfo1, lfo2);
        lfo1.Prepare(fs);
        lfo2.Prepare(fs);
        for (int i = 0; i < 100000; ++i) {
            if (i % 97 == 0) {
                switch (static_cast<int>(unit(rng) * 6)) {
                case 0:
                    sync.SetLfoRate(unit(rng) * 100.0);
                    break;
                case 1:
                    sync.SetLfoRandomRate(unit(rng) * 400.0);
                    break;
                case 2:
                    sync.SetLfoSync(unit(rng) < 0.5);
                    break;
                case 3:
                    sync.SetLfoSyncDivision(static_cast<int>(unit(rng) * 30) - 4);
                    break;
                case 4:
                    sync.SetTempo(unit(rng) * 400.0 - 50.0);
                    break;
                default:
                    lfo1.SetWaveform(static_cast<LfoWave>(static_cast<int>(unit(rng) * 5)));
                    break;
                }
            }
            sync.Apply();
            const double a = lfo1.Tick();
            const double b = lfo2.Tick();
            ASSERT_TRUE(a >= -1.0 && a <= 1.0) << fs;
            ASSERT_TRUE(b >= -1.0 && b <= 1.0) << fs;
        }
    }
}

TEST(Lfo, TicksSettersAndSyncDoNotAllocate) {
    Lfo lfo1, lfo2;
    LfoTempoSync sync(lfo1, lfo2);
    test::AllocationScope scope;
    double sum = 0.0;
    for (int i = 0; i < 10000; ++i) {
        if (i % 100 == 0) {
            sync.SetLfoSync(i % 200 == 0);
            sync.SetLfoSyncDivision(i % 22);
            sync.SetTempo(100.0 + i % 50);
            sync.RestartSynced();
            lfo1.SetWaveform(static_cast<LfoWave>(i % 5));
        }
        sync.Apply();
        sum += lfo1.Tick() + lfo2.Tick();
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(scope.Count(), 0u);
}

} // namespace
} // namespace hlv
