// Keyboard recipes: pianos, electric pianos, clavinets and harpsichords that answer the
// velocity and die away, organs that hold at one level, plucked strings, and the two
// keyboard layers a player reaches for (a bass under the left hand, strings under a piano).
#include "tools/factory-gen/recipes.h"

namespace hlv::factory {

namespace {

void Room(Patch& p, int slot, Rng& r, int mode, double decay, double mix) {
    Reverb(p, slot, {mode, r.Range(5, 25), decay, r.Range(0.4, 0.6), 0.8, r.Log(4000, 8000), 1.4, mix});
}

// Tine electric piano: a triangle with a two-foot overtone struck by cross-modulation.
void TineTone(Tone& t, Rng& r, const Spread& s) {
    Oscs(t, {2, kTri, s.Pick(2, 5) == 0 ? 5 : 4, kTri, s.Lin(2, 7, 2), s.Lin(0.1, 0.35, 3)});
    t.Norm("xmod.env1Amount", s.Lin(0.1, 0.45, 6));
    Filter(t, {s.Log(1200, 4500, 0), 0.0, 1.5, 0.7});
    Env(t, 1, {2, s.Log(150, 400, 1), 0.0, 300, 0.5});
    Env(t, 2, {2, s.Log(1800, 3500, 1), r.Range(0.0, 0.08), 400, 0.5});
    t.Set("lfo1.rate", r.Range(3.8, 5.2));
    t.Set("vca.lfoAmount", s.Lin(0.05, 0.25, 4));
    Velocity(t, 0.85, 0.0);
}

// Struck strings: bright at the hammer, darker as the note dies; high notes shorter.
void HammerTone(Tone& t, Rng& r, const Spread& s) {
    Oscs(t, {2, kSaw, 3, kPulse, 3, 0.4});
    Pwm(t, {r.Range(25, 35), 0, 0});
    Filter(t, {s.Log(700, 1800, 0), 0.05, s.Lin(2.5, 4.0, 1), 0.8});
    Env(t, 1, {2, s.Log(200, 500, 2), 0.1, 300, 0.6});
    Env(t, 2, {2, s.Log(1500, 3000, 1), 0.05, 350, 0.6});
    Velocity(t, 0.9, 0.2);
}

// The organs: full sustain at one level, whatever the touch.
void OrganEnvelopes(Tone& t, Rng& r, double attackMs) {
    Env(t, 1, {2, r.Log(20, 50), 0.0, 30});
    Env(t, 2, {attackMs, 100, 1.0, r.Log(30, 70)});
    t.Set("env2.dynamics", 1);
    t.Set("env1.dynamics", 1);
}

void Pluck(Tone& t, Rng& r, const Spread& s, int wave2) {
    Oscs(t, {2, kSaw, 3, wave2, s.Lin(3, 9, 2), r.Range(0.4, 0.6)});
    Pwm(t, {r.Range(20, 35), 0, 0});
    Filter(t, {s.Log(400, 1100, 0), r.Range(0.1, 0.3), s.Lin(3.0, 5.0, 1), 0.7});
    Env(t, 1, {2, s.Log(120, 400, 3), 0.0, 200, 0.5});
    Env(t, 2, {2, s.Log(600, 1600, 1), 0.0, r.Log(200, 400), 0.5});
    Velocity(t, 0.75, 0.0);
}

} // namespace

void KeyboardRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Tines", "Porch"}, [](Patch& p, Rng& r, const Spread& s) { // tine electric piano
        Poly(p);
        TineTone(p.a, r, s);
        // One in three lays the electric piano over a soft pad.
        if (s.Pick(3, 7) == 0) {
            Poly(p, false, true);
            PadTone(p.b, r, s);
            Dual(p, s.Lin(0.7, 0.8, 8));
        }
        if (s.Pick(2, 5) == 0) Phaser(p, 1, {r.Range(0.3, 0.7), 0.5, 0.3, 4, 700, 1, 0.45, 1});
        else StudioChorus(p, 1, {r.Int(0, 2), 1.2});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.12, 0.2);
            Room(p, 2, r, 1, r.Range(1.2, 2.0), mix);
        }
    }});
    list.push_back({"", {"Hammers", "Ivory"}, [](Patch& p, Rng& r, const Spread& s) { // synth piano
        Poly(p);
        HammerTone(p.a, r, s);
        Eq(p, 1, {2, 120, -2, r.Log(400, 800), 3, r.Log(3000, 6000)});
        Compressor(p, 2, {-16, 2, 10, 200, 1.0, 1, 10});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.12, 0.18);
            Room(p, 3, r, s.Pick(2, 3) == 0 ? 2 : 0, r.Range(1.2, 2.2), mix);
        }
    }});
    list.push_back({"", {"Lattice", "Clavier"}, [](Patch& p, Rng& r, const Spread& s) { // clavinet
        Poly(p);
        Oscs(p.a, {2, kPulse, 4, kPulse, 2, s.Lin(0.2, 0.4, 2)});
        Pwm(p.a, {s.Lin(12, 20, 3), 0, 2});
        Filter(p.a, {s.Log(700, 1500, 0), 0.35, s.Lin(2.5, 4.0, 1), 0.8});
        Env(p.a, 1, {2, r.Log(80, 180), 0.1, 60, 0.4});
        Env(p.a, 2, {2, s.Log(800, 2000, 1), 0.1, 80, 0.4});
        Velocity(p.a, 0.85, 0.0);
        if (s.Pick(2, 4) == 0) Phaser(p, 1, {r.Range(0.6, 1.5), 0.6, 0.5, 8, 1000, 0, 0.5, 2});
        else Eq(p, 1, {-4, 150, 4, r.Log(1000, 2000), 3, 5000});
        Compressor(p, 2, {-18, 4, 1, 100, 1.0, 2, 4});
        Room(p, 3, r, 2, 0.8, 0.08);
    }});
    list.push_back({"", {"Spinet", "Quill Box"}, [](Patch& p, Rng& r, const Spread& s) { // harpsichord
        Poly(p);
        Oscs(p.a, {2, kSaw, 4, kPulse, r.Range(2, 5), 0.45});
        Pwm(p.a, {s.Lin(15, 30, 2), 0, 0});
        Filter(p.a, {s.Log(3000, 6000, 0), 0.15, 1.5, 0.6});
        Env(p.a, 1, {2, r.Log(60, 150), 0.2, 150, 0.5});
        Env(p.a, 2, {2, s.Log(1000, 1800, 1), 0.0, r.Log(150, 300), 0.6});
        p.a.Set("env2.dynamics", 1); // a plucked quill plays at one level
        Eq(p, 1, {-4, 200, -2, 600, 4, r.Log(4000, 8000)});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.12, 0.18);
            Room(p, 2, r, 2, r.Range(1.0, 1.6), mix);
        }
    }});
    list.push_back({"Organ", {"Drawbar", "Tonewheel"}, [](Patch& p, Rng& r, const Spread& s) { // drawbar organ, rotary chorus
        Poly(p);
        Oscs(p.a, {2, s.Pick(2, 2) == 0 ? kSquare : kTri, 4, kTri, 0, s.Lin(0.3, 0.6, 3)});
        if (s.Pick(2, 4) == 0) Semitones(p.a, 2, 19); // a 2 2/3' quint
        Filter(p.a, {s.Log(3000, 8000, 0), 0.0, 1.0, 0.5});
        OrganEnvelopes(p.a, r, 2);
        // One in three puts a plucked bass under the left hand, as an organist's pedals.
        if (s.Pick(3, 6) == 0) {
            Mono(p, false, 0.0, true);
            p.Set("patch.lower.holdMode", 2);
            BassTone(p.b, r, s);
            Split1(p, std::vector<int>{47, 48, 50}[static_cast<std::size_t>(s.Pick(3, 7))], 0.45);
        }
        DigitalChorus(p, 1, {s.Pick(2, 1) == 0 ? 6.0 : 0.8, 2.5, 1.8, 0.2, 0.5, 2, 0.6});
        Distortion(p, 2, {1, r.Range(4, 8), -3, r.Range(0.2, 0.4)});
        Room(p, 3, r, 2, 1.0, 0.12);
    }});
    list.push_back({"Organ", {"Chapel", "Cathedral"}, [](Patch& p, Rng& r, const Spread& s) { // pipe organ, 16' and 4'
        Poly(p);
        // A 16' principal under a 4' or 2' mixture, or an 8' reed.
        const int upper = std::vector<int>{4, 5, 3}[static_cast<std::size_t>(s.Pick(3, 2))];
        Oscs(p.a, {1, kPulse, upper, upper == 3 ? kSaw : kPulse, 0, s.Lin(0.3, 0.6, 3)});
        Pwm(p.a, {s.Lin(15, 45, 1), 0, 0});
        Filter(p.a, {s.Log(1500, 6000, 0), 0.05, 0.0, s.Lin(0.2, 0.8, 6)}); // the treble's brightness
        OrganEnvelopes(p.a, r, 12);
        Eq(p, 1, {2, 100, -2, 500, 2, 5000});
        Reverb(p, 2, {0, 30, r.Range(3.0, 4.0), 0.4, 1.0, 6000, 1.8, r.Range(0.25, 0.32)});
    }});
    list.push_back({"Organ", {"Reed Box", "Bellows"}, [](Patch& p, Rng& r, const Spread& s) { // harmonium
        Poly(p);
        Oscs(p.a, {2, kPulse, 3, kSaw, s.Lin(5, 10, 2), 0.4});
        Pwm(p.a, {s.Lin(12, 20, 3), 0.15, 1});
        p.a.Set("lfo1.rate", r.Range(0.3, 0.8));
        p.a.Set("hpf.cutoff", r.Log(150, 300));
        Filter(p.a, {s.Log(1800, 3200, 0), 0.1, 0.0, 0.5});
        OrganEnvelopes(p.a, r, 10);
        StudioChorus(p, 1, {r.Int(0, 1), 1.0});
        Room(p, 2, r, 2, 1.2, 0.15);
    }});
    list.push_back({"Organ", {"Console", "Roadhouse"}, [](Patch& p, Rng& r, const Spread& s) { // overdriven rock organ
        Poly(p);
        Oscs(p.a, {2, s.Pick(2, 2) == 0 ? kSquare : kPulse, 3, s.Pick(2, 5) == 0 ? kSaw : kTri, 0, s.Lin(0.3, 0.5, 3)});
        Pwm(p.a, {35, 0, 0});
        Semitones(p.a, 2, s.Pick(2, 4) == 0 ? 12 : 19);
        Filter(p.a, {s.Log(1500, 5000, 0), 0.1, 1.5, 0.5});
        OrganEnvelopes(p.a, r, 2);
        Distortion(p, 1, {s.Pick(2, 6) == 0 ? 3 : 4, s.Lin(6, 16, 1), -6, 0.7});
        if (s.Pick(2, 7) == 0) Phaser(p, 2, {r.Range(0.4, 1.0), 0.5, 0.4, 4, 800, 1, 0.35, 1});
        else DigitalChorus(p, 2, {6.5, 2.0, 1.8, 0.1, 0.45, 2, 0.7});
        Room(p, 3, r, 2, 1.0, 0.1);
    }});
    list.push_back({"Pluck", {"Attic", "Loft"}, [](Patch& p, Rng& r, const Spread& s) { // plucked saw
        Poly(p);
        Pluck(p.a, r, s, kPulse);
        SyncDelay(p, 1, {k8D, 1, 0.3, 4000, 1.4, r.Range(0.15, 0.22)});
        Room(p, 2, r, 1, 1.6, 0.15);
    }});
    list.push_back({"Pluck", {"Rosewood", "Teahouse"}, [](Patch& p, Rng& r, const Spread& s) { // koto: synced pluck with a scoop
        Poly(p);
        Oscs(p.a, {2, kPulse, 4, kSaw, 0, 0.55});
        Pwm(p.a, {25, 0, 0});
        p.a.Set("sync.mode", 1);
        PitchEnv(p.a, s.Lin(2, 6, 2), 1, 0);
        Filter(p.a, {s.Log(1200, 3000, 0), 0.2, 2.0, 0.6});
        Env(p.a, 1, {2, s.Log(40, 120, 3), 0.0, 100, 0.5});
        Env(p.a, 2, {2, s.Log(700, 1500, 1), 0.0, 300, 0.5});
        Velocity(p.a, 0.8, 0.0);
        Eq(p, 1, {-4, 200, 3, r.Log(1500, 3000), 0, 8000});
        SyncDelay(p, 2, {k4, 0, 0.25, 3000, 1.0, 0.12});
        Room(p, 3, r, 1, 1.8, 0.14);
    }});
    list.push_back({"Pluck", {"Lyre", "Psaltery"}, [](Patch& p, Rng& r, const Spread& s) { // harp: cross-modulated triangle
        Poly(p);
        Oscs(p.a, {2, kTri, s.Pick(2, 4) == 0 ? 4 : 5, kTri, 0, s.Lin(0.15, 0.4, 2)});
        p.a.Norm("xmod.env1Amount", s.Lin(0.1, 0.45, 3));
        Filter(p.a, {s.Log(1500, 5000, 0), s.Lin(0.0, 0.3, 5), 1.0, 0.7});
        Env(p.a, 1, {2, r.Log(80, 200), 0.0, 150});
        Env(p.a, 2, {2, s.Log(1200, 2500, 1), 0.0, r.Log(500, 900), 0.5});
        Velocity(p.a, 0.7, 0.0);
        PitchChorus(p, 1, {5, -5, 5, 12, 0.2, 0.4, 0.0, 0.25});
        Room(p, 2, r, 0, 2.2, 0.2);
    }});
    list.push_back({"Pluck", {"Fretboard", "Porchlight"}, [](Patch& p, Rng& r, const Spread& s) { // muted guitar: resonant pulse
        Poly(p);
        Pluck(p.a, r, s, kSaw);
        p.a.Set("vco1.wave", kPulse);
        p.a.Set("pwm.pulseWidth", 30);
        p.a.Norm("vcf.resonance", s.Lin(0.35, 0.55, 4));
        Compressor(p, 1, {-20, 4, 2, 80, 1.0, 2, 4});
        SynthChorus(p, 2, {0, 1, 1.2, 0.5});
        SyncDelay(p, 3, {k16D, 1, 0.3, 3000, 1.2, 0.14});
    }});
    list.push_back({"", {"Parlour", "Lounge"}, [](Patch& p, Rng& r, const Spread& s) { // Split-1: bass under a reed piano
        Poly(p);
        // A reed electric piano, not the tine one: a hollow pulse that barks when struck hard.
        Oscs(p.a, {2, kPulse, 3, kTri, s.Lin(1, 5, 2), s.Lin(0.2, 0.45, 3)});
        Pwm(p.a, {s.Lin(30, 45, 5), 0, 0});
        Filter(p.a, {s.Log(700, 1800, 0), s.Lin(0.1, 0.3, 6), s.Lin(1.5, 3.0, 1), 0.6});
        Env(p.a, 1, {2, r.Log(150, 400), 0.2, 300, 0.5});
        Env(p.a, 2, {2, s.Log(1500, 3000, 1), 0.1, 350, 0.5});
        p.a.Set("lfo1.rate", r.Range(4.5, 6.0));
        p.a.Norm("vca.lfoAmount", s.Lin(0.1, 0.3, 4));
        Velocity(p.a, 0.9, 0.0);
        Mono(p, false, 0.0, true);
        p.Set("patch.lower.holdMode", 2);
        BassTone(p.b, r, s);
        Split1(p, std::vector<int>{48, 50, 52, 53, 55}[static_cast<std::size_t>(s.Pick(5, 4))], 0.5);
        Phaser(p, 1, {r.Range(0.3, 0.6), 0.4, 0.3, 4, 600, 1, 0.35, 1});
        Room(p, 2, r, 2, 1.2, 0.12);
    }});
    list.push_back({"", {"Salon", "Recital"}, [](Patch& p, Rng& r, const Spread& s) { // Dual: piano over soft strings
        Poly(p);
        Poly(p, false, true);
        HammerTone(p.a, r, s);
        PadTone(p.b, r, s);
        Dual(p, s.Lin(0.7, 0.8, 3));
        SynthChorus(p, 1, {1, 0, 1.0, 0.35});
        Room(p, 2, r, 0, r.Range(2.0, 2.8), 0.2);
    }});
}

} // namespace hlv::factory
