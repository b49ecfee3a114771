// The MIDI and SysEx entry points through the headless host: thru, pitch bend range, the CC 7
// curve, CC 31, the sustain pedal per engine, CC 120..127, learned controllers and the host
// SysEx window.
#include "plugin/halvora.h"
#include "core/midi-input.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace hlv {
namespace {

using test::Cc;
using test::NoteOff;
using test::NoteOn;

// Tests that feed MIDI and SysEx into Halvora through the headless host's Process and Idle calls
// at 48 kHz and check the effect, either on the rendered audio (pitch, RMS level, silence) or on
// plug-in state and queues. CC 31 and host SysEx go through bounded queues that are drained on
// idle ticks, so those tests also check the fill limits and drop counters. Most cases build a
// fresh fixture so that no controller or queue state carries over between them.
constexpr double kRate = 48000.0;

TEST(HalvoraMidi, ThruEchoesEveryMessageForTheInstrumentOnly) {
    // The list mixes a note, a CC, a channel-2 bend, a system realtime clock byte and a program
    // change, so thru is checked for every kind of message, in order and with data bytes
    // unchanged.
    const std::vector<kit::MidiMsg> msgs = {NoteOn(60, 3, 2), Cc(74, 12), {0, 0xE1, 1, 70}, {0, 0xF8, 0, 0},
                                            {0, 0xC0, 5, 0},  NoteOff(60)};
    test::RenderFixture inst;
    inst.Prepare(kRate);
    inst.Host().ClearReports();
    inst.Host().Process(64, msgs);
    ASSERT_EQ(inst.Host().MidiOut().size(), msgs.size());
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_EQ(inst.Host().MidiOut()[i].status, msgs[i].status) << i;
        EXPECT_EQ(inst.Host().MidiOut()[i].data1, msgs[i].data1) << i;
        EXPECT_EQ(inst.Host().MidiOut()[i].data2, msgs[i].data2) << i;
    }
    // The effect variant receives the same messages through HandleMidiInput and must echo none of
    // them.
    test::HalvoraFixture fx(PluginVariant::kEffect);
    for (const auto& m : msgs) fx.Plugin().HandleMidiInput(m);
    EXPECT_TRUE(fx.Host().MidiOut().empty());
}

struct BendCase {
    std::uint8_t lsb, msb;
    double range;   // semitones
    double shift;   // expected semitones
};

TEST(HalvoraMidi, PitchBendMovesTheNoteByTheBendRange) {
    // The 14-bit bend is msb*128+lsb, centred at 8192. For example, 0/96 gives 12288, which is
    // 4096 above centre, or half of the range: 0.5*7 = 3.5 semitones. 127/127 gives 16383, which
    // is 8191/8192 of the range up, and 0/0 is the full range down.
    const BendCase cases[] = {{0, 64, 2.0, 0.0}, {127, 127, 2.0, 2.0 * 8191.0 / 8192.0}, {0, 0, 12.0, -12.0},
                              {0, 96, 7.0, 3.5}};
    for (const BendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.lsb) << "/" << int(c.msb) << " range " << c.range);
        test::RenderFixture f;
        f.SetPlain(Index(ParamId::BendRange), c.range);
        f.Prepare(kRate);
        // The bend comes before the note-on in the same block, so A4 (440 Hz) starts already bent.
        f.Render(12000, {{0, 0xE0, c.lsb, c.msb}, NoteOn(69)});
        EXPECT_DOUBLE_EQ(f.Plugin().PitchBend(), PitchBendFromMidi(c.lsb, c.msb));
        const auto held = f.Render(24000);
        // For the 3.5-semitone case the target is 440*2^(3.5/12), about 539 Hz. The peak is
        // searched within ±5% of it and must land within 1.5 cents.
        const double expected = 440.0 * std::exp2(c.shift / 12.0);
        const double hz = test::PeakFrequency(held, kRate, expected * 0.95, expected * 1.05);
        EXPECT_NEAR(test::CentsBetween(hz, expected), 0.0, 1.5);
    }
}

