// Bass recipes: every one speaks at once (2 ms amplifier attack) and keeps its energy low
// (16' oscillators, filters under 1 kHz); a compressor and an EQ hold the line even.
#include "tools/factory-gen/recipes.h"

namespace hlv::factory {

namespace {

// Mono line settings every bass shares: solo, the pedal ignored, a two-semitone bend.
void Line(Patch& p, Rng& r, double glideChance) {
    Mono(p, false, 0.0);
    HoldOff(p);
    Bend(p, r.Chance(0.3) ? 5 : 2);
    // Glide's r.Log is evaluated only when the chance succeeds, so the random values every later
    // call draws depend on that outcome; callers pass 1.0 (Tar Pit), 0.0 (Root, Trench, Flywheel,
    // Piston) or a share in between.
    if (r.Chance(glideChance)) Glide(p, r.Log(25, 90));
}

void Squeeze(Patch& p, int slot, Rng& r, int mode) {
    // The elements of a braced list are evaluated left to right, so the five r draws here always
    // happen in this order; reordering them or adding a draw shifts every value drawn after it in
    // the recipe.
    Compressor(p, slot, {r.Range(-24, -16), r.Range(3, 6), r.Log(3, 12), r.Log(80, 200), 1.0, mode, r.Range(4, 10)});
}

} // namespace

// A plucked 16' saw under a closing filter: the split and layer patches' bass too.
void BassTone(Tone& t, Rng& r, const Spread& s) {
    // The second oscillator is a saw or a pulse depending on s.Pick; the Pwm call on the next line
    // is made in both cases.
    Oscs(t, {1, kSaw, 2, s.Pick(2, 2) == 0 ? kSaw : kPulse, s.Lin(4, 10, 2), r.Range(0.35, 0.55)});
    Pwm(t, {r.Range(30, 45), 0, 0});
    Filter(t, {s.Log(170, 480, 0), r.Range(0.15, 0.4), s.Lin(2.5, 4.5, 1), 0.4});
    // Both envelopes start at 2, the fast attack every bass shares; the first envelope's decay
    // comes from the spread, while its sustain and release come from r.
    Env(t, 1, {2, s.Log(90, 380, 1), r.Range(0.0, 0.2), r.Log(60, 140)});
    Env(t, 2, {2, r.Log(500, 900), r.Range(0.75, 0.95), r.Log(60, 150)});
    Velocity(t, r.Range(0.5, 0.75), 0.0);
}

// Appends one Recipe per bass. Each lambda works on the patch it is given and reads its values
// from r and s, so call order inside a lambda fixes which values land where.
void BassRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Keel", "Anchor"}, [](Patch& p, Rng& r, const Spread& s) { // round plucked saw
        Line(p, r, 0.3);
        // Line runs first so the patch-wide mono, hold and bend settings are in place before the
        // tone is built on p.a.
        BassTone(p.a, r, s);
        Squeeze(p, 1, r, 0);
        SynthChorus(p, 2, {s.Pick(2, 3), 0, r.Range(0.4, 0.8), r.Range(0.25, 0.45)});
        TouchBrightness(p, r.Range(0.3, 0.5));
    }});
    list.push_back({"", {"Bedrock", "Cellar"}, [](Patch& p, Rng& r, const Spread& s) { // round sub
        Line(p, r, 0.6);
        // Half of them play 8' an octave down by the octave shift: the same pitch, and the
        // panel shows a player where to move the bass.
        const bool shifted = s.Pick(2, 3) == 0;
        if (shifted) Octave(p, -1);
        // Worked case: when shifted, the oscillators take ranges 2 and 3 and Octave(-1) lowers the
        // patch; otherwise they take ranges 1 and 2 with no shift.
        const int range = shifted ? 2 : 1;
        Oscs(p.a, {range, s.Pick(2, 2) == 0 ? kTri : kSquare, range + 1, kPulse, 0, s.Lin(0.15, 0.45, 4)});
        Pwm(p.a, {s.Lin(15, 45, 8), 0, 0});
        Filter(p.a, {s.Log(120, 500, 0), s.Lin(0.05, 0.35, 5), s.Lin(0.5, 2.5, 1), 0.3});
        Env(p.a, 1, {2, s.Log(100, 500, 6), 0.3, 100});
        Env(p.a, 2, {2, 800, s.Lin(0.7, 1.0, 7), r.Log(50, 120)});
        Velocity(p.a, r.Range(0.3, 0.5), 0.0);
        // Here the EQ takes slot 1 and the compressor slot 2, the reverse of Keel, so the
        // compression acts on the shaped lows.
        Eq(p, 1, {r.Range(3, 7), r.Log(60, 110), r.Range(-5, -2), r.Log(300, 600), r.Range(-8, -3), r.Log(3000, 6000)});
        Squeeze(p, 2, r, 1);
    }});
    list.push_back({"", {"Tar Pit", "Boiler"}, [](Patch& p, Rng& r, const Spread& s) { // resonant acid line
        // Passing 1.0 makes this the one bass whose Line always adds glide.
        Line(p, r, 1.0);
        Oscs(p.a, {1, s.Pick(2, 2) == 0 ? kSaw : kSquare, 2, kSaw, 0, 0.0});
        Filter(p.a, {s.Log(90, 220, 0), s.Lin(0.55, 0.75, 3), s.Lin(2.5, 4.5, 1), 0.2});
        Env(p.a, 1, {2, s.Log(80, 260, 4), r.Range(0.0, 0.1), 80});
        Env(p.a, 2, {2, 400, r.Range(0.7, 0.9), 60});
        p.a.Set("eg.reset", 1); // slides keep the envelopes going: the accent comes from the touch
        Velocity(p.a, 0.8, 0.0);
        Distortion(p, 1, {s.Pick(2, 5) == 0 ? 1 : 3, r.Range(8, 14), -6, r.Range(0.4, 0.6)});
        // Slots are passed explicitly: the EQ is set before slots 2 and 3 yet takes slot 4.
        Eq(p, 4, {2, 100, 0, 1000, -8, 3000});
        SyncDelay(p, 2, {k8D, 0, r.Range(0.25, 0.4), r.Log(2000, 4000), 1.0, r.Range(0.1, 0.18)});
        Squeeze(p, 3, r, 2);
        TouchBrightness(p, r.Range(0.4, 0.7));
    }});
    list.push_back({"", {"Furnace", "Foundry"}, [](Patch& p, Rng& r, const Spread& s) { // synced growl
        Line(p, r, 0.2);
        Oscs(p.a, {1, s.Pick(2, 5) == 0 ? kSaw : kSquare, 2, s.Pick(2, 6) == 0 ? kSaw : kPulse, 0, s.Lin(0.5, 0.8, 2)});
        Pwm(p.a, {30, 0, 0});
        p.a.Set("sync.mode", 1);
        PitchEnv(p.a, s.Lin(4, 16, 1), 1, 0);
        Filter(p.a, {s.Log(200, 700, 0), s.Lin(0.1, 0.4, 7), 2.0, 0.4});
        Env(p.a, 1, {2, s.Log(120, 400, 3), r.Range(0.05, 0.2), 100});
        Env(p.a, 2, {2, 600, 0.9, 90});
        Distortion(p, 1, {2, r.Range(8, 14), -4, r.Range(0.4, 0.6)});
        Eq(p, 2, {3, 100, -4, r.Log(600, 1000), -6, 6000});
        Squeeze(p, 3, r, 0);
    }});
    list.push_back({"", {"Ballast", "Basalt"}, [](Patch& p, Rng& r, const Spread& s) { // unison stack
        // Ballast skips Line. It sets its own unison mono, hold and fixed bend, so it draws no
        // glide or bend values from r.
        Mono(p, true, s.Lin(0.12, 0.35, 2));
        HoldOff(p);
        Bend(p, 2);
        Oscs(p.a, {1, kSaw, 2, kPulse, 0, r.Range(0.2, 0.35)});
        Pwm(p.a, {r.Range(30, 45), 0, 0});
        // How far the filter follows the keys sets a stack apart across the register.
        Filter(p.a, {s.Log(200, 550, 0), 0.25, s.Lin(1.5, 3.5, 1), s.Lin(0.0, 0.8, 4)});
        Env(p.a, 1, {2, r.Log(200, 350), 0.25, 120});
        Env(p.a, 2, {2, 700, 0.9, 100});
        Velocity(p.a, 0.5, 0.0);
        Eq(p, 1, {2, 80, -3, 500, -4, 5000});
        Squeeze(p, 2, r, 2);
    }});
    list.push_back({"", {"Root", "Quarry"}, [](Patch& p, Rng& r, const Spread& s) { // finger-picked
        Line(p, r, 0.0);
        Oscs(p.a, {1, kPulse, 2, kTri, 0, 0.4});
        Pwm(p.a, {s.Lin(15, 35, 2), 0, 0});
        Filter(p.a, {s.Log(300, 800, 0), 0.1, 2.5, 0.6});
        Env(p.a, 1, {2, s.Log(60, 180, 1), 0.0, 60});
        Env(p.a, 2, {2, s.Log(500, 1200, 1), r.Range(0.3, 0.45), 70});
        Velocity(p.a, 0.85, 0.0);
        // A fixed compressor in place of Squeeze, so this recipe draws nothing from r for it.
        Compressor(p, 1, {-22, 5, 2, 200, 1.0, 1, 6});
        Eq(p, 2, {2, 120, -5, r.Log(400, 700), 3, 3000});
    }});
    list.push_back({"", {"Kiln", "Pylon"}, [](Patch& p, Rng& r, const Spread& s) { // cross-modulated, metallic attack
        Line(p, r, 0.2);
        Oscs(p.a, {1, kPulse, 3, kTri, 0, 0.2});
        p.a.Norm("xmod.manual", s.Lin(0.12, 0.32, 2));
        p.a.Norm("xmod.env1Amount", r.Range(0.3, 0.5));
        Filter(p.a, {s.Log(300, 750, 0), 0.15, 2.0, 0.5});
        Env(p.a, 1, {2, s.Log(100, 300, 1), 0.0, 80});
        Env(p.a, 2, {2, 700, 0.8, 80});
        Velocity(p.a, 0.7, 0.0);
        Eq(p, 1, {4, 80, -4, 700, -8, 5000});
        Compressor(p, 2, {-20, 6, 1, 120, 1.0, 2, 4});
        Phaser(p, 3, {r.Range(0.1, 0.3), 0.4, 0.3, 4, 400, 0, 0.3, 1});
    }});
    list.push_back({"", {"Trench", "Sluice"}, [](Patch& p, Rng& r, const Spread& s) { // Dual: saw over a sub an octave down
        Line(p, r, 0.0);
        // The extra true argument applies the mono setting to the second tone as well, after Line
        // has set the first.
        Mono(p, false, 0.0, true);
        p.Set("patch.lower.holdMode", 2);
        BassTone(p.a, r, s);
        // These Sets come after BassTone so they override the ranges 1 and 2 its Oscs call passed,
        // moving the saw up above the sub on p.b.
        p.a.Set("vco1.range", 2);
        p.a.Set("vco2.range", 3);
        Oscs(p.b, {1, s.Pick(2, 3) == 0 ? kSquare : kTri, 2, kTri, 0, 0.0});
        // The sub tone's filter cutoff comes from r, not s, so it is not tied to the spread's
        // position.
        Filter(p.b, {r.Log(120, 250), 0.0, 0.0, 0.2});
        Env(p.b, 1, {2, 300, 1.0, 100});
        Env(p.b, 2, {2, 800, 1.0, 100});
        Dual(p, s.Lin(0.4, 0.6, 4));
        Squeeze(p, 1, r, 1);
        Eq(p, 2, {2, 70, -2, 400, -4, 5000});
    }});
    list.push_back({"", {"Undertow", "Hull"}, [](Patch& p, Rng& r, const Spread& s) { // detuned drift
        Line(p, r, 0.4);
        Oscs(p.a, {1, kSaw, 2, kSaw, s.Lin(14, 28, 2), 0.5});
        Filter(p.a, {s.Log(250, 600, 0), 0.3, 1.0, 0.3});
        p.a.Set("lfo1.rate", r.Log(0.15, 0.5));
        p.a.Set("vcf.lfoAmount", s.Lin(0.3, 0.8, 4));
        Env(p.a, 1, {2, 500, 0.5, 100});
        Env(p.a, 2, {2, 1000, 1.0, 120});
        Velocity(p.a, 0.4, 0.0);
        Phaser(p, 1, {r.Range(0.08, 0.2), 0.5, 0.3, 4, r.Log(300, 700), 1, 0.4, 1});
        Squeeze(p, 2, r, 0);
        Eq(p, 3, {2, 90, -3, 600, -6, 6000});
    }});
    list.push_back({"", {"Flywheel", "Turbine"}, [](Patch& p, Rng& r, const Spread& s) { // tempo wobble
        Line(p, r, 0.0);
        Oscs(p.a, {1, kSaw, 2, kSquare, r.Range(4, 8), 0.3});
        Filter(p.a, {s.Log(160, 380, 0), 0.45, 0.5, 0.3});
        // Pick returns an int, so it is cast to size_t before indexing the four-entry list of
        // synced rates.
        SyncedLfo1(p.a, std::vector<int>{11, 13, 14, 8}[static_cast<std::size_t>(s.Pick(4, 2))]);
        // The nested choice yields wave 0, 2 or 3; the second Pick runs only when the first result
        // is not 0.
        p.a.Set("lfo1.wave", s.Pick(3, 3) == 0 ? 0 : s.Pick(3, 3) == 1 ? 2 : 3);
        p.a.Set("vcf.lfoAmount", s.Lin(1.2, 2.4, 1));
        // Only the second envelope is set here; the wobble comes from the synced LFO on the
        // filter, not from an envelope sweep.
        Env(p.a, 2, {2, 1000, 1.0, 100});
        Velocity(p.a, 0.4, 0.0);
        Distortion(p, 1, {4, r.Range(8, 14), -5, r.Range(0.4, 0.7)});
        Squeeze(p, 2, r, 2);
        Eq(p, 3, {3, 70, -3, 900, -8, 5000});
    }});
    list.push_back({"", {"Piston", "Sinker"}, [](Patch& p, Rng& r, const Spread& s) { // pitch-dropped synth pop
        Line(p, r, 0.0);
        Oscs(p.a, {1, kSquare, 2, kSaw, r.Range(3, 8), s.Lin(0.25, 0.45, 2)});
        PitchEnv(p.a, s.Lin(3, 12, 1), 0, 0);
        Filter(p.a, {s.Log(250, 650, 0), 0.2, 2.0, 0.4});
        Env(p.a, 1, {2, s.Log(40, 120, 3), 0.0, 50});
        Env(p.a, 2, {2, 500, 0.7, 60});
        Velocity(p.a, 0.6, 0.0);
        Eq(p, 1, {3, 90, -2, 500, -5, 5000});
        Squeeze(p, 2, r, 0);
        // The reverb's mix is the only value drawn from r, so the room stays the same apart from
        // its level.
        Reverb(p, 3, {2, 5, 0.6, 0.6, 0.6, 3000, 0.6, r.Range(0.06, 0.1)});
    }});
}

} // namespace hlv::factory
