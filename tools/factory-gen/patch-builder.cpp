// The factory generator's vocabulary; see patch-builder.h.
#include "tools/factory-gen/patch-builder.h"

#include "params/param-table.h"
#include "presets/patch-document.h"
#include "presets/patch-keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <span>

namespace hlv::factory {

using nlohmann::json;

std::uint64_t Rng::Next() {
    // Each call advances the state by a fixed increment and then scrambles it, so a given seed
    // always yields the same sequence of 64-bit values.
    std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// The top 53 bits are scaled by 2^-53, giving a double in [0, 1) that never reaches 1.
double Rng::Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
// Spreads evenly in the logarithm: lo = 100, hi = 10000 and a unit draw of 0.5 give 1000. lo and
// hi must be nonzero and of the same sign.
double Rng::Log(double lo, double hi) { return lo * std::pow(hi / lo, Unit()); }
// Both ends are inclusive: Int(1, 3) takes Next() % 3, which is 0..2, and adds 1 to give 1..3.
int Rng::Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }

// Takes the fractional part of 0.5 + phase + step * k. For dim 0 the step is about 0.926, so with
// phase 0, k = 0 gives 0.5 and k = 1 gives 1.426, which wraps to 0.426.
double Spread::At(int dim) const {
    // The R-sequence: steps of 1/g^(d+1) with g the plastic-like root of x^9 = x + 1, whose
    // powers are badly approximable together, so no two dimensions move in step.
    constexpr double g = 1.0800986411581424;
    // Each higher dimension divides by one more power of g, so its step is slightly smaller than
    // the one before.
    const double step = 1.0 / std::pow(g, dim + 1);
    const double x = 0.5 + phase + step * k;
    return x - std::floor(x);
}
// Uses the same geometric law as Rng::Log, but the position comes from this use's coordinate
// instead of a random draw.
double Spread::Log(double lo, double hi, int dim) const { return lo * std::pow(hi / lo, At(dim)); }

namespace {

// A linear scan that returns the first entry whose key matches, or -1 when none does.
int IndexOf(std::span<const ParamKeyEntry> table, const std::string& key) {
    for (const auto& e : table)
        if (key == e.key) return e.index;
    return -1;
}

// Continuous values are kept to four decimals: plenty for a knob, and readable files.
double Tidy(double n) { return std::round(std::clamp(n, 0.0, 1.0) * 10000.0) / 10000.0; }

// substr(6) drops the six characters "patch.", so "patch.assignMode" becomes
// "patch.lower.assignMode". It is only meaningful for keys that start with "patch.".
std::string Lower(const std::string& key, bool lower) { return lower ? "patch.lower." + key.substr(6) : key; }

} // namespace

// The four key tables are searched in this order, and the first match wins. An unknown key stops
// the whole program with exit code 2, so a misspelt recipe key never writes a file.
int ParamIndex(const std::string& key) {
    for (auto table : {std::span<const ParamKeyEntry>(kPatchParamKeys), std::span<const ParamKeyEntry>(kToneParamKeys),
                       std::span<const ParamKeyEntry>(kToneLfoSyncKeys), std::span<const ParamKeyEntry>(kToneRangeKeys)}) {
        const int i = IndexOf(table, key);
        if (i >= 0) return i;
    }
    std::cerr << "unknown key " << key << "\n";
    std::exit(2);
}

// The normalized value whose plain value is `plain` (the curves are monotonic either way).
double NormalizedOf(int index, double plain) {
    const ParamSpec& spec = ParamSpecFor(index);
    // Stepped parameters round to the nearest step and clamp it into range. With count 5, a plain
    // value of 3 gives 3/4 = 0.75; with a single step the result is 0.
    if (spec.stepped != 0) {
        const int k = std::clamp(static_cast<int>(std::lround(plain)), 0, spec.count - 1);
        return spec.count > 1 ? static_cast<double>(k) / (spec.count - 1) : 0.0;
    }
    // The direction is found from the curve's two ends, so the same bisection works for both
    // rising and falling curves.
    const bool rising = ParamSpecToPlain(index, 1.0) >= ParamSpecToPlain(index, 0.0);
    double lo = 0.0, hi = 1.0;
    // Sixty halvings narrow the interval far below the 0.0001 step that Tidy keeps. A plain value
    // outside the curve's span ends up pinned at 0 or 1.
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        // On a rising curve, a midpoint that lands below the target moves lo up; on a falling
        // curve the same test moves hi down instead.
        const bool below = ParamSpecToPlain(index, mid) < plain;
        (below == rising ? lo : hi) = mid;
    }
    return Tidy(0.5 * (lo + hi));
}

