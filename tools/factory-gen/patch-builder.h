// The factory generator's vocabulary: a patch being built from the Init patch, set in the
// parameters' own units (Hz, ms, semitones, dB, choice indices) and converted through the
// parameter table, so a recipe reads like a panel; a fixed random generator; the spread of a
// recipe's uses; and the panel sections, effects and performance controls as small calls.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hlv::factory {

// splitmix64: small, fixed and fully specified, so the output is the same on every machine
// (library distributions differ between standard libraries).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : mState(seed) {}
    std::uint64_t Next();
    double Unit(); // [0, 1) from the top 53 bits
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    double Log(double lo, double hi); // geometric spread, for times and frequencies
    int Int(int lo, int hi);
    bool Chance(double p) { return Unit() < p; }

private:
    std::uint64_t mState;
};

// The k-th use of a recipe: one coordinate in [0, 1) per dimension from an additive
// recurrence, so the uses of a recipe lie evenly over its main settings instead of clumping
// where random draws happen to fall. Recipes take their defining choices from here and
// their small variations from the Rng.
struct Spread {
    int k = 0;
    double phase = 0.0; // each recipe's own start, so tones shared by recipes differ between them
    double At(int dim) const;
    double Lin(double lo, double hi, int dim) const { return lo + (hi - lo) * At(dim); }
    double Log(double lo, double hi, int dim) const;
    int Pick(int n, int dim) const { return static_cast<int>(At(dim) * n) % n; }
};

// A recipe argument: a knob's plain value or an index alike, so calls read as plain numbers.
struct Num {
    double v = 0.0;
    Num() = default;
    Num(double x) : v(x) {} // NOLINT: implicit on purpose
    operator double() const { return v; }
};

// One engine's settings, by key, as normalized values.
struct Tone {
    nlohmann::json params = nlohmann::json::object();
    void Set(const std::string& key, double plain);
    void Norm(const std::string& key, double n);
    double Plain(const std::string& key) const;
};

enum KeyMode { kWhole = 0, kSplit2 = 1, kSplit1 = 2, kDual = 3 };

struct Patch {
    std::string category; // the vocabulary tag the sound belongs to
    std::string measure;  // the family whose phrase and descriptors judge it (the level table's)
    std::string name;
    nlohmann::json params = nlohmann::json::object();
    Tone a, b; // Upper and Lower
    std::vector<std::string> tags; // "meta"."tags", written only when not empty
    void Set(const std::string& key, double plain);
    void Norm(const std::string& key, double n);
    int KeyModeOf() const;
};

Patch InitPatch();
int ParamIndex(const std::string& key);
double NormalizedOf(int index, double plain);

// ---- Tone sections (plain units). Ranges: VCO1 0 32' .. 4 2'; VCO2 0 LOW, 1 32' .. 5 2',
// 6 HI. Waves: VCO1 tri/saw/pulse/square, VCO2 tri/saw/pulse/noise. ENV-2 shapes the
// amplifier, ENV-1 (or ENV-2 where selected) the filter; ENV-1 the pitch, PWM and cross-mod.
// Arguments come as braced lists so their draws happen left to right on every compiler.
enum Wave { kTri = 0, kSaw = 1, kPulse = 2, kSquare = 3, kNoise = 3 };
void Oscs(Tone& t, std::array<Num, 6> a);        // range1, wave1, range2, wave2, fine cents, mix
void Filter(Tone& t, std::array<Num, 4> a);      // cutoff Hz, resonance, env amount oct, key follow
void Env(Tone& t, int which, std::array<Num, 5> a); // attack, decay, sustain, release ms, key follow
void Vibrato(Tone& t, std::array<Num, 3> a);     // rate Hz, depth semitones, delay ms
void Pwm(Tone& t, std::array<Num, 3> a);         // width %, amount, source 0 ENV-1 1 LFO-1 2 KBD
void PitchEnv(Tone& t, double semis, int vco1Mode, int vco2Mode); // ENV-1 to pitch, modes 0 NRM 1 Off 2 INV
void Semitones(Tone& t, int vco, int semisFrom8ft); // a VCO's range knob: semitones from 8' C
void Velocity(Tone& t, double level, double time); // dynamics level and velocity-to-attack