// Performance volume scales the voices before the chain: the level follows the curve.
TEST(HalvoraMidi, VolumeControllerFollowsTheCurve) {
    // A fresh fixture for each value means no CC 7 state carries over. The RMS is taken from the
    // second block, after the note has started.
    auto render = [](int cc7) {
        auto f = std::make_unique<test::RenderFixture>();
        f->Prepare(kRate);
        f->Render(12000, {Cc(7, cc7), NoteOn(60)});
        EXPECT_NEAR(f->Plugin().PerfVolumeCc(), cc7 / 127.0, 1e-12);
        EXPECT_NEAR(f->Plugin().PerfVolume(), PerfVolumeFromCc(cc7 / 127.0), 1e-12);
        return test::Rms(f->Render(12000));
    };
    const double full = render(127);
    ASSERT_GT(full, 0.01);
    for (int cc : {0, 64, 100}) EXPECT_NEAR(render(cc) / full, PerfVolumeFromCc(cc / 127.0), 1e-4) << cc;
}

TEST(HalvoraMidi, BendRangeControllerSetsTheParameterAtTheNextTick) {
    test::RenderFixture f;
    f.Prepare(kRate);
    IParam* range = f.Plugin().GetParam(Index(ParamId::BendRange));
    const double before = range->Value();
    // CC 31 value 16 is expected to give a range of 2 semitones, and value 8 gives 1.
    f.Host().Process(64, {Cc(31, 16)});
    EXPECT_DOUBLE_EQ(range->Value(), before) << "the audio thread only queues it";
    f.Host().Idle(20);
    EXPECT_NEAR(range->Value(), 2.0, 1e-9);

    // More changes in one block than the ring holds: the first 256 arrive, the rest drop.
    std::vector<kit::MidiMsg> many;
    // 300 changes in one block: indices 0..255 fill the 256-slot ring and the last 44 are dropped.
    for (int i = 0; i < 300; ++i) many.push_back(Cc(31, i < 256 ? 40 : 100));
    // The last entry that fits is set to 8, so a range of 1.0 after the idle tick shows that the
    // last queued value wins and that none of the dropped 100s applied.
    many[255] = Cc(31, 8);
    f.Host().Process(64, many);
    EXPECT_EQ(f.Plugin().BendRangeQueue().Dropped(), 44u);
    f.Host().Idle(20);
    EXPECT_NEAR(range->Value(), 1.0, 1e-9);
    EXPECT_TRUE(f.Plugin().BendRangeQueue().Empty());
}