// The plain value is converted through the parameter table before it is stored, whereas Norm
// stores an already normalized value after Tidy.
void Tone::Set(const std::string& key, double plain) { params[key] = NormalizedOf(ParamIndex(key), plain); }
void Tone::Norm(const std::string& key, double n) { params[key] = Tidy(n); }
// Reads back through the table; at() requires the key to exist already, which InitPatch guarantees
// for every Init key.
double Tone::Plain(const std::string& key) const { return ParamSpecToPlain(ParamIndex(key), params.at(key).get<double>()); }

void Patch::Set(const std::string& key, double plain) { params[key] = NormalizedOf(ParamIndex(key), plain); }
void Patch::Norm(const std::string& key, double n) { params[key] = Tidy(n); }
// Rounds the plain key mode to an integer so it can be compared with the KeyMode values.
int Patch::KeyModeOf() const {
    return static_cast<int>(std::lround(ParamSpecToPlain(ParamIndex("patch.keyMode"), params.at("patch.keyMode").get<double>())));
}

// Starts from the built-in Init patch, so every key is present with its Init value.
Patch InitPatch() {
    // Every call parses the embedded Init document afresh, so each patch gets its own independent
    // copy.
    const json init = json::parse(kEmbeddedInitPatch);
    Patch p;
    p.params = init["patch"]["params"];
    p.a.params = init["patch"]["toneA"]["params"];
    p.b.params = init["patch"]["toneB"]["params"];
    return p;
}

// The six values are applied in the order listed in the header; mix goes in as a normalized value
// and the rest as plain values.
void Oscs(Tone& t, std::array<Num, 6> a) {
    t.Set("vco1.range", a[0]);
    t.Set("vco1.wave", a[1]);
    t.Set("vco2.range", a[2]);
    t.Set("vco2.wave", a[3]);
    t.Set("vco2.fineTune", a[4]);
    t.Norm("vco.mix", a[5]);
}
void Filter(Tone& t, std::array<Num, 4> a) {
    t.Set("vcf.cutoff", a[0]);
    t.Norm("vcf.resonance", a[1]);
    t.Set("vcf.envAmount", a[2]);
    t.Norm("vcf.keyFollow", a[3]);
}
void Env(Tone& t, int which, std::array<Num, 5> a) {
    const std::string e = which == 1 ? "env1." : "env2.";
    // The attack is floored at 2 ms whatever the recipe passes.
    t.Set(e + "attack", std::max<double>(a[0], 2.0));
    t.Set(e + "decay", a[1]);
    t.Set(e + "sustain", a[2]);
    t.Set(e + "release", a[3]);
    t.Norm(e + "keyFollow", a[4]);
}
void Vibrato(Tone& t, std::array<Num, 3> a) {
    t.Set("lfo1.rate", a[0]);
    // Vibrato always sets LFO-1 to wave 0, overriding whatever was set before.
    t.Set("lfo1.wave", 0);
    t.Set("vcoMod.lfoAmount", a[1]);
    t.Set("lfo1.delay", a[2]);
}
void Pwm(Tone& t, std::array<Num, 3> a) {
    t.Set("pwm.pulseWidth", a[0]);
    t.Norm("pwm.amount", a[1]);
    t.Set("pwm.source", a[2]);
}
void PitchEnv(Tone& t, double semis, int vco1Mode, int vco2Mode) {
    t.Set("vcoMod.env1Amount", semis);
    t.Set("vco1.modMode", vco1Mode);
    t.Set("vco2.modMode", vco2Mode);
}
void Semitones(Tone& t, int vco, int semisFrom8ft) {
    const std::string v = vco == 1 ? "vco1." : "vco2.";
    t.Set(v + "rangeKnob", 1);
    // 24 stands for 8' C, so semisFrom8ft = -5 stores 19. The clamp keeps the result within two
    // octaves either way.
    t.Set(v + "rangeSemi", std::clamp(24 + semisFrom8ft, 0, 48));
}
void Velocity(Tone& t, double level, double time) {
    t.Norm("dynamics.level", level);
    t.Norm("dynamics.time", time);
}

