// Sequence recipes: the arpeggiator in slot 1 in every one of its modes and across its note
// values, each step a short note that falls away before the next, so a held key pulses.
#include "tools/factory-gen/recipes.h"

namespace hlv::factory {

namespace {

template <class T> T From(const std::vector<T>& v, const Spread& s, int dim) {
    return v[static_cast<std::size_t>(s.Pick(static_cast<int>(v.size()), dim))];
}

// Arpeggio modes: 0 Up, 1 Down, 2 Up-Down, 3 Random, 4 Played, 5 Chord.
void Pattern(Patch& p, Rng& r, const Spread& s, const std::vector<int>& modes, const std::vector<int>& values,
             int octaves, double gate) {
    Arpeggio(p, 1, {From(modes, s, 5), octaves, From(values, s, 6), gate + r.Range(-0.05, 0.05), r.Range(0.5, 0.58)});
}

void Echo(Patch& p, int slot, Rng& r, int value) {
    SyncDelay(p, slot, {value, 1, r.Range(0.3, 0.45), r.Log(3000, 6000), 1.6, r.Range(0.15, 0.25)});
}

void Space(Patch& p, int slot, Rng& r, double mix) {
    Reverb(p, slot, {r.Int(0, 1), r.Range(10, 30), r.Range(1.2, 2.0), 0.5, 0.8, 6000, 1.6, mix});
}

// A plucked step: no sustain, a short release.
void Step(Tone& t, Rng& r, double decayMs) {
    Env(t, 2, {2, decayMs * r.Range(0.9, 1.1), 0.0, r.Log(25, 50)});
    Velocity(t, 0.6, 0.0);
}

} // namespace

void SequenceRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Loom", "Shuttle"}, [](Patch& p, Rng& r, const Spread& s) { // plucked saw, rising
        Poly(p);
        Oscs(p.a, {2, kSaw, 3, kPulse, s.Lin(4, 9, 2), 0.45});
        Pwm(p.a, {30, 0, 0});
        Filter(p.a, {s.Log(500, 1400, 0), 0.3, s.Lin(2.5, 4.0, 1), 0.6});
        Env(p.a, 1, {2, s.Log(60, 180, 3), 0.0, 60});
        Step(p.a, r, 220);
        Pattern(p, r, s, {0, 2}, {k16, k8T, k16}, 2, 0.45);
        Echo(p, 2, r, k8D);
        Space(p, 3, r, 0.14);
    }});
    list.push_back({"", {"Gearbox", "Cogwheel"}, [](Patch& p, Rng& r, const Spread& s) { // square bass arpeggio
        Poly(p);
        Oscs(p.a, {1, kSquare, 2, kSaw, 5, s.Lin(0.2, 0.4, 2)});
        Filter(p.a, {s.Log(300, 700, 0), 0.35, s.Lin(2.0, 3.5, 1), 0.4});
        Env(p.a, 1, {2, r.Log(80, 160), 0.1, 60});
        Step(p.a, r, 180);
        Pattern(p, r, s, {1, 0, 4}, {k16, k8, k16D}, 1, 0.5);
        Compressor(p, 2, {-18, 4, 3, 100, 1.0, 0, 6});
        Echo(p, 3, r, k8);
    }});
    list.push_back({"", {"Carousel", "Spool"}, [](Patch& p, Rng& r, const Spread& s) { // bells over three octaves
        Poly(p);
        Oscs(p.a, {2, kTri, 4, kTri, 0, 0.35});
        p.a.Norm("xmod.env1Amount", s.Lin(0.2, 0.4, 2));
        Filter(p.a, {s.Log(3000, 7000, 0), 0.0, 0.5, 0.6});
        Env(p.a, 1, {2, 120, 0.0, 100});
        Step(p.a, r, 300);
        Pattern(p, r, s, {2, 0, 1}, {k16T, k16, k8T}, 3, 0.4);
        PitchChorus(p, 2, {6, -6, 8, 16, 0.3, 0.6, 0.0, 0.25});
        Echo(p, 3, r, k8D);
        Space(p, 4, r, 0.1);
    }});
    list.push_back({"", {"Metronome", "Abacus"}, [](Patch& p, Rng& r, const Spread& s) { // chord stabs with swing
        Poly(p);
        Oscs(p.a, {2, kSaw, 3, kSaw, s.Lin(6, 12, 2), 0.5});
        Filter(p.a, {s.Log(800, 2000, 0), 0.2, 2.5, 0.6});
        Env(p.a, 1, {2, r.Log(100, 200), 0.1, 80});
        Step(p.a, r, 260);
        Arpeggio(p, 1, {5, s.Pick(2, 5) + 1, From(std::vector<int>{k8, k8D, k4T, k16D}, s, 6), 0.35, r.Range(0.58, 0.68)});
        SynthChorus(p, 2, {1, 1, 1.2, 0.5});
        Space(p, 3, r, 0.16);
    }});
    list.push_back({"", {"Escapement", "Ticker"}, [](Patch& p, Rng& r, const Spread& s) { // random acid steps
        Poly(p);
        Oscs(p.a, {2, s.Pick(2, 2) == 0 ? kSaw : kSquare, 3, kSaw, 0, 0.0});
        Filter(p.a, {s.Log(250, 600, 0), s.Lin(0.6, 0.8, 3), s.Lin(3.0, 5.0, 1), 0.4});
        Env(p.a, 1, {2, r.Log(70, 150), 0.0, 60});
        Step(p.a, r, 200);
        Pattern(p, r, s, {3}, {k16, k16T, k8}, 2, 0.5);
        // The grit at the dry line's level: near self-oscillation the filter's gain compensation
        // leaves little of the line, and a slow, sparse pattern fell short of the library's
        // level at the top of the patch volume.
        Distortion(p, 2, {1, r.Range(6, 10), 0, 0.35});
        Echo(p, 3, r, k16D);
    }});
    list.push_back({"", {"Bobbin", "Treadle"}, [](Patch& p, Rng& r, const Spread& s) { // played order, stacked voices
        Poly(p, true);
        p.Norm("patch.unisonDetune", s.Lin(0.2, 0.4, 2));
        Oscs(p.a, {2, kPulse, 3, kSaw, 4, 0.4});
        Pwm(p.a, {s.Lin(20, 40, 3), 0, 0});
        Filter(p.a, {s.Log(700, 1800, 0), 0.2, 2.0, 0.6});
        Env(p.a, 1, {2, r.Log(100, 250), 0.1, 80});
        Step(p.a, r, 250);
        Pattern(p, r, s, {4, 0}, {k8T, k8, k16}, 2, 0.5);
        Phaser(p, 2, {r.Range(0.2, 0.5), 0.5, 0.4, 6, 800, 1, 0.4, 1});
        Space(p, 3, r, 0.16);
    }});
    list.push_back({"", {"Conveyor", "Crank"}, [](Patch& p, Rng& r, const Spread& s) { // Split-1: bass steps below, plucks above
        Poly(p);
        Oscs(p.a, {2, kSaw, 3, kPulse, 6, 0.45});
        Pwm(p.a, {25, 0, 0});
        Filter(p.a, {s.Log(800, 2000, 0), 0.25, 3.0, 0.6});
        Env(p.a, 1, {2, r.Log(80, 160), 0.0, 60});
        Step(p.a, r, 200);
        Poly(p, false, true);
        Oscs(p.b, {1, kSaw, 2, kSquare, 5, 0.3});
        Filter(p.b, {s.Log(250, 500, 3), 0.3, 2.5, 0.4});
        Env(p.b, 1, {2, 120, 0.0, 60});
        Step(p.b, r, 200);
        Split1(p, From(std::vector<int>{52, 55, 57}, s, 4), 0.5);
        Pattern(p, r, s, {0, 2, 1}, {k16, k16D}, 2, 0.5);
        Echo(p, 2, r, k8D);
        Space(p, 3, r, 0.12);
    }});
    list.push_back({"", {"Pinwheel", "Sprocket"}, [](Patch& p, Rng& r, const Spread& s) { // fast sparkle over four octaves
        Poly(p);
        Oscs(p.a, {3, kTri, s.Pick(2, 2) == 0 ? 4 : 5, kPulse, 0, s.Lin(0.2, 0.5, 3)});
        Pwm(p.a, {s.Lin(10, 40, 4), 0, 0});
        Filter(p.a, {s.Log(2000, 8000, 0), 0.2, 1.0, 0.5});
        Env(p.a, 2, {2, s.Log(50, 90, 1), 0.0, 30});
        Velocity(p.a, 0.5, 0.0);
        Pattern(p, r, s, {0, 2, 3}, {k32, k16T}, 4, 0.3);
        Flanger(p, 2, {0.2, 0.6, 0.4, 2, 1, 0.3, 0, 0});
        Echo(p, 3, r, k16D);
        Space(p, 4, r, 0.16);
    }});
}

} // namespace hlv::factory
