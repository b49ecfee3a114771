// hlv-factory-gen: writes the factory library (presets/factory/: the patches and the two MIDI
// maps) from the sound recipes below.
//
//   hlv-factory-gen OUT_DIR [--levels TABLE] [--list FILE]
//
// Every patch is drawn from a designed template of its family, varied inside musical ranges by
// a fixed-seed generator whose raw 64-bit draws are turned into numbers here (library
// distributions differ between standard libraries), so the output is the same byte for byte
// on every machine. Values are set in the parameters' own units (Hz, ms, semitones, choice
// indices) and converted through the parameter table, so a recipe reads like a panel.
//
// Levels: "patch.volume" comes from the level table (levels.tsv beside this file, one line per
// patch: gain in dB, the family whose test phrase measures it, the path), which
// tools/factory-gen/level-factory fills from renders; the generator itself renders nothing.
// --list writes that table for the tree just generated, with the gains it used.
#include "core/version.h"
#include "kit/param.h"
#include "midi/midi-map-file.h"
#include "params/param-declarations.h"
#include "params/param-layout.h"
#include "params/tone-params.h"
#include "params/param-table.h"
#include "presets/patch-document.h"
#include "presets/patch-keys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// splitmix64: small, fixed and fully specified.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : mState(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1) from the top 53 bits.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Geometric spread, for times and frequencies.
    double Log(double lo, double hi) { return lo * std::pow(hi / lo, Unit()); }
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool Chance(double p) { return Unit() < p; }
    template <class T> const T& Pick(const std::vector<T>& v) { return v[Next() % v.size()]; }

private:
    std::uint64_t mState;
};

// A recipe argument: the knob's plain value, an index or a measure alike.
struct Num {
    double v = 0.0;
    Num() = default;
    Num(double x) : v(x) {} // NOLINT: implicit, so recipes read as plain numbers
    operator double() const { return v; }
};

int IndexOf(std::span<const hlv::ParamKeyEntry> table, const std::string& key) {
    for (const auto& e : table)
        if (key == e.key) return e.index;
    return -1;
}

int ParamIndex(const std::string& key) {
    for (auto table : {std::span<const hlv::ParamKeyEntry>(hlv::kPatchParamKeys),
                       std::span<const hlv::ParamKeyEntry>(hlv::kToneParamKeys),
                       std::span<const hlv::ParamKeyEntry>(hlv::kToneLfoSyncKeys),
                       std::span<const hlv::ParamKeyEntry>(hlv::kToneRangeKeys)}) {
        const int i = IndexOf(table, key);
        if (i >= 0) return i;
    }
    std::cerr << "unknown key " << key << "\n";
    std::exit(2);
}

// Continuous values are kept to four decimals: plenty for a knob, and readable files.
double Tidy(double n) { return std::round(std::clamp(n, 0.0, 1.0) * 10000.0) / 10000.0; }

// The normalized value whose plain value is `plain` (the curves are monotonic either way).
double NormalizedOf(int index, double plain) {
    const hlv::ParamSpec& spec = hlv::ParamSpecFor(index);
    if (spec.stepped != 0) {
        const int k = std::clamp(static_cast<int>(std::lround(plain)), 0, spec.count - 1);
        return spec.count > 1 ? static_cast<double>(k) / (spec.count - 1) : 0.0;
    }
    const bool rising = hlv::ParamSpecToPlain(index, 1.0) >= hlv::ParamSpecToPlain(index, 0.0);
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        const bool below = hlv::ParamSpecToPlain(index, mid) < plain;
        (below == rising ? lo : hi) = mid;
    }
    return Tidy(0.5 * (lo + hi));
}

// One engine's settings, by key, as normalized values.
struct Tone {
    json params = json::object();
    void Set(const std::string& key, double plain) { params[key] = NormalizedOf(ParamIndex(key), plain); }
    void Norm(const std::string& key, double n) { params[key] = Tidy(n); }
};

struct Patch {
    std::string category; // the vocabulary tag the sound belongs to
    std::string name;
    json params = json::object();
    Tone a, b;
    std::vector<std::string> tags; // "meta"."tags", written only when not empty
    void Set(const std::string& key, double plain) { params[key] = NormalizedOf(ParamIndex(key), plain); }
    void Norm(const std::string& key, double n) { params[key] = Tidy(n); }
};

// Starts from the built-in Init patch, so every key is present with its Init value.
Patch InitPatch() {
    const json init = json::parse(hlv::kEmbeddedInitPatch);
    Patch p;
    p.params = init["patch"]["params"];
    p.a.params = init["patch"]["toneA"]["params"];
    p.b.params = init["patch"]["toneB"]["params"];
    return p;
}

// ---- Effect slots (type ids and parameter meanings of the effect chain) ----
enum FxType { kFxSynthChorus = 1, kFxStudioChorus = 2, kFxDelay = 4, kFxPhaser = 5, kFxReverb = 10, kFxArp = 12 };

void Fx(Patch& p, int slot, int type, std::array<double, 8> values) {
    const std::string base = "patch.fx" + std::to_string(slot) + ".";
    p.Set(base + "type", type);
    for (int k = 0; k < 8; ++k) p.Norm(base + "p" + std::to_string(k), values[static_cast<std::size_t>(k)]);
}
void Chorus(Patch& p, int slot, Rng& r, double amount) {
    Fx(p, slot, kFxSynthChorus, {static_cast<double>(r.Int(0, 1)), r.Int(0, 2) / 2.0, r.Range(0.7, 1.0), amount, 0, 0, 0, 0});
}
void StudioChorus(Patch& p, int slot, Rng& r) {
    Fx(p, slot, kFxStudioChorus, {r.Int(0, 3) / 3.0, r.Range(0.6, 1.0), 0, 0, 0, 0, 0, 0});
}
// Tempo-synced delay: division index into the 12 note values (6 = 1/8, 8 = 1/8., 9 = 1/4).
void SyncDelay(Patch& p, int slot, Rng& r, std::array<Num, 2> a) {
    const double division = a[0], mix = a[1];
    Fx(p, slot, kFxDelay, {0, division / 11.0, 0.5, static_cast<double>(r.Int(0, 1)), r.Range(0.25, 0.5), r.Range(0.35, 0.7),
                           r.Range(0.8, 1.2) / 2.0, mix});
}
void Reverb(Patch& p, int slot, Rng& r, std::array<Num, 3> a) {
    const double mode = a[0], decayKnob = a[1], mix = a[2];
    Fx(p, slot, kFxReverb, {mode / 2.0, r.Range(0.05, 0.3), decayKnob, r.Range(0.3, 0.6), r.Range(0.6, 0.9), r.Range(0.45, 0.75),
                            r.Range(0.8, 1.0) / 2.0 + 0.25, mix});
}
void Phaser(Patch& p, int slot, Rng& r) {
    Fx(p, slot, kFxPhaser, {r.Range(0.05, 0.25), r.Range(0.3, 0.6), r.Range(0.2, 0.6), r.Int(0, 3) / 3.0, r.Range(0.3, 0.6),
                            r.Range(0.4, 0.8), r.Range(0.35, 0.5), r.Range(0.2, 0.5)});
}
// Arpeggiator: mode 0..5, octaves 1..4, rate index into the note values, hold off.
void Arp(Patch& p, int slot, Rng& r, std::array<Num, 3> a) {
    const double mode = a[0], octaves = a[1], rate = a[2];
    Fx(p, slot, kFxArp, {mode / 5.0, (octaves - 1) / 3.0, rate / 11.0, r.Range(0.35, 0.8), r.Range(0.0, 0.3), 0, 0, 0});
}