// Unison uses assign mode 1 and anything else uses 0. Detune is zeroed when unison is off, so no
// unused value is kept.
void Mono(Patch& p, bool unison, double detune, bool lower) {
    p.Set(Lower("patch.assignMode", lower), unison ? 1 : 0);
    p.Norm(Lower("patch.unisonDetune", lower), unison ? detune : 0.0);
}
void Poly(Patch& p, bool poly2, bool lower) { p.Set(Lower("patch.assignMode", lower), poly2 ? 4 : 3); }
void Glide(Patch& p, double ms, bool lower) { p.Set(Lower("patch.portamentoTime", lower), ms); }
// Bend range and modes are written to both the upper and lower part in every case.
void Bend(Patch& p, double semis, int vco1Mode, int vco2Mode) {
    for (const bool lower : {false, true}) {
        p.Set(Lower("patch.bendRange", lower), semis);
        p.Set(Lower("patch.vco1BendMode", lower), vco1Mode);
        p.Set(Lower("patch.vco2BendMode", lower), vco2Mode);
    }
}
// The stored index is shift + 2, so a shift of 0 stores 2 and -1 stores 1.
void Octave(Patch& p, int shift, bool lower) { p.Set(Lower("patch.octaveShift", lower), shift + 2); }
void HoldOff(Patch& p) {
    p.Set("patch.holdMode", 2);
    p.Set("patch.lower.holdMode", 2);
}
// LFO-2 mode 0 routes pressure to vibrato at the given rate. TouchBrightness sets mode 1 and
// leaves the rate alone.
void TouchVibrato(Patch& p, double sens, double lfo2Hz, bool lower) {
    p.Set(Lower("patch.aftertouchSensitivity", lower), sens);
    p.Set(Lower("patch.lfo2Mode", lower), 0);
    p.Set(Lower("patch.lfo2Rate", lower), lfo2Hz);
}
void TouchBrightness(Patch& p, double sens, bool lower) {
    p.Set(Lower("patch.aftertouchSensitivity", lower), sens);
    p.Set(Lower("patch.lfo2Mode", lower), 1);
}
void SyncedLfo2(Patch& p, int division) {
    p.Set("patch.lfo2Sync", 1);
    p.Set("patch.lfo2SyncDiv", division);
}
void SyncedLfo1(Tone& t, int division) {
    t.Set("lfo1.sync", 1);
    t.Set("lfo1.syncDiv", division);
}
void Dual(Patch& p, double balance, bool separate) {
    p.Set("patch.keyMode", kDual);
    p.Norm("patch.balance", balance);
    p.Set("patch.stereoMode", separate ? 1 : 0);
}
void Split1(Patch& p, int splitKey, double balance) {
    p.Set("patch.keyMode", kSplit1);
    // A whole MIDI note, exactly on its step (21..108 over 0..1).
    p.params["patch.splitPoint"] = (splitKey - 21) / 87.0;
    p.Norm("patch.balance", balance);
}
// Copies the whole Upper tone, every key included, over the Lower one.
void MirrorTones(Patch& p) { p.b = p.a; }

void KeepLfo2WhereHeard(Patch& p) {
    const Patch init = InitPatch();
    for (const bool lower : {false, true}) {
        // The upper part always counts as played; the lower one counts only when the key mode is
        // not Whole.
        const bool played = !lower || p.KeyModeOf() != kWhole;
        // The mode is tested on its stored normalized value: anything under 0.5 counts as the
        // vibrato mode.
        const bool vibrato = p.params.at(Lower("patch.lfo2Mode", lower)).get<double>() < 0.5;
        // Only a played part with vibrato mode and a sensitivity above zero keeps its LFO-2
        // settings. Every other part has rate, sync and division put back to their Init values.
        if (played && vibrato && p.params.at(Lower("patch.aftertouchSensitivity", lower)).get<double>() > 0.0) continue;
        for (const char* key : {"patch.lfo2Rate", "patch.lfo2Sync", "patch.lfo2SyncDiv"})
            p.params[Lower(key, lower)] = init.params.at(Lower(key, lower));
    }
}

