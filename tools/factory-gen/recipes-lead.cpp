// Lead and woodwind recipes. Leads speak within a few milliseconds and hold while the key is
// down, with vibrato on aftertouch or the wheel through LFO-2; woodwinds start with a breath
// (a short attack, a little noise) and take their colour from pulse and square waves, never
// from a bare triangle.
#include "tools/factory-gen/recipes.h"

namespace hlv::factory {

namespace {

// A mono solo voice: legato glide where asked, aftertouch vibrato from LFO-2.
void Solo(Patch& p, Rng& r, double glideMs) {
    Mono(p, false, 0.0);
    if (glideMs > 0.0) Glide(p, glideMs);
    { // the last argument is drawn first, the order the library was made in
        const double rate = r.Range(5.2, 6.4);
        TouchVibrato(p, r.Range(0.45, 0.8), rate);
    }
}

void Space(Patch& p, int slot, Rng& r, int mode, double mix) {
    Reverb(p, slot, {mode, r.Range(10, 40), r.Range(1.2, 2.4), r.Range(0.3, 0.6), 0.8, r.Log(4000, 9000), 1.5, mix});
}

} // namespace

void LeadRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Comet", "Falcon"}, [](Patch& p, Rng& r, const Spread& s) { // solo saw, delayed vibrato
        Solo(p, r, r.Log(40, 120));
        Bend(p, 2);
        Oscs(p.a, {2, kSaw, 3, s.Pick(2, 2) == 0 ? kSaw : kPulse, s.Lin(5, 12, 2), 0.5});
        Pwm(p.a, {35, 0, 0});
        Filter(p.a, {s.Log(700, 3500, 0), s.Lin(0.1, 0.45, 4), s.Lin(1.0, 3.5, 1), 0.6});
        Env(p.a, 1, {r.Log(5, 25), s.Log(200, 1200, 5), s.Lin(0.4, 0.8, 6), 200});
        Env(p.a, 2, {2, 600, 1.0, r.Log(120, 300)});
        Vibrato(p.a, {r.Range(5.0, 6.0), r.Range(0.15, 0.3), r.Log(400, 900)});
        // One in three doubles the line with a square a fifth above on the Lower tone, Upper
        // left and Lower right: the parallel-voiced solo.
        if (s.Pick(3, 7) == 0) {
            Mono(p, false, 0.0, true);
            { // the last argument is drawn first, the order the library was made in
                const double rate = r.Range(5.2, 6.4);
                TouchVibrato(p, r.Range(0.45, 0.8), rate, true);
            }
            Glide(p, r.Log(40, 120), true);
            Oscs(p.b, {2, kSquare, 3, kPulse, -5, 0.4});
            Semitones(p.b, 1, 7);
            Semitones(p.b, 2, 7);
            Pwm(p.b, {30, 0.2, 1});
            Filter(p.b, {s.Log(900, 2500, 8), 0.15, 1.5, 0.5});
            Env(p.b, 1, {5, 600, 0.6, 200});
            Env(p.b, 2, {2, 600, 1.0, 200});
            Dual(p, 0.6, true);
        }
        SyncDelay(p, 1, {s.Pick(2, 3) == 0 ? k8D : k4, 1, r.Range(0.3, 0.45), r.Log(3000, 6000), 1.2, r.Range(0.15, 0.25)});
        Space(p, 2, r, 1, r.Range(0.12, 0.2));
    }});
    list.push_back({"", {"Needle", "Lance"}, [](Patch& p, Rng& r, const Spread& s) { // hard sync swept by ENV-1
        Solo(p, r, r.Chance(0.4) ? r.Log(30, 90) : 0.0);
        // Half bend only the synced oscillator: the wheel sweeps the tone, not the pitch.
        if (s.Pick(2, 4) == 0) Bend(p, 7, 2, 0);
        else Bend(p, 2);
        Oscs(p.a, {2, kSaw, 3, kSaw, 0, s.Lin(0.7, 0.9, 2)});
        p.a.Set("sync.mode", 1);
        PitchEnv(p.a, s.Lin(7, 18, 1), 1, 0);
        Filter(p.a, {s.Log(2000, 5000, 0), 0.15, 1.0, 0.5});
        Env(p.a, 1, {2, s.Log(250, 1200, 3), r.Range(0.1, 0.4), 300});
        Env(p.a, 2, {2, 600, 1.0, r.Log(150, 300)});
        Distortion(p, 1, {1, r.Range(8, 16), -6, r.Range(0.4, 0.6)});
        SyncDelay(p, 2, {k8, 0, r.Range(0.25, 0.4), 3000, 1.0, r.Range(0.12, 0.2)});
        Space(p, 3, r, 1, r.Range(0.1, 0.16));
    }});
    list.push_back({"", {"Filament", "Arc"}, [](Patch& p, Rng& r, const Spread& s) { // square and breathing pulse
        Solo(p, r, r.Log(20, 60));
        Bend(p, 2);
        Oscs(p.a, {2, kSquare, s.Pick(2, 5) == 0 ? 4 : 3, kPulse, r.Range(2, 5), s.Lin(0.15, 0.5, 2)});
        Pwm(p.a, {s.Lin(15, 45, 3), s.Lin(0.1, 0.5, 6), 1});
        p.a.Set("lfo1.rate", s.Lin(0.5, 6.0, 7));
        Filter(p.a, {s.Log(900, 4000, 0), s.Lin(0.05, 0.35, 1), 1.0, 0.6});
        Env(p.a, 1, {2, 400, 0.7, 150});
        Env(p.a, 2, {2, 500, 1.0, r.Log(120, 250)});
        Phaser(p, 1, {r.Range(0.3, 0.8), 0.6, 0.4, s.Pick(2, 4) == 0 ? 6 : 8, r.Log(600, 1200), 1, 0.4, 1.5});
        SyncDelay(p, 2, {k8D, 1, 0.35, 4000, 1.4, r.Range(0.15, 0.22)});
        Space(p, 3, r, 2, 0.1);
    }});
    list.push_back({"", {"Meteor", "Flare"}, [](Patch& p, Rng& r, const Spread& s) { // unison supersaw
        Mono(p, true, s.Lin(0.3, 0.6, 2));
        { // the last argument is drawn first, the order the library was made in
            const double rate = r.Range(5.0, 6.0);
            TouchVibrato(p, r.Range(0.4, 0.6), rate);
        }
        Bend(p, 2);
        Oscs(p.a, {2, kSaw, 3, kSaw, 7, 0.5});
        Filter(p.a, {s.Log(2000, 6000, 0), 0.1, 1.0, 0.5});
        Env(p.a, 1, {2, 600, 0.6, 200});
        Env(p.a, 2, {2, 500, 1.0, r.Log(150, 300)});
        PitchChorus(p, 1, {r.Range(6, 10), -r.Range(6, 10), 10, 20, 0.3, 0.5, 0.1, r.Range(0.25, 0.4)});
        SyncDelay(p, 2, {s.Pick(2, 1) == 0 ? k8D : k4D, 1, 0.4, 5000, 1.6, r.Range(0.15, 0.22)});
        Space(p, 3, r, 0, r.Range(0.12, 0.18));
    }});
    list.push_back({"", {"Javelin", "Spire"}, [](Patch& p, Rng& r, const Spread& s) { // cross-mod bite
        Solo(p, r, 0.0);
        Bend(p, 3);
        Oscs(p.a, {2, kPulse, 3, kTri, 0, 0.3});
        Pwm(p.a, {r.Range(30, 45), 0, 0});
        if (s.Pick(2, 4) == 1) Semitones(p.a, 2, 7);
        p.a.Norm("xmod.manual", s.Lin(0.2, 0.5, 2));
        p.a.Norm("xmod.env1Amount", r.Range(0.2, 0.4));
        Filter(p.a, {s.Log(1500, 4000, 0), 0.25, 1.5, 0.5});
        Env(p.a, 1, {2, s.Log(250, 700, 1), 0.3, 200});
        Env(p.a, 2, {2, 500, 1.0, 180});
        Distortion(p, 1, {3, r.Range(8, 14), -6, r.Range(0.5, 0.8)});
        Eq(p, 2, {-3, 150, 3, r.Log(1200, 2500), -4, 8000});
        SyncDelay(p, 3, {k8, 0, 0.3, 3000, 1.0, 0.15});
    }});
    list.push_back({"", {"Zephyr", "Kestrel"}, [](Patch& p, Rng& r, const Spread& s) { // whistling resonant triangle
        Solo(p, r, r.Log(60, 150));
        Bend(p, 2);
        Oscs(p.a, {3, kTri, s.Pick(2, 4) == 0 ? 3 : 4, kTri, s.Lin(3, 10, 2), s.Lin(0.15, 0.45, 5)});
        Filter(p.a, {s.Log(1200, 4000, 0), s.Lin(0.1, 0.5, 3), 0.5, 0.4});
        Env(p.a, 2, {2, 400, 1.0, s.Log(100, 500, 6)});
        Vibrato(p.a, {r.Range(5.0, 6.0), r.Range(0.2, 0.3), r.Log(200, 400)});
        Flanger(p, 1, {r.Range(0.15, 0.3), 0.6, 0.5, 2, 1, r.Range(0.3, 0.4), 0, 0});
        Space(p, 2, r, 0, r.Range(0.15, 0.22));
    }});
    list.push_back({"", {"Halo", "Beam"}, [](Patch& p, Rng& r, const Spread& s) { // parallel fifths
        Solo(p, r, r.Log(30, 80));
        Bend(p, 2);
        // A fifth, or a fourth below the octave, over saw or pulse.
        Oscs(p.a, {2, s.Pick(2, 4) == 0 ? kSaw : kPulse, 3, kSaw, 0, s.Lin(0.35, 0.55, 5)});
        Pwm(p.a, {s.Lin(20, 45, 6), 0, 0});
        Semitones(p.a, 2, s.Pick(2, 3) == 0 ? 7 : -5);
        Filter(p.a, {s.Log(900, 3500, 0), s.Lin(0.1, 0.4, 2), s.Lin(1.0, 3.0, 1), 0.5});
        Env(p.a, 1, {10, 500, 0.5, 200});
        Env(p.a, 2, {2, 500, 1.0, 200});
        SynthChorus(p, 1, {1, s.Pick(2, 3), 1.0, 0.5});
        SyncDelay(p, 2, {k4T, 1, 0.35, 4000, 1.2, 0.18});
        Space(p, 3, r, 1, 0.14);
    }});
    list.push_back({"", {"Tandem", "Binary"}, [](Patch& p, Rng& r, const Spread& s) { // Dual: saw lead over a square an octave down
        Solo(p, r, r.Log(30, 90));
        Mono(p, false, 0.0, true);
        { // the last argument is drawn first, the order the library was made in
            const double rate = r.Range(4.8, 5.6);
            TouchVibrato(p, r.Range(0.45, 0.8), rate, true);
        }
        Bend(p, 2);
        Oscs(p.a, {2, kSaw, 3, s.Pick(2, 5) == 0 ? kSaw : kTri, s.Lin(4, 10, 2), 0.5});
        Filter(p.a, {s.Log(1500, 5000, 0), s.Lin(0.1, 0.4, 6), s.Lin(0.5, 2.5, 1), 0.6});
        Env(p.a, 1, {5, 500, 0.6, 200});
        Env(p.a, 2, {2, 500, 1.0, 200});
        Oscs(p.b, {1, s.Pick(2, 7) == 0 ? kSquare : kSaw, 2, kPulse, -6, 0.3});
        Pwm(p.b, {30, 0.2, 1});
        Filter(p.b, {r.Log(800, 1600), 0.1, 1.0, 0.5});
        Env(p.b, 2, {2, 500, 1.0, 200});
        Dual(p, s.Lin(0.55, 0.7, 4), s.Pick(2, 3) == 0);
        SyncDelay(p, 1, {k8D, 1, 0.35, 4000, 1.4, 0.18});
        Space(p, 2, r, 1, 0.14);
    }});
    list.push_back({"", {"Quill", "Wisp"}, [](Patch& p, Rng& r, const Spread& s) { // resonant, legato
        Solo(p, r, r.Log(80, 200));
        Bend(p, 2);
        // Two saws: a saw and a square start in opposite phase on a solo voice, and a slow
        // detune would let the pair swell in over half a beat.
        Oscs(p.a, {2, kSaw, s.Pick(2, 4) == 0 ? 3 : 4, kSaw, s.Lin(4, 12, 5), 0.4});
        Filter(p.a, {s.Log(500, 1200, 0), s.Lin(0.4, 0.6, 3), s.Lin(1.0, 2.5, 1), s.Lin(0.0, 0.4, 7)});
        Env(p.a, 1, {5, s.Log(400, 1200, 2), 0.35, 200});
        Env(p.a, 2, {2, 500, 1.0, 200});
        p.a.Set("eg.reset", 1); // legato notes glide on without a new attack
        DigitalChorus(p, 1, {0.4, 4, 1.4, 0.2, 0.3, 3, 0.4});
        SyncDelay(p, 2, {k4, 1, 0.3, 3000, 1.2, 0.15});
        Space(p, 3, r, 0, 0.12);
    }});
    list.push_back({"", {"Blaze", "Torch"}, [](Patch& p, Rng& r, const Spread& s) { // overdriven rock lead
        Solo(p, r, r.Log(20, 60));
        Bend(p, 12, 0, 0);
        // Each takes its own amp: the curve, the drive and the voicing in front of it.
        const int voicing = s.Pick(3, 2);
        Oscs(p.a, {2, voicing == 2 ? kPulse : kSaw, voicing == 0 ? 3 : 4, voicing == 1 ? kSquare : kSaw, s.Lin(6, 14, 4),
                   s.Lin(0.3, 0.6, 5)});
        Pwm(p.a, {30, 0, 0});
        Filter(p.a, {s.Log(800, 3000, 0), s.Lin(0.1, 0.45, 3), s.Lin(0.5, 2.5, 6), 0.4});
        Env(p.a, 1, {2, 600, 0.6, 200});
        Env(p.a, 2, {2, 500, 1.0, 200});
        Vibrato(p.a, {5.5, 0.25, 700});
        Distortion(p, 1, {s.Pick(5, 1), s.Lin(10, 24, 7), -8, r.Range(0.6, 0.9)});
        Eq(p, 2, {-6, 150, s.Lin(-2, 5, 3), s.Log(700, 2500, 1), -6, 8000});
        Compressor(p, 3, {-18, 4, 5, 150, 1.0, 2, 6});
        Space(p, 4, r, 2, 0.12);
    }});
}

void WoodwindRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Hollow", "Ebony"}, [](Patch& p, Rng& r, const Spread& s) { // clarinet: square, odd harmonics
        Solo(p, r, r.Log(15, 40));
        Bend(p, 2);
        Oscs(p.a, {2, kSquare, 3, kNoise, 0, s.Lin(0.05, 0.2, 2)});
        p.a.Set("hpf.cutoff", s.Log(100, 300, 4));
        Filter(p.a, {s.Log(1000, 3500, 0), s.Lin(0.05, 0.3, 5), s.Lin(0.5, 2.0, 1), 0.6});
        Env(p.a, 1, {r.Log(40, 80), 400, 0.7, 150});
        Env(p.a, 2, {s.Log(25, 60, 3), 300, 0.95, 120});
        Vibrato(p.a, {5.0, 0.12, 600});
        Velocity(p.a, 0.6, 0.3);
        Eq(p, 1, {-3, 200, 3, r.Log(1200, 2000), -2, 8000});
        Space(p, 2, r, 2, r.Range(0.12, 0.2));
    }});
    list.push_back({"", {"Willow", "Double Reed"}, [](Patch& p, Rng& r, const Spread& s) { // oboe: narrow pulse, nasal band
        Solo(p, r, r.Log(15, 40));
        Bend(p, 2);
        Oscs(p.a, {2, kPulse, 3, kNoise, 0, 0.06});
        Pwm(p.a, {s.Lin(12, 22, 3), 0.08, 1});
        p.a.Set("lfo1.rate", 5.5);
        p.a.Set("hpf.cutoff", s.Log(300, 500, 2));
        Filter(p.a, {s.Log(1200, 2400, 0), s.Lin(0.25, 0.45, 4), 0.8, 0.3});
        Env(p.a, 1, {r.Log(30, 60), 300, 0.7, 120});
        Env(p.a, 2, {s.Log(30, 60, 1), 300, 0.95, 100});
        p.a.Set("vcoMod.lfoAmount", 0.15);
        p.a.Set("lfo1.delay", r.Log(300, 600));
        Velocity(p.a, 0.6, 0.3);
        Eq(p, 1, {-4, 150, 4, r.Log(1000, 1600), -6, 6000});
        Space(p, 2, r, 1, r.Range(0.12, 0.18));
    }});
    list.push_back({"", {"Pipe", "Whistle"}, [](Patch& p, Rng& r, const Spread& s) { // flute: breath over a soft tone
        Solo(p, r, r.Log(20, 60));
        Bend(p, 2);
        // The noise source is dark and sits some 18 dB under a triangle at an even mix: the
        // breath needs the mix well over to its side, a lift where the breath hisses and a
        // little noise on the pitch (cross-mod) to roughen the tone.
        // One in three an octave up: a piccolo.
        const int footage = s.Pick(3, 9) == 0 ? 3 : 2;
        Oscs(p.a, {footage, kTri, footage + 1, kNoise, 0, s.Lin(0.65, 0.82, 2)});
        p.a.Norm("xmod.manual", s.Lin(0.05, 0.25, 5));
        p.a.Set("hpf.cutoff", s.Log(150, 350, 4));
        Filter(p.a, {s.Log(3000, 6000, 0), 0.05, 0.8, 0.2});
        PitchEnv(p.a, r.Range(0.3, 0.6), 0, 1); // a slight scoop up into the note
        Env(p.a, 1, {r.Log(30, 70), 150, 0.4, 150});
        Env(p.a, 2, {s.Log(30, 100, 1), 300, 0.9, s.Log(100, 400, 7)});
        Vibrato(p.a, {s.Lin(4.5, 6.0, 8), 0.15, 300});
        p.a.Set("vca.lfoAmount", r.Range(0.04, 0.08));
        Velocity(p.a, 0.5, 0.4);
        Eq(p, 1, {-3, 250, 0, 1000, s.Lin(6, 10, 6), 4000});
        StudioChorus(p, 2, {0, 0.8});
        Space(p, 3, r, 0, r.Range(0.18, 0.25));
    }});
    list.push_back({"", {"Reed", "Sapling"}, [](Patch& p, Rng& r, const Spread& s) { // saxophone: growling saw
        Solo(p, r, r.Log(20, 50));
        Bend(p, 3);
        Oscs(p.a, {2, kSaw, 3, kPulse, 4, 0.3});
        Pwm(p.a, {35, 0, 0});
        p.a.Norm("xmod.manual", s.Lin(0.04, 0.1, 2));
        Filter(p.a, {s.Log(900, 2000, 0), 0.35, s.Lin(1.5, 3.0, 1), 0.6});
        Env(p.a, 1, {r.Log(20, 50), 300, 0.5, 150});
        Env(p.a, 2, {20, 300, 0.9, 120});
        Vibrato(p.a, {5.2, 0.15, 500});
        Velocity(p.a, 0.7, 0.3);
        Distortion(p, 1, {3, 6, -3, 0.3});
        Compressor(p, 2, {-18, 3, 10, 150, 1.0, 1, 8});
        Space(p, 3, r, 1, r.Range(0.12, 0.18));
    }});
    list.push_back({"", {"Bamboo", "Breath"}, [](Patch& p, Rng& r, const Spread& s) { // pan pipe: octave up, chiff and echo
        Solo(p, r, 0.0);
        Bend(p, 2);
        const int octave = s.Pick(2, 3) == 0 ? 3 : 2;
        Oscs(p.a, {octave, kSquare, octave + 1, kNoise, 0, s.Lin(0.25, 0.5, 2)});
        Filter(p.a, {s.Log(700, 2000, 0), s.Lin(0.05, 0.3, 4), s.Lin(2.0, 4.0, 5), 0.3});
        Env(p.a, 1, {2, s.Log(40, 150, 1), 0.1, 100});
        Env(p.a, 2, {r.Log(15, 35), 300, 0.85, 200});
        Vibrato(p.a, {4.8, 0.1, 400});
        Velocity(p.a, 0.6, 0.2);
        SyncDelay(p, 1, {s.Pick(2, 6) == 0 ? k8D : k4, 1, 0.3, 5000, 1.4, 0.18});
        Space(p, 2, r, 0, 0.2);
    }});
    list.push_back({"", {"Consort", "Grove"}, [](Patch& p, Rng& r, const Spread& s) { // Dual: flute and clarinet in unison
        Solo(p, r, 0.0);
        Mono(p, false, 0.0, true);
        Bend(p, 2);
        Oscs(p.a, {2, kTri, 3, kNoise, 0, s.Lin(0.55, 0.75, 5)});
        Filter(p.a, {s.Log(2500, 6000, 0), 0.05, 0.8, 0.4});
        Env(p.a, 2, {r.Log(40, 80), 300, 0.9, 150});
        Vibrato(p.a, {5.0, 0.15, 300});
        Oscs(p.b, {2, kSquare, 3, kNoise, 0, 0.1});
        Filter(p.b, {s.Log(1000, 3500, 2), s.Lin(0.05, 0.35, 6), 1.0, 0.5});
        Env(p.b, 1, {50, 400, 0.7, 150});
        Env(p.b, 2, {40, 300, 0.95, 120});
        TouchVibrato(p, 0.5, 5.0, true);
        Dual(p, s.Lin(0.55, 0.7, 3), s.Pick(2, 4) == 0);
        Eq(p, 1, {-3, 150, 2, 1500, -2, 8000});
        Space(p, 2, r, 2, 0.18);
    }});
}

} // namespace hlv::factory