// ---- Tone building blocks (plain units) ----
// Ranges: VCO1 0 32' .. 4 2'; VCO2 0 LOW, 1 32' .. 5 2', 6 HI. Waves: VCO1 tri/saw/pulse/square,
// VCO2 tri/saw/pulse/noise. ENV-2 shapes the amplifier, ENV-1 the filter and the modulations.
// Arguments come as braced lists: their draws then happen left to right on every compiler.
void Oscs(Tone& t, std::array<Num, 6> a) {
    const double r1 = a[0], w1 = a[1], r2 = a[2], w2 = a[3], fineCents = a[4], mix = a[5];
    t.Set("vco1.range", r1);
    t.Set("vco1.wave", w1);
    t.Set("vco2.range", r2);
    t.Set("vco2.wave", w2);
    t.Set("vco2.fineTune", fineCents);
    t.Norm("vco.mix", mix);
}
void Filter(Tone& t, std::array<Num, 4> a) {
    const double hz = a[0], res = a[1], envOct = a[2], keyFollow = a[3];
    t.Set("vcf.cutoff", hz);
    t.Norm("vcf.resonance", res);
    t.Set("vcf.envSelect", 0);
    t.Set("vcf.envAmount", envOct);
    t.Norm("vcf.keyFollow", keyFollow);
}
// Attack, decay, sustain, release and key follow (0 when left out).
void Env(Tone& t, int which, std::array<Num, 5> a) {
    const double aMs = a[0], dMs = a[1], sustain = a[2], rMs = a[3], keyFollow = a[4];
    const std::string e = which == 1 ? "env1." : "env2.";
    t.Set(e + "attack", std::max(aMs, 2.0));
    t.Set(e + "decay", dMs);
    t.Set(e + "sustain", sustain);
    t.Set(e + "release", rMs);
    t.Norm(e + "keyFollow", keyFollow);
}
void Vibrato(Tone& t, std::array<Num, 3> a) {
    const double hz = a[0], semis = a[1], delayMs = a[2];
    t.Set("lfo1.rate", hz);
    t.Set("lfo1.wave", 0);
    t.Set("lfo1.delay", delayMs);
    t.Set("vcoMod.lfoAmount", semis);
    t.Set("vco1.modMode", 0);
    t.Set("vco2.modMode", 0);
}
void Pwm(Tone& t, std::array<Num, 3> a) {
    const double widthPct = a[0], amount = a[1], source = a[2];
    t.Set("pwm.pulseWidth", widthPct);
    t.Norm("pwm.amount", amount);
    t.Set("pwm.source", source);
}

void Mono(Patch& p, Rng& r, bool unison) {
    p.Set("patch.assignMode", unison ? 1 : 0);
    if (unison) p.Norm("patch.unisonDetune", r.Range(0.12, 0.35));
}
void Poly(Patch& p) { p.Set("patch.assignMode", 3); }
void Glide(Patch& p, double ms) { p.Set("patch.portamentoTime", ms); }

// The Upper tone copied to the Lower one, so a Whole patch switched to Dual plays alike.
void MirrorTones(Patch& p) { p.b = p.a; }
void Split(Patch& p, Rng& r) {
    p.Set("patch.keyMode", 1);
    // A whole MIDI note, exactly on its step (21..108 over 0..1).
    p.params["patch.splitPoint"] = (r.Int(48, 60) - 21) / 87.0;
}
void Dual(Patch& p, Rng& r) {
    p.Set("patch.keyMode", 3);
    p.Norm("patch.balance", r.Range(0.4, 0.6));
}

// ---- Templates ----
// Every patch draws from the one generator in turn: a recipe change that keeps its number of
// draws (new ranges, not new draws) leaves every other patch as it was.
using Template = std::function<void(Patch&, Rng&)>;

void BassTemplates(std::vector<Template>& t) {
    t.push_back([](Patch& p, Rng& r) { // round saw bass, short filter pluck
        Mono(p, r, r.Chance(0.3));
        Oscs(p.a, {1, 1, r.Chance(0.5) ? 2 : 3, 1, r.Range(4, 9), r.Range(0.35, 0.6)});
        Filter(p.a, {r.Log(180, 600), r.Range(0.15, 0.45), r.Range(2.5, 4.5), r.Range(0.3, 0.6)});
        Env(p.a, 1, {2, r.Log(90, 320), r.Range(0.0, 0.2), r.Log(80, 200)});
        Env(p.a, 2, {2, r.Log(300, 900), r.Range(0.75, 1.0), r.Log(60, 180)});
        if (r.Chance(0.35)) Glide(p, r.Log(40, 160));
    });
    t.push_back([](Patch& p, Rng& r) { // square sub with a firm body
        Mono(p, r, false);
        Oscs(p.a, {r.Chance(0.5) ? 0 : 1, 3, 3, r.Chance(0.5) ? 0 : 2, r.Range(-6, 6), r.Range(0.25, 0.5)});
        Pwm(p.a, {r.Range(30, 45), 0, 0});
        Filter(p.a, {r.Log(250, 800), r.Range(0.05, 0.3), r.Range(1.5, 3.0), r.Range(0.2, 0.5)});
        Env(p.a, 1, {2, r.Log(120, 400), r.Range(0.1, 0.3), r.Log(60, 150)});
        Env(p.a, 2, {2, r.Log(400, 1500), 1.0, r.Log(40, 120)});
    });
    t.push_back([](Patch& p, Rng& r) { // resonant acid-style squelch with glide
        Mono(p, r, false);
        Oscs(p.a, {1, r.Chance(0.6) ? 1 : 3, 3, 1, r.Range(-3, 3), r.Range(0.0, 0.2)});
        Filter(p.a, {r.Log(120, 350), r.Range(0.55, 0.78), r.Range(3.5, 6.0), r.Range(0.2, 0.5)});
        Env(p.a, 1, {2, r.Log(60, 220), r.Range(0.0, 0.15), r.Log(50, 140)});
        Env(p.a, 2, {2, r.Log(200, 600), r.Range(0.7, 0.95), r.Log(40, 120)});
        Glide(p, r.Log(50, 140));
    });
    t.push_back([](Patch& p, Rng& r) { // synced growl: VCO2 swept by ENV-1
        Mono(p, r, r.Chance(0.4));
        Oscs(p.a, {1, 1, 3, 1, 0, r.Range(0.55, 0.8)});
        p.a.Set("sync.mode", 1);
        p.a.Set("vcoMod.env1Amount", r.Range(5, 12));
        p.a.Set("vco1.modMode", 1);
        p.a.Set("vco2.modMode", 0);
        Filter(p.a, {r.Log(300, 900), r.Range(0.1, 0.35), r.Range(1.5, 3.0), r.Range(0.3, 0.6)});
        Env(p.a, 1, {2, r.Log(100, 350), r.Range(0.0, 0.25), r.Log(60, 150)});
        Env(p.a, 2, {2, r.Log(300, 1200), r.Range(0.8, 1.0), r.Log(50, 140)});
    });
}