// ---- Effects: each value mapped back through its effect's own knob law.
namespace {

// These numbers are written as the plain value of each slot's "type" key.
enum FxType {
    kFxSynthChorus = 1, kFxStudioChorus = 2, kFxDigitalChorus = 3, kFxDelay = 4, kFxPhaser = 5, kFxFlanger = 6,
    kFxEq = 7, kFxCompressor = 8, kFxDistortion = 9, kFxReverb = 10, kFxPitchChorus = 11, kFxArpeggiator = 12
};

// The type is set as a plain value, and the eight p values pass through Tidy, so anything outside
// 0..1 is clamped. Slots an effect does not use receive 0.
void Fx(Patch& p, int slot, int type, std::array<double, 8> values) {
    const std::string base = "patch.fx" + std::to_string(slot) + ".";
    p.Set(base + "type", type);
    for (int k = 0; k < 8; ++k) p.Norm(base + "p" + std::to_string(k), values[static_cast<std::size_t>(k)]);
}
// v for x = lo x ratio^v.
double ExpKnob(double x, double lo, double ratio) { return std::log(x / lo) / std::log(ratio); }
// The EQ's gain law: -36 dB at 0, 0 dB at 0.5, +12 dB at 1.
double EqGain(double db) { return db < 0.0 ? 0.5 + db / 72.0 : 0.5 + db / 24.0; }
// Maps index i of count choices onto 0..1: Choice(2, 3) = 1.0 and Choice(1, 4) is about 0.333.
double Choice(double i, double count) { return i / (count - 1.0); }

} // namespace