// ---- Patch settings.
void Mono(Patch& p, bool unison, double detune, bool lower = false);
void Poly(Patch& p, bool poly2 = false, bool lower = false);
void Glide(Patch& p, double ms, bool lower = false);
void Bend(Patch& p, double semis, int vco1Mode = 1, int vco2Mode = 1); // modes 0 Wide 1 Norm 2 Off
void Octave(Patch& p, int shift, bool lower = false);
void HoldOff(Patch& p); // the sustain pedal leaves these notes alone
// Aftertouch and the mod wheel: vibrato from LFO-2 (mode VCO) or brightness (mode VCF).
void TouchVibrato(Patch& p, double sens, double lfo2Hz, bool lower = false);
void TouchBrightness(Patch& p, double sens, bool lower = false);
void SyncedLfo2(Patch& p, int division); // LFO-2 follows the tempo, division index 0..21
void SyncedLfo1(Tone& t, int division);
// Two tones: Dual stacks them (balance 0 Lower only .. 1 Upper only), Split-1 puts the
// Lower tone below the split key; Separate sends Upper left and Lower right.
void Dual(Patch& p, double balance, bool separate = false);
void Split1(Patch& p, int splitKey, double balance = 0.5);
// Whole patches carry their Upper tone in the Lower one too, so switching to Dual plays alike.
void MirrorTones(Patch& p);
// LFO-2 is heard only as the vibrato of pressure (aftertouch mode VCO, a sensitivity above 0)
// on a part the key mode plays; elsewhere its rate, sync and division keep their Init values,
// so no patch holds a setting that does nothing.
void KeepLfo2WhereHeard(Patch& p);

// ---- Effect slots 1..5 (values in the effects' own units).
void SynthChorus(Patch& p, int slot, std::array<Num, 4> a); // model 0/1, mode 0..2, width 0..2, amount
void StudioChorus(Patch& p, int slot, std::array<Num, 2> a); // mode 0..3, width 0..2
void DigitalChorus(Patch& p, int slot, std::array<Num, 7> a); // rate Hz, depth ms, width, feedback, mix, voices, detune
void SyncDelay(Patch& p, int slot, std::array<Num, 6> a);     // note value 0..11, ping-pong, feedback, tone Hz, width, mix
void FreeDelay(Patch& p, int slot, std::array<Num, 6> a);     // ms, ping-pong, feedback, tone Hz, width, mix
void Phaser(Patch& p, int slot, std::array<Num, 8> a); // rate Hz, depth, feedback, stages 4/6/8/12, centre Hz, stereo, mix, sharpness
void Flanger(Patch& p, int slot, std::array<Num, 8> a); // rate Hz, depth, feedback, manual ms, stereo, mix, inverted, through-zero
void Eq(Patch& p, int slot, std::array<Num, 6> a);      // low dB, low Hz, mid dB, mid Hz, high dB, high Hz
void Compressor(Patch& p, int slot, std::array<Num, 7> a); // threshold dB, ratio, attack ms, release ms, mix, mode, knee dB
void Distortion(Patch& p, int slot, std::array<Num, 4> a); // algorithm 0..4, drive dB, output dB, mix
void Reverb(Patch& p, int slot, std::array<Num, 8> a); // mode 0 hall 1 plate 2 room, pre-delay ms, decay s, damping, diffusion, tone Hz, width, mix
void PitchChorus(Patch& p, int slot, std::array<Num, 8> a); // cents A, cents B, delay A ms, delay B ms, depth, rate Hz, feedback, mix
void Arpeggio(Patch& p, int slot, std::array<Num, 6> a); // mode 0..5, octaves 1..4, note value 0..11, gate, swing 0.5..0.75, hold

// Note values of the arpeggiator and the synced delay.
enum NoteValue { k64 = 0, k32 = 1, k16T = 2, k16 = 3, k8T = 4, k16D = 5, k8 = 6, k4T = 7, k8D = 8, k4 = 9, k4D = 10, k2 = 11 };

} // namespace hlv::factory