void BrassTemplates(std::vector<Template>& t) {
    t.push_back([](Patch& p, Rng& r) { // two detuned saws, filter swell, chorus
        Poly(p);
        Oscs(p.a, {2, 1, 3, 1, r.Range(5, 12), r.Range(0.45, 0.55)});
        Filter(p.a, {r.Log(400, 1200), r.Range(0.05, 0.25), r.Range(2.5, 4.0), r.Range(0.4, 0.7)});
        Env(p.a, 1, {r.Log(30, 150), r.Log(300, 900), r.Range(0.45, 0.75), r.Log(200, 500)});
        Env(p.a, 2, {r.Log(8, 40), r.Log(400, 1200), r.Range(0.85, 1.0), r.Log(200, 500)});
        Chorus(p, 1, r, r.Range(0.4, 0.8));
        if (r.Chance(0.4)) Reverb(p, 2, r, {1, r.Range(0.25, 0.45), r.Range(0.12, 0.22)});
    });
    t.push_back([](Patch& p, Rng& r) { // bright stabs with a short fall
        Poly(p);
        Oscs(p.a, {2, 1, r.Chance(0.5) ? 3 : 4, r.Chance(0.5) ? 1 : 2, r.Range(3, 9), r.Range(0.4, 0.6)});
        Pwm(p.a, {r.Range(25, 40), 0, 0});
        Filter(p.a, {r.Log(700, 2000), r.Range(0.1, 0.3), r.Range(2.0, 3.5), r.Range(0.5, 0.8)});
        Env(p.a, 1, {r.Log(30, 80), r.Log(150, 450), r.Range(0.3, 0.55), r.Log(150, 350)});
        Env(p.a, 2, {2, r.Log(200, 700), r.Range(0.6, 0.9), r.Log(150, 350)});
        Chorus(p, 1, r, r.Range(0.3, 0.6));
    });
    t.push_back([](Patch& p, Rng& r) { // PWM poly, slow-breathing
        Poly(p);
        Oscs(p.a, {2, 2, 3, 1, r.Range(4, 10), r.Range(0.35, 0.55)});
        Pwm(p.a, {r.Range(20, 40), r.Range(0.3, 0.6), 1});
        p.a.Set("lfo1.rate", r.Log(0.4, 1.5));
        Filter(p.a, {r.Log(600, 1800), r.Range(0.05, 0.2), r.Range(1.5, 3.0), r.Range(0.4, 0.7)});
        Env(p.a, 1, {r.Log(40, 150), r.Log(400, 1500), r.Range(0.5, 0.8), r.Log(300, 800)});
        Env(p.a, 2, {r.Log(10, 60), r.Log(500, 1500), r.Range(0.85, 1.0), r.Log(300, 800)});
        StudioChorus(p, 1, r);
        Reverb(p, 2, r, {r.Int(0, 1), r.Range(0.3, 0.5), r.Range(0.12, 0.25)});
    });
}

void KeyboardTemplates(std::vector<Template>& t) {
    t.push_back([](Patch& p, Rng& r) { // decaying electric-piano-like tone
        Poly(p);
        Oscs(p.a, {2, 0, 4, 0, r.Range(2, 6), r.Range(0.25, 0.45)});
        Filter(p.a, {r.Log(900, 2500), r.Range(0.0, 0.15), r.Range(1.0, 2.5), r.Range(0.6, 0.9)});
        Env(p.a, 1, {2, r.Log(300, 900), 0.0, r.Log(200, 500), r.Range(0.3, 0.6)});
        Env(p.a, 2, {2, r.Log(1500, 4000), r.Range(0.0, 0.15), r.Log(250, 600), r.Range(0.3, 0.6)});
        Chorus(p, 1, r, r.Range(0.3, 0.6));
    });
    t.push_back([](Patch& p, Rng& r) { // clav-like bite: narrow pulse, fast filter decay
        Poly(p);
        Oscs(p.a, {2, 2, 3, 2, r.Range(1, 4), r.Range(0.4, 0.6)});
        Pwm(p.a, {r.Range(10, 22), 0, 0});
        Filter(p.a, {r.Log(600, 1500), r.Range(0.25, 0.5), r.Range(2.5, 4.5), r.Range(0.6, 0.9)});
        Env(p.a, 1, {2, r.Log(80, 200), r.Range(0.05, 0.2), r.Log(60, 150), r.Range(0.3, 0.5)});
        Env(p.a, 2, {2, r.Log(800, 2500), r.Range(0.0, 0.25), r.Log(60, 160), r.Range(0.2, 0.5)});
        if (r.Chance(0.5)) Phaser(p, 1, r);
    });
    t.push_back([](Patch& p, Rng& r) { // organ: full sustain, footages stacked
        Poly(p);
        Oscs(p.a, {2, r.Chance(0.5) ? 3 : 0, r.Chance(0.5) ? 4 : 5, 0, r.Range(-2, 2), r.Range(0.4, 0.6)});
        Filter(p.a, {r.Log(2000, 6000), 0.0, 0.0, r.Range(0.5, 0.8)});
        Env(p.a, 1, {2, 200, 1.0, 30});
        Env(p.a, 2, {2, 200, 1.0, r.Log(20, 60)});
        p.a.Set("env2.dynamics", 1); // organs play at one level
        StudioChorus(p, 1, r);
        if (r.Chance(0.5)) Reverb(p, 2, r, {2, r.Range(0.2, 0.4), r.Range(0.1, 0.2)});
    });
    t.push_back([](Patch& p, Rng& r) { // plucked string: bright attack, key-scaled decay
        Poly(p);
        Oscs(p.a, {2, 1, 3, 2, r.Range(3, 8), r.Range(0.4, 0.6)});
        Pwm(p.a, {r.Range(25, 40), 0, 0});
        Filter(p.a, {r.Log(400, 1000), r.Range(0.1, 0.3), r.Range(3.0, 5.0), r.Range(0.5, 0.9)});
        Env(p.a, 1, {2, r.Log(150, 450), 0.0, r.Log(150, 400), r.Range(0.4, 0.7)});
        Env(p.a, 2, {2, r.Log(600, 1800), 0.0, r.Log(200, 500), r.Range(0.4, 0.7)});
        Chorus(p, 1, r, r.Range(0.3, 0.5));
    });
}