void SynthChorus(Patch& p, int slot, std::array<Num, 4> a) {
    Fx(p, slot, kFxSynthChorus, {a[0], Choice(a[1], 3), a[2] / 2.0, a[3], 0, 0, 0, 0});
}
void StudioChorus(Patch& p, int slot, std::array<Num, 2> a) {
    Fx(p, slot, kFxStudioChorus, {Choice(a[0], 4), a[1] / 2.0, 0, 0, 0, 0, 0, 0});
}
void DigitalChorus(Patch& p, int slot, std::array<Num, 7> a) {
    // The rate knob runs from 0.05 Hz up to 6 Hz, and the voice count is shifted down by one
    // before Choice, so 3 voices give 2/3.
    Fx(p, slot, kFxDigitalChorus,
       {ExpKnob(a[0], 0.05, 120.0), a[1] / 15.0, a[2] / 2.0, a[3] / 0.7, a[4], Choice(a[5] - 1, 4), a[6], 0});
}
void SyncDelay(Patch& p, int slot, std::array<Num, 6> a) {
    // p0 = 0 selects synced timing. The tone knob spans 500 Hz to 18 kHz, so 3000 Hz gives log 6 /
    // log 36 = 0.5.
    Fx(p, slot, kFxDelay, {0, a[0] / 11.0, 0.5, a[1], a[2] / 0.95, ExpKnob(a[3], 500.0, 36.0), a[4] / 2.0, a[5]});
}
void FreeDelay(Patch& p, int slot, std::array<Num, 6> a) {
    // p0 = 1 selects free timing, with the delay time on a 1..2000 ms geometric law.
    Fx(p, slot, kFxDelay, {1, 0.5, ExpKnob(a[0], 1.0, 2000.0), a[1], a[2] / 0.95, ExpKnob(a[3], 500.0, 36.0), a[4] / 2.0, a[5]});
}
void Phaser(Patch& p, int slot, std::array<Num, 8> a) {
    // Stage counts between the listed ones take the next step up: 5 maps to index 1, the 6-stage
    // setting, and anything above 8 maps to index 3.
    const double stages = a[3] <= 4 ? 0 : a[3] <= 6 ? 1 : a[3] <= 8 ? 2 : 3;
    Fx(p, slot, kFxPhaser, {ExpKnob(a[0], 0.05, 200.0), a[1], a[2] / 0.97, stages / 3.0, ExpKnob(a[4], 200.0, 20.0), a[5],
                            a[6], ExpKnob(a[7], 0.5, 8.0)});
}
void Flanger(Patch& p, int slot, std::array<Num, 8> a) {
    Fx(p, slot, kFxFlanger, {ExpKnob(a[0], 0.05, 160.0), a[1] / 2.0, a[2] / 0.97, ExpKnob(a[3], 0.5, 24.0), a[4], a[5],
                             a[6] != 0 ? 1.0 : 0.0, a[7] != 0 ? 1.0 : 0.0});
}
void Eq(Patch& p, int slot, std::array<Num, 6> a) {
    // EqGain splits at 0 dB: -6 dB gives 0.5 - 6/72 ≈ 0.417, while +6 dB gives 0.75.
    Fx(p, slot, kFxEq, {EqGain(a[0]), ExpKnob(a[1], 50.0, 10.0), EqGain(a[2]), ExpKnob(a[3], 200.0, 25.0), EqGain(a[4]),
                        ExpKnob(a[5], 2000.0, 6.0), 0, 0});
}
void Compressor(Patch& p, int slot, std::array<Num, 7> a) {
    // Threshold is linear over -60..0 dB. The ratio goes through a square root, so ratio 1 maps to
    // 0, ratio 20 to 1, and ratio 4 to sqrt(3/19) ≈ 0.40.
    Fx(p, slot, kFxCompressor, {(a[0] + 60.0) / 60.0, std::sqrt((a[1] - 1.0) / 19.0), ExpKnob(a[2], 0.1, 2000.0),
                                ExpKnob(a[3], 5.0, 200.0), a[4], Choice(a[5], 4), a[6] / 24.0, 0});
}
void Distortion(Patch& p, int slot, std::array<Num, 4> a) {
    // Output below 0 dB maps -24..0 onto 0..0.5, and above it maps 0..+12 onto 0.5..1, so -12 dB
    // gives 0.25.
    const double out = a[2] < 0.0 ? (a[2] + 24.0) / 48.0 : 0.5 + a[2] / 24.0;
    Fx(p, slot, kFxDistortion, {Choice(a[0], 5), a[1] / 36.0, out, a[3], 0, 0, 0, 0});
}
void Reverb(Patch& p, int slot, std::array<Num, 8> a) {
    // Decay runs from 0.3 s to 10 s on a geometric law, and pre-delay is linear over 0..200 ms.
    Fx(p, slot, kFxReverb, {Choice(a[0], 3), a[1] / 200.0, ExpKnob(a[2], 0.3, 100.0 / 3.0), a[3], a[4],
                            ExpKnob(a[5], 1000.0, 16.0), a[6] / 2.0, a[7]});
}
void PitchChorus(Patch& p, int slot, std::array<Num, 8> a) {
    // Both detunes are centred on 0.5 with 100 cents per full unit, so a setting of +10 cents
    // gives 0.6.
    Fx(p, slot, kFxPitchChorus, {a[0] / 100.0 + 0.5, a[1] / 100.0 + 0.5, a[2] / 500.0, a[3] / 500.0, a[4],
                                 ExpKnob(a[5], 0.05, 120.0), a[6] / 0.7, a[7]});
}
void Arpeggio(Patch& p, int slot, std::array<Num, 6> a) {
    // Octaves 1..4 map onto four choices, gate 0.05..1 is stretched over 0..1, and swing 0.5..0.75
    // likewise becomes 0..1.
    Fx(p, slot, kFxArpeggiator, {Choice(a[0], 6), Choice(a[1] - 1, 4), a[2] / 11.0, (a[3] - 0.05) / 0.95,
                                 (a[4] - 0.5) / 0.25, a[5], 0, 0});
}

} // namespace hlv::factory