// Each engine's sustain follows its own Hold setting (0 MIDI, 1 On, 2 Off).
TEST(HalvoraMidi, SustainPedalHoldsOnlyEnginesWhoseHoldIsMidi) {
    struct Case {
        int upperHold, lowerHold;
        bool upperSustains, lowerSustains;
    };
    for (const Case c : {Case{0, 0, true, true}, Case{0, 2, true, false}, Case{2, 0, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.upperHold << " " << c.lowerHold);
        test::RenderFixture f;
        // The expectations read output 0 as the upper engine and output 1 as the lower one.
        f.SetKeyMode(3);
        f.SetSeparate(true);
        f.SetChoice(Index(ParamId::HoldMode), c.upperHold, 3);
        f.SetChoice(Index(ParamId::LowerHoldMode), c.lowerHold, 3);
        f.Prepare(kRate);
        f.Render(4800, {Cc(64, 127), NoteOn(60)});
        // 96000 samples is two seconds after the note-off, long enough for an engine that does not
        // sustain to fall below 1e-3.
        f.Render(96000, {NoteOff(60)});
        EXPECT_EQ(test::Rms(f.Render(4800, {}, 0)) > 1e-3, c.upperSustains);
        EXPECT_EQ(test::Rms(f.Rendered(1)) > 1e-3, c.lowerSustains);
        // With the pedal released, both engines must decay below 1e-5 within a further two
        // seconds.
        f.Render(96000, {Cc(64, 0)});
        EXPECT_LT(test::Rms(f.Render(4800, {}, 0)), 1e-5);
        EXPECT_LT(test::Rms(f.Rendered(1)), 1e-5);
    }
}

TEST(HalvoraMidi, ControllersFrom123SilenceBothEnginesAnd120To122DoNot) {
    for (int cc = 120; cc <= 127; ++cc) {
        SCOPED_TRACE(cc);
        test::RenderFixture f;
        f.SetKeyMode(3);
        f.Prepare(kRate);
        f.Render(4800, {NoteOn(60, 0, 5), NoteOn(64, 0, 9)});
        f.Render(96000, {Cc(cc, 0, 0, 3)}); // any channel
        // After two seconds, controllers 120..122 leave the held notes sounding, while 123..127
        // silence both engines.
        EXPECT_EQ(test::Rms(f.Render(4800)) > 1e-3, cc < 123);
    }
}

TEST(HalvoraMidi, AllNotesOffResetsAnActiveArpeggiator) {
    test::RenderFixture f;
    f.SetPlain(FxSlotTypeIndex(0), 12); // the arpeggiator in slot 1
    f.Prepare(kRate);
    f.Host().Process(256, {NoteOn(60), NoteOn(64)});
    dsp::Arpeggiator* arp = f.Plugin().Chain().FindActiveArpeggiator();
    ASSERT_NE(arp, nullptr);
    // The generation counter changes when the arpeggiator resets, so comparing it before and after
    // shows that CC 123 reached it.
    const auto generation = arp->Generation();
    f.Host().Process(256, {Cc(123, 0)});
    EXPECT_NE(arp->Generation(), generation);
    f.Render(96000);
    EXPECT_LT(test::Rms(f.Render(4800)), 1e-5);
}

TEST(HalvoraMidi, ALearnedVolumeControllerNoLongerSetsThePerformanceVolume) {
    test::RenderFixture f;
    // Writing 7 to the CC-map parameter for PatchVolume teaches CC 7 to that parameter.
    f.SetPlain(kCcMapBase + Index(ParamId::PatchVolume), 7);
    ASSERT_EQ(f.Plugin().ParamCc(Index(ParamId::PatchVolume)), 7);
    f.Prepare(kRate);
    f.Host().Process(64, {Cc(7, 0)});
    EXPECT_DOUBLE_EQ(f.Plugin().PerfVolume(), 1.0);
    EXPECT_DOUBLE_EQ(f.Plugin().PerfVolumeCc(), 1.0);
    f.Host().Process(64, {Cc(11, 0)}); // an unlearned controller has no built-in meaning either
    EXPECT_DOUBLE_EQ(f.Plugin().PerfVolume(), 1.0);
}

// The payload bytes are i & 0x7F so that every byte stays below 0x80. The first byte is replaced
// by `first` and, when size > 1, the last byte by 0xF7.
kit::SysExFrame Frame(std::size_t size, std::uint8_t first = 0xF0) {
    kit::SysExFrame frame;
    frame.size = static_cast<std::int32_t>(size);
    for (std::size_t i = 0; i < size; ++i) frame.data[i] = static_cast<std::uint8_t>(i & 0x7F);
    if (size > 0) frame.data[0] = first;
    if (size > 1) frame.data[size - 1] = 0xF7;
    return frame;
}

TEST(HalvoraMidi, HostSysExOfSixTo511BytesIsQueued) {
    struct Case {
        std::size_t size;
        std::uint8_t first;
        bool queued;
    };
    // Only frames of 6..511 bytes that start with 0xF0 are queued. Five and 512 bytes fall outside
    // that window, a 0x41 first byte is refused, and so is an empty frame.
    const Case cases[] = {{5, 0xF0, false},  {6, 0xF0, true},    {255, 0xF0, true}, {511, 0xF0, true},
                          {512, 0xF0, false}, {10, 0x41, false}, {0, 0xF0, false}};
    for (const Case& c : cases) {
        test::RenderFixture f;
        f.Prepare(kRate);
        f.Host().Process(16, {}, {Frame(c.size, c.first)});
        auto& ring = f.Plugin().HostSysExQueue();
        ASSERT_EQ(ring.Size(), c.queued ? 1u : 0u) << c.size;
        if (!c.queued) continue;
        kit::SysExFrame out;
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out.offset, 0);
        EXPECT_EQ(out.size, static_cast<std::int32_t>(c.size));
        // A fresh frame of the same size is the reference, which checks that the bytes arrive
        // unchanged and that the offset is reset to 0.
        const auto in = Frame(c.size);
        EXPECT_TRUE(std::equal(in.data.begin(), in.data.begin() + static_cast<std::ptrdiff_t>(c.size), out.data.begin()));
    }
    kit::SysExFrame negative = Frame(8);
    // A negative size must be refused before any byte is read.
    negative.size = -3;
    test::RenderFixture f;
    f.Plugin().QueueHostSysEx(negative);
    EXPECT_TRUE(f.Plugin().HostSysExQueue().Empty());
    // A full ring drops what does not fit.
    std::vector<kit::SysExFrame> frames(70, Frame(12));
    // This fixture was never prepared, so Prepare comes before Process. The ring then takes 64 of
    // the 70 frames and counts 6 as dropped.
    f.Host().Prepare(kRate, 64);
    f.Host().Process(16, {}, frames);
    EXPECT_EQ(f.Plugin().HostSysExQueue().Size(), 64u);
    EXPECT_EQ(f.Plugin().HostSysExQueue().Dropped(), 6u);
}

} // namespace
} // namespace hlv