void LeadTemplates(std::vector<Template>& t) {
    t.push_back([](Patch& p, Rng& r) { // solo saw with glide and delayed vibrato
        Mono(p, r, false);
        Oscs(p.a, {2, 1, 3, r.Chance(0.5) ? 1 : 2, r.Range(4, 12), r.Range(0.45, 0.55)});
        Filter(p.a, {r.Log(800, 2500), r.Range(0.15, 0.4), r.Range(1.5, 3.0), r.Range(0.5, 0.8)});
        Env(p.a, 1, {r.Log(5, 40), r.Log(300, 900), r.Range(0.5, 0.8), r.Log(150, 400)});
        Env(p.a, 2, {r.Log(3, 20), r.Log(400, 1000), 1.0, r.Log(150, 400)});
        Vibrato(p.a, {r.Range(4.8, 6.2), r.Range(0.15, 0.4), r.Log(300, 900)});
        Glide(p, r.Log(40, 180));
        SyncDelay(p, 1, r, {r.Chance(0.5) ? 8 : 6, r.Range(0.15, 0.3)});
    });
    t.push_back([](Patch& p, Rng& r) { // hard sync scream swept by ENV-1
        Mono(p, r, false);
        Oscs(p.a, {2, 1, 3, 1, 0, r.Range(0.7, 0.9)});
        p.a.Set("sync.mode", 1);
        p.a.Set("vcoMod.env1Amount", r.Range(7, 18));
        p.a.Set("vco1.modMode", 1);
        Filter(p.a, {r.Log(1500, 4000), r.Range(0.1, 0.3), r.Range(1.0, 2.0), r.Range(0.4, 0.7)});
        Env(p.a, 1, {2, r.Log(300, 1200), r.Range(0.1, 0.4), r.Log(150, 400)});
        Env(p.a, 2, {2, r.Log(400, 1000), 1.0, r.Log(150, 400)});
        Vibrato(p.a, {r.Range(5.0, 6.5), r.Range(0.12, 0.3), r.Log(400, 1200)});
        p.a.Set("vcoMod.env1Amount", r.Range(7, 18));
        if (r.Chance(0.4)) Glide(p, r.Log(30, 120));
        SyncDelay(p, 1, r, {r.Chance(0.5) ? 9 : 6, r.Range(0.12, 0.25)});
    });
    t.push_back([](Patch& p, Rng& r) { // cross-mod edge, unison
        Mono(p, r, true);
        Oscs(p.a, {2, 2, 3, 0, r.Range(-8, 8), r.Range(0.4, 0.6)});
        Pwm(p.a, {r.Range(25, 45), r.Range(0.1, 0.3), 1});
        p.a.Norm("xmod.manual", r.Range(0.15, 0.45));
        Filter(p.a, {r.Log(1000, 3000), r.Range(0.2, 0.45), r.Range(1.0, 2.5), r.Range(0.5, 0.8)});
        Env(p.a, 1, {r.Log(5, 30), r.Log(250, 800), r.Range(0.4, 0.7), r.Log(120, 350)});
        Env(p.a, 2, {2, r.Log(400, 1000), 1.0, r.Log(120, 350)});
        Vibrato(p.a, {r.Range(4.5, 6.0), r.Range(0.15, 0.35), r.Log(350, 1000)});
        Glide(p, r.Log(30, 150));
        SyncDelay(p, 1, r, {r.Chance(0.5) ? 8 : 10, r.Range(0.15, 0.3)});
    });
}

void MalletTemplates(std::vector<Template>& t) {
    t.push_back([](Patch& p, Rng& r) { // cross-mod bell at a non-octave ratio
        Poly(p);
        Oscs(p.a, {2, 0, r.Pick(std::vector<int>{4, 5, 6}), 0, r.Range(-20, 20), r.Range(0.3, 0.5)});
        p.a.Norm("xmod.manual", r.Range(0.3, 0.7));
        Filter(p.a, {r.Log(2500, 7000), 0.0, r.Range(0.5, 1.5), r.Range(0.6, 0.9)});
        Env(p.a, 1, {2, r.Log(400, 1500), 0.0, r.Log(600, 1600), r.Range(0.4, 0.7)});
        Env(p.a, 2, {2, r.Log(1500, 4500), 0.0, r.Log(900, 2400), r.Range(0.4, 0.7)});
        Reverb(p, 1, r, {r.Int(0, 1), r.Range(0.35, 0.55), r.Range(0.18, 0.3)});
    });
    t.push_back([](Patch& p, Rng& r) { // synced mallet: struck, woody
        Poly(p);
        Oscs(p.a, {2, 0, 4, 2, r.Range(0, 12), r.Range(0.35, 0.55)});
        p.a.Set("sync.mode", 1);
        Pwm(p.a, {r.Range(15, 35), 0, 0});
        Filter(p.a, {r.Log(700, 1800), r.Range(0.1, 0.3), r.Range(2.5, 4.0), r.Range(0.6, 0.9)});
        Env(p.a, 1, {2, r.Log(80, 250), 0.0, r.Log(150, 400), r.Range(0.5, 0.8)});
        Env(p.a, 2, {2, r.Log(300, 900), 0.0, r.Log(300, 700), r.Range(0.5, 0.8)});
        Reverb(p, 1, r, {2, r.Range(0.25, 0.4), r.Range(0.12, 0.22)});
    });
    t.push_back([](Patch& p, Rng& r) { // glassy chime: high sync ratio with a pitch sweep
        Poly(p);
        Oscs(p.a, {3, 0, 5, 1, 0, r.Range(0.55, 0.8)});
        p.a.Set("sync.mode", 1);
        p.a.Set("vcoMod.env1Amount", r.Range(3, 9));
        p.a.Set("vco1.modMode", 1);
        Filter(p.a, {r.Log(3000, 8000), 0.0, 0.0, r.Range(0.5, 0.8)});
        Env(p.a, 1, {2, r.Log(20, 80), 0.0, r.Log(100, 300)});
        Env(p.a, 2, {2, r.Log(1000, 3000), 0.0, r.Log(800, 2000), r.Range(0.4, 0.7)});
        Chorus(p, 1, r, r.Range(0.2, 0.4));
        Reverb(p, 2, r, {r.Int(0, 1), r.Range(0.4, 0.6), r.Range(0.2, 0.32)});
    });
}

void PadTemplates(std::vector<Template>& t) {
    t.push_back([](Patch& p, Rng& r) { // warm PWM strings
        Poly(p);
        Oscs(p.a, {2, 2, 3, 1, r.Range(5, 12), r.Range(0.4, 0.6)});
        Pwm(p.a, {r.Range(25, 40), r.Range(0.35, 0.65), 1});
        p.a.Set("lfo1.rate", r.Log(0.3, 1.2));
        Filter(p.a, {r.Log(900, 2500), r.Range(0.05, 0.2), r.Range(0.5, 1.5), r.Range(0.3, 0.6)});
        Env(p.a, 1, {r.Log(300, 2000), r.Log(800, 2500), r.Range(0.6, 0.9), r.Log(1000, 4000)});
        Env(p.a, 2, {r.Log(300, 2000), r.Log(800, 2500), 1.0, r.Log(1000, 4000)});
        Chorus(p, 1, r, r.Range(0.5, 0.9));
        Reverb(p, 2, r, {0, r.Range(0.45, 0.7), r.Range(0.2, 0.35)});
    });
    t.push_back([](Patch& p, Rng& r) { // slow filter-sweep pad
        Poly(p);
        Oscs(p.a, {2, 1, 3, 1, r.Range(6, 14), r.Range(0.45, 0.55)});
        Filter(p.a, {r.Log(250, 700), r.Range(0.2, 0.45), r.Range(2.5, 4.0), r.Range(0.3, 0.6)});
        Env(p.a, 1, {r.Log(800, 3000), r.Log(1500, 5000), r.Range(0.4, 0.7), r.Log(1500, 4000)});
        Env(p.a, 2, {r.Log(300, 1500), r.Log(1000, 3000), 1.0, r.Log(1000, 4000)});
        Pwm(p.a, {r.Range(30, 45), r.Range(0.2, 0.4), 1});
        p.a.Set("lfo1.rate", r.Log(0.15, 0.6));
        p.a.Set("vcf.lfoAmount", r.Range(0.1, 0.4));
        Chorus(p, 1, r, r.Range(0.4, 0.8));
        Reverb(p, 2, r, {r.Int(0, 1), r.Range(0.5, 0.75), r.Range(0.2, 0.35)});
    });
    t.push_back([](Patch& p, Rng& r) { // airy choir-like triangle stack
        Poly(p);
        Oscs(p.a, {2, 0, 4, 2, r.Range(4, 10), r.Range(0.4, 0.6)});
        Pwm(p.a, {r.Range(35, 48), r.Range(0.3, 0.6), 1});
        p.a.Set("lfo1.rate", r.Log(0.5, 2.0));
        p.a.Set("hpf.cutoff", r.Log(80, 250));
        Filter(p.a, {r.Log(1500, 4000), r.Range(0.0, 0.15), r.Range(0.3, 1.0), r.Range(0.3, 0.6)});
        Env(p.a, 1, {r.Log(500, 2000), r.Log(1000, 3000), r.Range(0.7, 1.0), r.Log(1500, 4000)});
        Env(p.a, 2, {r.Log(500, 2000), r.Log(1000, 3000), 1.0, r.Log(1500, 4000)});
        StudioChorus(p, 1, r);
        Reverb(p, 2, r, {0, r.Range(0.6, 0.8), r.Range(0.25, 0.4)});
    });
}

void EffectTemplates(std::vector<Template>& t) {
    // The noise sounds are short notes in a sparse phrase: their filters open early and their
    // bodies ring long enough for a loudness the others meet, under the peak limit.
    t.push_back([](Patch& p, Rng& r) { // noise sweep through a resonant filter
        Poly(p);
        Oscs(p.a, {2, 0, 3, 3, 0, 1.0});
        Filter(p.a, {r.Log(1000, 2800), r.Range(0.2, 0.45), r.Range(2.0, 3.5), r.Range(0.0, 0.3)});
        Env(p.a, 1, {r.Log(60, 400), r.Log(800, 3000), r.Range(0.3, 0.6), r.Log(800, 2500)});
        Env(p.a, 2, {r.Log(20, 300), r.Log(1000, 3000), r.Range(0.7, 1.0), r.Log(800, 2500)});
        Reverb(p, 1, r, {0, r.Range(0.5, 0.75), r.Range(0.2, 0.35)});
    });
    t.push_back([](Patch& p, Rng& r) { // percussive zap: fast pitch envelope
        Poly(p);
        Oscs(p.a, {2, r.Chance(0.5) ? 0 : 3, 3, 0, 0, r.Range(0.0, 0.3)});
        p.a.Set("vcoMod.env1Amount", r.Range(12, 24));
        p.a.Set("vco1.modMode", 0);
        p.a.Set("vco2.modMode", 0);
        Filter(p.a, {r.Log(1500, 5000), r.Range(0.0, 0.3), r.Range(0.5, 2.0), r.Range(0.3, 0.7)});
        Env(p.a, 1, {2, r.Log(25, 90), 0.0, r.Log(40, 120)});
        Env(p.a, 2, {2, r.Log(120, 450), 0.0, r.Log(80, 250)});
    });
    t.push_back([](Patch& p, Rng& r) { // noise hit over a triangle body: snare-like or tom-like
        Poly(p);
        Oscs(p.a, {3, 0, 4, 3, 0, r.Range(0.4, 0.65)});
        p.a.Set("hpf.cutoff", r.Log(60, 300));
        Filter(p.a, {r.Log(5000, 14000), r.Range(0.0, 0.3), r.Range(0.5, 2.0), 0.0});
        Env(p.a, 1, {2, r.Log(40, 150), 0.0, r.Log(50, 150)});
        Env(p.a, 2, {2, r.Log(300, 800), 0.0, r.Log(100, 300)});
        if (r.Chance(0.5)) Reverb(p, 1, r, {2, r.Range(0.15, 0.3), r.Range(0.1, 0.2)});
    });
    t.push_back([](Patch& p, Rng& r) { // siren / wobble: LFO on pitch and filter
        Poly(p);
        Oscs(p.a, {2, 1, 3, 2, r.Range(-20, 20), r.Range(0.4, 0.6)});
        p.a.Set("lfo1.rate", r.Log(0.5, 7.0));
        p.a.Set("lfo1.wave", r.Int(0, 4));
        p.a.Set("vcoMod.lfoAmount", r.Range(2, 12));
        p.a.Set("vco1.modMode", 0);
        p.a.Set("vco2.modMode", r.Int(0, 2));
        p.a.Set("vcf.lfoAmount", r.Range(0.5, 2.0));
        Filter(p.a, {r.Log(600, 2000), r.Range(0.3, 0.6), r.Range(0.0, 1.5), r.Range(0.2, 0.5)});
        Env(p.a, 1, {2, 500, 0.8, r.Log(300, 1200)});
        Env(p.a, 2, {r.Log(5, 200), 500, 1.0, r.Log(300, 1500)});
        if (r.Chance(0.5)) SyncDelay(p, 1, r, {9, r.Range(0.15, 0.3)});
    });
}

void WoodwindTemplates(std::vector<Template>& t) {
    t.push_back([](Patch& p, Rng& r) { // reedy narrow pulse, breathy attack
        Mono(p, r, false);
        Oscs(p.a, {2, 2, 3, 3, 0, r.Range(0.1, 0.2)});
        Pwm(p.a, {r.Range(12, 25), 0, 0});
        Filter(p.a, {r.Log(700, 1600), r.Range(0.1, 0.3), r.Range(1.0, 2.0), r.Range(0.5, 0.8)});
        Env(p.a, 1, {r.Log(40, 120), r.Log(200, 500), r.Range(0.6, 0.85), r.Log(80, 200)});
        Env(p.a, 2, {r.Log(30, 90), r.Log(300, 700), r.Range(0.85, 1.0), r.Log(80, 200)});
        Vibrato(p.a, {r.Range(4.5, 5.5), r.Range(0.1, 0.25), r.Log(350, 800)});
        if (r.Chance(0.5)) Glide(p, r.Log(20, 60));
    });
    t.push_back([](Patch& p, Rng& r) { // soft flute: triangle with a breath of noise
        Mono(p, r, false);
        Oscs(p.a, {2, 0, 4, 3, 0, r.Range(0.06, 0.14)});
        Filter(p.a, {r.Log(1200, 3000), 0.0, r.Range(0.5, 1.2), r.Range(0.5, 0.8)});
        Env(p.a, 1, {r.Log(50, 150), r.Log(200, 500), r.Range(0.6, 0.9), r.Log(100, 250)});
        Env(p.a, 2, {r.Log(40, 120), r.Log(300, 700), 1.0, r.Log(100, 250)});
        Vibrato(p.a, {r.Range(4.8, 5.8), r.Range(0.1, 0.2), r.Log(300, 700)});
        Reverb(p, 1, r, {2, r.Range(0.25, 0.4), r.Range(0.1, 0.18)});
    });
}

// An arpeggiated sequence: a short plucky poly sound behind a synced arpeggiator.
void SequenceTemplate(Patch& p, Rng& r) {
    Poly(p);
    Oscs(p.a, {2, r.Chance(0.5) ? 1 : 2, 3, 1, r.Range(3, 9), r.Range(0.4, 0.6)});
    Pwm(p.a, {r.Range(20, 40), 0, 0});
    Filter(p.a, {r.Log(400, 1200), r.Range(0.2, 0.5), r.Range(2.5, 4.5), r.Range(0.4, 0.7)});
    Env(p.a, 1, {2, r.Log(80, 250), r.Range(0.0, 0.2), r.Log(80, 200)});
    Env(p.a, 2, {2, r.Log(200, 600), r.Range(0.3, 0.6), r.Log(80, 200)});
    Arp(p, 1, r, {r.Int(0, 4), r.Int(1, 3), r.Pick(std::vector<int>{3, 4, 6})});
    SyncDelay(p, 2, r, {r.Pick(std::vector<int>{6, 8, 9}), r.Range(0.15, 0.3)});
}

const std::map<std::string, std::vector<Template>>& Templates() {
    static const auto templates = [] {
        std::map<std::string, std::vector<Template>> m;
        BassTemplates(m["Bass"]);
        BrassTemplates(m["Brass & Poly"]);
        KeyboardTemplates(m["Keyboard"]);
        LeadTemplates(m["Lead"]);
        MalletTemplates(m["Mallet & Bell"]);
        PadTemplates(m["Pad & Strings"]);
        EffectTemplates(m["SE & Perc"]);
        WoodwindTemplates(m["Woodwinds"]);
        m["Seq & Arp"].push_back(SequenceTemplate);
        return m;
    }();
    return templates;
}

// Layers: a Split puts a bass of its own under the split point; a Dual adds a second tone
// of the same family an octave or a fifth apart.
void MakeSplit(Patch& p, Rng& r) {
    Split(p, r);
    Patch bass = InitPatch();
    Templates().at("Bass")[r.Next() % 2](bass, r);
    p.b = bass.a;
    p.Set("patch.lower.assignMode", 0);
}
void MakeDual(Patch& p, Rng& r) {
    Dual(p, r);
    p.b = p.a;
    p.b.Set("vco1.range", r.Chance(0.5) ? 1 : 3);
    p.b.Set("vco2.fineTune", r.Range(-12, -4));
    p.b.Set("vco1.wave", r.Int(0, 3));
    p.Set("patch.lower.assignMode", 3);
}

Patch Draw(const std::string& family, Rng& r, double layerChance) {
    Patch p = InitPatch();
    p.category = family;
    const auto& list = Templates().at(family);
    list[r.Next() % list.size()](p, r);
    // Key dynamics a little on the amplifier everywhere but the organs, which set their own.
    p.a.Norm("dynamics.level", r.Range(0.5, 0.8));
    MirrorTones(p);
    const bool poly = p.params["patch.assignMode"].get<double>() > 0.5;
    if (poly && r.Chance(layerChance)) {
        if (family != "Bass" && r.Chance(0.45)) MakeSplit(p, r);
        else MakeDual(p, r);
    }
    return p;
}

// ---- Names ----
const std::map<std::string, std::vector<std::string>>& Nouns() {
    static const std::map<std::string, std::vector<std::string>> nouns = {
        {"Bass", {"Undertow", "Keel", "Bedrock", "Ballast", "Cellar", "Trench", "Anchor", "Basalt", "Root", "Furnace",
                  "Quarry", "Kiln", "Tar Pit", "Foundry", "Pylon", "Boiler"}},
        {"Brass & Poly", {"Fanfare", "Banner", "Rampart", "Herald", "Crest", "Beacon", "Parade", "Summit", "Gantry",
                          "Plaza", "Mast", "Pennant"}},
        {"Keyboard", {"Parlour", "Tines", "Hammers", "Ivory", "Console", "Reed Box", "Chapel", "Drawbar", "Rosewood",
                      "Porch", "Lattice", "Attic"}},
        {"Lead", {"Comet", "Kestrel", "Filament", "Lance", "Arc", "Meteor", "Needle", "Falcon", "Flare", "Zephyr",
                  "Javelin", "Spire"}},
        {"Mallet & Bell", {"Lantern", "Prism", "Chime", "Icicle", "Quartz", "Temple", "Cistern", "Dewdrop", "Spindle",
                           "Pagoda", "Carillon", "Geode"}},
        {"Pad & Strings", {"Horizon", "Drift", "Canopy", "Tundra", "Nebula", "Harbor", "Meadow", "Aurora", "Estuary",
                           "Veil", "Fjord", "Dune", "Lagoon", "Glacier"}},
        {"SE & Perc", {"Static", "Orbit", "Sonar", "Relay", "Circuit", "Signal", "Rattle", "Tremor", "Pulse Gun",
                       "Vortex", "Drum Skin", "Rimshot", "Shaker", "Spark"}},
        {"Woodwinds", {"Reed", "Pipe", "Breath", "Willow", "Hollow", "Sapling", "Whistle", "Bamboo"}},
        {"Seq & Arp", {"Loom", "Cogwheel", "Ticker", "Carousel", "Abacus", "Metronome", "Spool", "Escapement",
                       "Gearbox", "Shuttle"}},
    };
    return nouns;
}
const std::vector<std::string>& Adjectives() {
    static const std::vector<std::string> adjectives = {
        "Amber", "Silver", "Velvet", "Copper", "Hazy", "Lucid", "Dusty", "Bright", "Mellow", "Crooked", "Gentle",
        "Rusty", "Polar", "Woven", "Quiet", "Bold", "Sunlit", "Molten", "Paper", "Cobalt", "Restless", "Tidal",
        "Ember", "Glass", "Umber", "Marble", "Hollow", "Northern", "Slow", "Tall", "Frosted", "Iron", "Cedar",
        "Sable", "Opal", "Crimson", "Faded", "Distant", "Wired", "Little", "Grand", "Twilight", "Indigo", "Salt",
        "Smoky", "Plain", "Lunar", "Rough", "Stray", "Gilded", "Nimble", "Heavy", "Olive", "Saffron", "Broken",
        "Honest", "Wild", "Tin", "Brass", "Low"};
    return adjectives;
}

std::string DrawName(const std::string& family, Rng& r, std::set<std::string>& used) {
    const auto& nouns = Nouns().at(family);
    for (;;) {
        std::string name = r.Pick(Adjectives());
        name += " " + r.Pick(nouns);
        if (used.insert(name).second) return name;
    }
}

// ---- Sound distance: no two patches may share or nearly share their values ----
std::vector<double> Values(const Patch& p) {
    std::vector<double> v;
    for (const auto* o : {&p.params, &p.a.params, &p.b.params})
        for (const auto& [k, x] : o->items()) v.push_back(x.get<double>());
    return v;
}
bool TooClose(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum < 0.5;
}

// ---- Library layout ----
struct Folder {
    std::string path;
    std::vector<std::pair<std::string, int>> families; // family, count
    double layerChance = 0.12;
};

std::vector<Folder> Layout() {
    std::vector<Folder> f = {
        {"Bass", {{"Bass", 28}}},
        {"Brass & Poly", {{"Brass & Poly", 16}}, 0.25},
        {"Keyboard", {{"Keyboard", 16}}, 0.25},
        {"Lead", {{"Lead", 21}}},
        {"Mallet & Bell", {{"Mallet & Bell", 16}}, 0.2},
        {"Pad & Strings", {{"Pad & Strings", 29}}, 0.25},
        {"SE & Percussions", {{"SE & Perc", 24}}, 0.0},
        {"Woodwinds", {{"Woodwinds", 6}}, 0.0},
        // Four contributors. Flat folders mix families; the sub-foldered one sorts by the
        // page's folder words.
        {"- Ansel Brightwater",
         {{"Bass", 14}, {"Lead", 14}, {"Pad & Strings", 16}, {"Brass & Poly", 10}, {"Keyboard", 10}, {"Seq & Arp", 10},
          {"SE & Perc", 8}, {"Mallet & Bell", 8}},
         0.2},
        {"- Orla Feyne",
         {{"Bass", 5}, {"Lead", 5}, {"Pad & Strings", 6}, {"Keyboard", 4}, {"Seq & Arp", 4}, {"Mallet & Bell", 4},
          {"SE & Perc", 4}},
         0.2},
        {"- Tamsin Okoro",
         {{"Bass", 18}, {"Lead", 18}, {"Pad & Strings", 18}, {"Brass & Poly", 12}, {"Keyboard", 12}, {"Seq & Arp", 12},
          {"Mallet & Bell", 8}, {"SE & Perc", 8}, {"Woodwinds", 4}},
         0.2},
    };
    const std::string sub = "- Vesna Kallio/";
    const std::vector<std::pair<std::string, std::string>> words = {
        {"Bass", "Bass"},        {"Leads", "Lead"},        {"Pads", "Pad & Strings"}, {"Brass & Wind", "Brass & Poly"},
        {"Organ", "Keyboard"},   {"Plucks", "Keyboard"},   {"Bells", "Mallet & Bell"}, {"Sequence", "Seq & Arp"},
        {"FX", "SE & Perc"},     {"Drums & Perc", "SE & Perc"}, {"Sweepers", "SE & Perc"}, {"Woodwinds", "Woodwinds"}};
    for (std::size_t i = 0; i < words.size(); ++i)
        f.push_back({sub + words[i].first, {{words[i].second, i == 11 ? 11 : 12}}, 0.15});
    return f;
}

// Which template a sub-folder word asks for inside its family.
int ForcedTemplate(const std::string& folder) {
    if (folder.ends_with("/Organ")) return 2;
    if (folder.ends_with("/Plucks")) return 3;
    if (folder.ends_with("/FX")) return 3;
    if (folder.ends_with("/Drums & Perc")) return 2;
    if (folder.ends_with("/Sweepers")) return 0;
    return -1;
}

// Name prefixes by which the library recognises a family.
const char* PrefixFor(const std::string& family) {
    if (family == "Bass") return "BS ";
    if (family == "Lead") return "LD ";
    if (family == "Seq & Arp") return "ARP ";
    return nullptr;
}

std::string Render(const Patch& p) {
    json doc = {{"format", hlv::kPatchFormat},
                {"formatVersion", hlv::kPatchFormatVersion},
                {"kind", hlv::kPatchKind},
                {"createdWith", {{"name", "Halvora"}, {"version", hlv::kVersion}}},
                {"patch",
                 {{"params", p.params},
                  {"toneA", {{"modelRevision", hlv::kToneModelRevision}, {"params", p.a.params}}},
                  {"toneB", {{"modelRevision", hlv::kToneModelRevision}, {"params", p.b.params}}}}}};
    if (!p.tags.empty()) doc["meta"] = {{"tags", p.tags}};
    return doc.dump(2) + "\n";
}

} // namespace

// "patch.volume" spans +-12 dB; a patch that must come down further does so on both tones'
// amplifiers as well.
void SetLevel(Patch& p, double gainDb) {
    p.Set("patch.volume", std::clamp(gainDb, -12.0, 12.0));
    if (gainDb >= -12.0) return;
    const double factor = std::pow(10.0, (gainDb + 12.0) / 20.0);
    const int index = ParamIndex("vca.level");
    for (Tone* t : {&p.a, &p.b})
        t->Set("vca.level", hlv::ParamSpecToPlain(index, t->params["vca.level"].get<double>()) * factor);
}

// A pad's amplifier release of up to 4 s and its reverb together may ring on past 8 s after
// the keys are let go; the longest releases are held to 3 s.
void ShortenLongestReleases(Patch& p) {
    const int index = ParamIndex("env2.release");
    const double limit = NormalizedOf(index, 3000.0);
    for (Tone* t : {&p.a, &p.b})
        if (t->params["env2.release"].get<double>() > limit) t->params["env2.release"] = limit;
}

struct LevelRow {
    double gainDb = 0.0;
    std::string family;
};

// path -> row; a line that does not read as "GAIN<TAB>FAMILY<TAB>PATH" is an error.
bool ReadLevels(const fs::path& file, std::map<std::string, LevelRow>& levels) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "cannot read the level table " << file.string() << "\n";
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab1 = line.find('\t');
        const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        char* end = nullptr;
        const double gain = std::strtod(line.c_str(), &end);
        if (tab2 == std::string::npos || end != line.c_str() + tab1 || !(gain >= -40.0 && gain <= 12.0)) {
            std::cerr << file.string() << ":" << n << ": expected 'GAIN_DB<TAB>FAMILY<TAB>PATH', gain -40..12\n";
            return false;
        }
        levels[line.substr(tab2 + 1)] = {gain, line.substr(tab1 + 1, tab2 - tab1 - 1)};
    }
    return true;
}

// The two factory MIDI maps, one per panel area, for a controller keyboard's knobs and faders:
// the Upper tone (the one a Whole patch plays) and patch stepping on 118/119. The CCs keep
// clear of bank select, modulation, volume, data entry, the bank LSBs, sustain and (N)RPN.
struct MapRow {
    int param;
    int cc;
};

struct FactoryMap {
    const char* path;
    std::vector<MapRow> rows;
};

std::vector<FactoryMap> FactoryMaps() {
    using O = hlv::ToneParamOffset;
    const auto tone = [](O o) { return hlv::ToneParamIndex(hlv::kUpperToneBase, o); };
    return {
        {"- Vesna Kallio/Filter & Envelopes.hvm",
         {{tone(O::HPFCutoff), 81}, {tone(O::VCFCutoff), 74}, {tone(O::VCFResonance), 71},
          {tone(O::VCFEnvAmount), 79}, {tone(O::VCFLFOAmount), 82}, {tone(O::VCFKeyFollow), 83},
          {tone(O::Env1Attack), 20}, {tone(O::Env1Decay), 21}, {tone(O::Env1Sustain), 22},
          {tone(O::Env1Release), 23}, {tone(O::Env2Attack), 73}, {tone(O::Env2Decay), 75},
          {tone(O::Env2Sustain), 24}, {tone(O::Env2Release), 72}}},
        {"- Vesna Kallio/Oscillators & LFOs.hvm",
         {{tone(O::VCO1Wave), 14}, {tone(O::VCO2Wave), 15}, {tone(O::VCO2Range), 16},
          {tone(O::VCO2FineTune), 86}, {tone(O::VCOMix), 85}, {tone(O::PulseWidth), 87},
          {tone(O::PWMAmount), 88}, {tone(O::XModManual), 89}, {tone(O::XModEnv1Amount), 90},
          {tone(O::VCOModEnv1Amount), 102}, {tone(O::LFO1Rate), 76}, {tone(O::VCOModLFOAmount), 77},
          {tone(O::LFO1Delay), 78}, {tone(O::LFO1Wave), 103},
          {static_cast<int>(hlv::ParamId::LFO2Rate), 104},
          {static_cast<int>(hlv::ParamId::PortamentoTime), 5}}},
    };
}

bool WriteFactoryMaps(const fs::path& out, int& files) {
    std::vector<hlv::IParam> params(hlv::kNumParams);
    hlv::DeclareParameters(params);
    const auto name = [&params](int i) { return params[static_cast<std::size_t>(i)].Name(); };
    for (const FactoryMap& m : FactoryMaps()) {
        hlv::MidiMap map;
        for (const MapRow& row : m.rows) map.paramCc[static_cast<std::size_t>(row.param)] = row.cc;
        map.actionCc = {118, 119};
        const fs::path file = out / fs::u8path(m.path);
        fs::create_directories(file.parent_path());
        std::string error;
        if (!hlv::WriteMidiMapFile(file, map, name, error)) {
            std::cerr << error << "\n";
            return false;
        }
        ++files;
    }
    return true;
}

int main(int argc, char** argv) {
    fs::path out, levelsFile = HLV_FACTORY_LEVELS, listFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--levels" && i + 1 < argc) levelsFile = argv[++i];
        else if (a == "--list" && i + 1 < argc) listFile = argv[++i];
        else if (out.empty() && !a.starts_with("--")) out = a;
        else out.clear(), i = argc;
    }
    if (out.empty()) {
        std::cerr << "usage: hlv-factory-gen OUT_DIR [--levels TABLE] [--list FILE]\n";
        return 2;
    }
    std::map<std::string, LevelRow> levels;
    if (!ReadLevels(levelsFile, levels)) return 1;
    std::ostringstream list;
    list << std::fixed << std::setprecision(2);
    int unlevelled = 0;
    hlv::BuildParamSpecTable();
    Rng rng(0x48616C766F7261ull); // "Halvora"
    std::set<std::string> names;
    std::vector<std::vector<double>> drawn;
    int metaTagged = 0;
    int files = 0;

    for (const Folder& folder : Layout()) {
        const bool contributor = folder.path.starts_with("- ");
        const bool flat = contributor && folder.path.find('/') == std::string::npos;
        for (const auto& [family, count] : folder.families) {
            for (int i = 0; i < count; ++i) {
                Patch p;
                for (;;) {
                    const int forced = ForcedTemplate(folder.path);
                    if (forced >= 0) {
                        p = InitPatch();
                        p.category = family;
                        Templates().at(family)[static_cast<std::size_t>(forced)](p, rng);
                        p.a.Norm("dynamics.level", rng.Range(0.5, 0.8));
                        MirrorTones(p);
                    } else {
                        p = Draw(family, rng, folder.layerChance);
                    }
                    if (family == "Pad & Strings") ShortenLongestReleases(p);
                    const auto v = Values(p);
                    if (std::none_of(drawn.begin(), drawn.end(), [&](const auto& d) { return TooClose(d, v); })) {
                        drawn.push_back(v);
                        break;
                    }
                }
                std::string name = DrawName(family, rng, names);
                // Flat contributor folders: a family prefix where the library knows one, else
                // (for the first 27) the family as a file tag.
                if (flat) {
                    const char* prefix = PrefixFor(family);
                    if (prefix != nullptr && i % 2 == 0) {
                        name = prefix + name;
                    } else if (metaTagged < 27 && i % 3 == 1) {
                        p.tags = {family};
                        ++metaTagged;
                    }
                }
                const std::string rel = folder.path + "/" + name + ".hvp";
                const auto level = levels.find(rel);
                const double gain = level == levels.end() ? 0.0 : level->second.gainDb;
                if (level == levels.end() || level->second.family != family) ++unlevelled;
                SetLevel(p, gain);
                list << gain << '\t' << family << '\t' << rel << '\n';
                const fs::path file = out / fs::path(rel);
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary) << Render(p);
                ++files;
            }
        }
    }
    if (metaTagged != 27 || files != 531) {
        std::cerr << "layout gave " << files << " patches and " << metaTagged << " tagged\n";
        return 1;
    }
    int maps = 0;
    if (!WriteFactoryMaps(out, maps)) return 1;
    if (!listFile.empty()) std::ofstream(listFile, std::ios::binary) << list.str();
    if (unlevelled != 0)
        std::cerr << unlevelled << " patches are not in the level table with their family (0 dB used)\n";
    std::cout << "wrote " << files << " patches and " << maps << " MIDI maps to " << out.string() << "\n";
    return 0;
}
