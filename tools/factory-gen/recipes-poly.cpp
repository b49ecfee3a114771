// Brass, poly and pad recipes. Brass bites with its filter envelope and speaks within a
// tenth of a second; pads and strings swell in and hold, their brightness on aftertouch;
// the layered ones stack a second tone (an octave, a choir, a bass under the split).
#include "tools/factory-gen/recipes.h"

namespace hlv::factory {

namespace {

void Hall(Patch& p, int slot, Rng& r, int mode, double decay, double mix) {
    Reverb(p, slot, {mode, r.Range(15, 50), decay, r.Range(0.35, 0.6), 0.9, r.Log(4000, 8000), 1.7, mix});
}

// A saw section whose filter opens ahead of the amplifier: the brass bite. It settles back
// far enough for pressure to open it again.
void BrassTone(Tone& t, Rng& r, const Spread& s) {
    Oscs(t, {2, kSaw, 3, kSaw, s.Lin(5, 12, 2), 0.5});
    Filter(t, {s.Log(380, 780, 0), r.Range(0.05, 0.2), s.Lin(2.5, 4.0, 1), 0.6});
    Env(t, 1, {s.Log(30, 90, 3), r.Log(300, 800), r.Range(0.1, 0.3), r.Log(200, 400)});
    Env(t, 2, {r.Log(8, 25), 600, r.Range(0.85, 1.0), r.Log(200, 400)});
    Vibrato(t, {5.2, 0.08, 700});
    Velocity(t, 0.7, 0.15);
}

} // namespace

// Warm strings on a slow attack: the pad of the layers and splits.
void PadTone(Tone& t, Rng& r, const Spread& s) {
    Oscs(t, {2, kSaw, 3, kPulse, s.Lin(6, 12, 2), 0.5});
    Pwm(t, {r.Range(25, 35), r.Range(0.3, 0.5), 1});
    t.Set("lfo1.rate", r.Log(0.4, 1.0));
    t.Set("hpf.cutoff", r.Log(80, 160));
    Filter(t, {s.Log(1200, 3000, 0), 0.1, 0.8, 0.4});
    Env(t, 1, {r.Log(300, 800), 1500, 0.8, 1200});
    Env(t, 2, {s.Log(250, 700, 1), 1500, 1.0, r.Log(800, 1600)});
    Velocity(t, 0.3, 0.3);
}

void BrassRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Fanfare", "Herald"}, [](Patch& p, Rng& r, const Spread& s) { // brass section
        Poly(p);
        TouchBrightness(p, r.Range(0.4, 0.6));
        BrassTone(p.a, r, s);
        // One in three plays over a string section: the brass-and-strings layer.
        if (s.Pick(3, 5) == 0) {
            Poly(p, false, true);
            TouchBrightness(p, r.Range(0.3, 0.5), true);
            PadTone(p.b, r, s);
            p.b.Set("env2.attack", r.Log(80, 160)); // the strings come in just behind the brass
            Dual(p, s.Lin(0.6, 0.7, 6));
        }
        SynthChorus(p, 1, {s.Pick(2, 4), 0, 1.0, r.Range(0.4, 0.6)});
        Eq(p, 2, {-2, 150, 2, r.Log(800, 1500), 2, 5000});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.14, 0.2);
            Hall(p, 3, r, 1, r.Range(1.4, 2.0), mix);
        }
    }});
    list.push_back({"", {"Crest", "Beacon"}, [](Patch& p, Rng& r, const Spread& s) { // bright poly stab
        Poly(p);
        Oscs(p.a, {2, kSaw, 3, kPulse, s.Lin(4, 10, 2), 0.5});
        Pwm(p.a, {r.Range(25, 40), 0, 0});
        Filter(p.a, {s.Log(800, 2200, 0), r.Range(0.15, 0.3), s.Lin(2.0, 3.5, 1), 0.6});
        Env(p.a, 1, {2, s.Log(150, 450, 3), 0.3, 200});
        Env(p.a, 2, {2, 600, r.Range(0.5, 0.7), r.Log(150, 300)});
        Velocity(p.a, 0.75, 0.0);
        Compressor(p, 1, {-16, 3, 5, 150, 1.0, 0, 6});
        SynthChorus(p, 2, {1, s.Pick(3, 4), 1.2, 0.5});
        SyncDelay(p, 3, {k8D, 1, 0.3, 4000, 1.4, 0.14});
    }});
    list.push_back({"", {"Banner", "Pennant"}, [](Patch& p, Rng& r, const Spread& s) { // soft horns
        Poly(p);
        { // the last argument is drawn first, the order the library was made in
            const double rate = r.Range(4.8, 5.6);
            TouchVibrato(p, r.Range(0.3, 0.5), rate);
        }
        Oscs(p.a, {2, kPulse, 3, s.Pick(2, 4) == 0 ? kTri : kSaw, s.Lin(3, 8, 2), s.Lin(0.25, 0.5, 5)});
        Pwm(p.a, {s.Lin(25, 45, 3), 0, 0});
        Filter(p.a, {s.Log(500, 1600, 0), s.Lin(0.05, 0.3, 6), s.Lin(1.0, 3.0, 1), 0.6});
        Env(p.a, 2, {r.Log(30, 60), 600, 0.95, 300});
        p.a.Set("vcf.envSelect", 1); // the horn brightens as it swells
        Vibrato(p.a, {5.0, 0.1, 800});
        Velocity(p.a, 0.6, 0.3);
        StudioChorus(p, 1, {r.Int(0, 2), 1.2});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.18, 0.24);
            Hall(p, 2, r, 0, r.Range(1.8, 2.6), mix);
        }
    }});
    list.push_back({"", {"Plaza", "Summit"}, [](Patch& p, Rng& r, const Spread& s) { // PWM poly
        Poly(p);
        TouchBrightness(p, r.Range(0.3, 0.5));
        Oscs(p.a, {2, kPulse, 3, kSaw, s.Lin(4, 10, 2), r.Range(0.35, 0.5)});
        Pwm(p.a, {s.Lin(20, 40, 3), r.Range(0.3, 0.6), 1});
        p.a.Set("lfo1.rate", r.Log(0.4, 1.5));
        Filter(p.a, {s.Log(400, 1100, 0), 0.1, s.Lin(1.5, 3.0, 1), 0.5});
        Env(p.a, 1, {r.Log(20, 60), r.Log(400, 1200), 0.3, 400}); // settles where pressure can open it
        Env(p.a, 2, {r.Log(5, 20), 800, 0.9, r.Log(300, 600)});
        Velocity(p.a, 0.6, 0.0);
        Phaser(p, 1, {r.Range(0.15, 0.4), 0.5, 0.35, 6, r.Log(500, 1000), 1, 0.35, 1});
        Hall(p, 2, r, 1, 1.8, 0.16);
    }});
    list.push_back({"", {"Gantry", "Mast"}, [](Patch& p, Rng& r, const Spread& s) { // synced brass
        Poly(p);
        TouchBrightness(p, r.Range(0.4, 0.6));
        Oscs(p.a, {2, kSaw, 3, kSaw, 0, s.Lin(0.55, 0.75, 2)});
        p.a.Set("sync.mode", 1);
        PitchEnv(p.a, s.Lin(4, 10, 1), 1, 0);
        Filter(p.a, {s.Log(1000, 2500, 0), 0.1, 1.5, 0.5});
        Env(p.a, 1, {r.Log(20, 60), s.Log(300, 900, 3), 0.3, 300});
        Env(p.a, 2, {r.Log(5, 20), 600, 0.9, 300});
        Velocity(p.a, 0.7, 0.0);
        // A fast attack takes the sync sweep's first edge too: a slower one let it through 10 dB
        // above the held chord, and that peak kept the patch below the library's level.
        Compressor(p, 1, {-18, 3, 1, 150, 1.0, 1, 8});
        Eq(p, 2, {-3, 200, 3, r.Log(1500, 3000), -2, 9000});
        Hall(p, 3, r, 1, 1.6, 0.15);
    }});
    list.push_back({"", {"Rampart", "Parade"}, [](Patch& p, Rng& r, const Spread& s) { // Dual: brass over itself an octave down
        Poly(p);
        Poly(p, false, true);
        TouchBrightness(p, r.Range(0.5, 0.8));
        TouchBrightness(p, r.Range(0.5, 0.8), true);
        BrassTone(p.a, r, s);
        p.b = p.a;
        Octave(p, -1, true);
        p.b.Set("vco2.fineTune", -s.Lin(5, 12, 4));
        p.b.Set("vcf.cutoff", p.a.Plain("vcf.cutoff") * s.Lin(0.6, 1.0, 7));
        Dual(p, s.Lin(0.6, 0.75, 3), s.Pick(2, 1) == 0); // the brass above leads
        SynthChorus(p, 1, {0, 1, 1.0, 0.4});
        Hall(p, 2, r, 0, 2.0, 0.18);
    }});
    list.push_back({"", {"Tower", "Bastion"}, [](Patch& p, Rng& r, const Spread& s) { // Poly-2 stacks, flanged
        Poly(p, true);
        p.Norm("patch.unisonDetune", s.Lin(0.2, 0.45, 2));
        TouchBrightness(p, r.Range(0.3, 0.5));
        Oscs(p.a, {2, kSaw, s.Pick(2, 4) == 0 ? 3 : 4, kPulse, 5, s.Lin(0.25, 0.5, 5)});
        Pwm(p.a, {s.Lin(20, 40, 6), 0, 0});
        Filter(p.a, {s.Log(500, 1800, 0), s.Lin(0.05, 0.35, 3), s.Lin(1.0, 3.0, 1), 0.5});
        Env(p.a, 1, {r.Log(10, 40), 600, 0.3, 300}); // settles where pressure can open it
        Env(p.a, 2, {r.Log(5, 15), 700, 0.85, r.Log(250, 500)});
        Velocity(p.a, 0.6, 0.0);
        Flanger(p, 1, {r.Range(0.1, 0.3), 0.5, 0.4, 3, 1, 0.35, 0, 0});
        Hall(p, 2, r, 0, 1.8, 0.16);
    }});
    list.push_back({"", {"Clarion", "Bugle"}, [](Patch& p, Rng& r, const Spread& s) { // solo trumpet, growl on the attack
        Mono(p, false, 0.0);
        Glide(p, r.Log(15, 40));
        { // the last argument is drawn first, the order the library was made in
            const double rate = r.Range(5.2, 6.0);
            TouchVibrato(p, r.Range(0.5, 0.8), rate);
        }
        Bend(p, 2);
        Oscs(p.a, {2, kSaw, 3, kPulse, 3, 0.25});
        Pwm(p.a, {40, 0, 0});
        p.a.Norm("xmod.env1Amount", s.Lin(0.08, 0.2, 2));
        Filter(p.a, {s.Log(700, 1500, 0), 0.15, s.Lin(2.0, 3.5, 1), 0.6});
        Env(p.a, 1, {r.Log(30, 60), 500, 0.6, 200});
        Env(p.a, 2, {r.Log(10, 25), 500, 0.95, 150});
        Vibrato(p.a, {5.5, 0.15, 500});
        Velocity(p.a, 0.8, 0.2);
        Eq(p, 1, {-3, 200, 3, r.Log(1200, 2000), -3, 9000});
        Hall(p, 2, r, 2, 1.2, 0.14);
    }});
}

void PadRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Meadow", "Harbor"}, [](Patch& p, Rng& r, const Spread& s) { // PWM strings
        Poly(p);
        TouchBrightness(p, r.Range(0.3, 0.5));
        PadTone(p.a, r, s);
        p.a.Set("vco1.wave", kPulse);
        // One in three doubles the PWM strings with a saw section, Upper left and Lower right.
        if (s.Pick(3, 5) == 0) {
            Poly(p, false, true);
            TouchBrightness(p, r.Range(0.3, 0.5), true);
            Oscs(p.b, {2, kSaw, 3, kSaw, -s.Lin(6, 12, 6), 0.5});
            p.b.Set("hpf.cutoff", r.Log(150, 300));
            Filter(p.b, {s.Log(1500, 3500, 7), 0.1, 0.5, 0.5});
            Env(p.b, 2, {s.Log(300, 800, 8), 1500, 1.0, r.Log(900, 1600)});
            Velocity(p.b, 0.3, 0.3);
            Dual(p, 0.5, true);
        }
        StudioChorus(p, 1, {r.Int(0, 3), 1.4});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.22, 0.3);
            Hall(p, 2, r, 0, r.Range(2.2, 3.2), mix);
        }
    }});
    list.push_back({"", {"Estuary", "Bowstring"}, [](Patch& p, Rng& r, const Spread& s) { // saw string ensemble
        Poly(p);
        { // the last argument is drawn first, the order the library was made in
            const double rate = r.Range(5.0, 6.0);
            TouchVibrato(p, r.Range(0.3, 0.5), rate);
        }
        Oscs(p.a, {2, kSaw, 3, kSaw, s.Lin(6, 14, 2), 0.5});
        p.a.Set("hpf.cutoff", s.Log(100, 300, 3));
        Filter(p.a, {s.Log(1800, 4500, 0), 0.05, 0.5, 0.6});
        Env(p.a, 2, {s.Log(250, 700, 1), 1500, 1.0, r.Log(600, 1400)});
        Velocity(p.a, 0.4, 0.3);
        // One in three adds the cellos: warm strings an octave down on the Lower tone.
        if (s.Pick(3, 5) == 0) {
            Poly(p, false, true);
            { // the last argument is drawn first, the order the library was made in
                const double rate = r.Range(5.0, 6.0);
                TouchVibrato(p, r.Range(0.3, 0.5), rate, true);
            }
            PadTone(p.b, r, s);
            Octave(p, -1, true);
            Dual(p, s.Lin(0.5, 0.65, 6));
        }
        SynthChorus(p, 1, {1, 2, 1.4, r.Range(0.6, 0.9)});
        Eq(p, 2, {-2, 150, 2, r.Log(1500, 3000), -3, 9000});
        Hall(p, 3, r, 0, 2.6, 0.24);
    }});
    list.push_back({"", {"Nebula", "Aurora"}, [](Patch& p, Rng& r, const Spread& s) { // slow filter sweep
        Poly(p);
        TouchBrightness(p, r.Range(0.4, 0.6));
        Oscs(p.a, {2, kSaw, 3, kSaw, s.Lin(6, 14, 2), 0.5});
        Filter(p.a, {s.Log(200, 600, 0), s.Lin(0.2, 0.45, 3), s.Lin(2.0, 3.2, 4), 0.3});
        Env(p.a, 1, {s.Log(800, 2500, 1), r.Log(1500, 4000), r.Range(0.4, 0.7), 1500});
        Env(p.a, 2, {r.Log(300, 900), 1500, 1.0, r.Log(900, 1600)});
        Velocity(p.a, 0.3, 0.0);
        Phaser(p, 1, {r.Range(0.08, 0.2), 0.6, 0.4, 8, r.Log(400, 900), 1, 0.4, 1});
        SynthChorus(p, 2, {0, 1, 1.2, 0.6});
        Hall(p, 3, r, 0, 2.8, 0.25);
    }});
    list.push_back({"", {"Veil", "Choir"}, [](Patch& p, Rng& r, const Spread& s) { // choir: a vowel band and a slow vibrato
        Poly(p);
        { // the last argument is drawn first, the order the library was made in
            const double rate = r.Range(4.5, 5.5);
            TouchVibrato(p, r.Range(0.3, 0.5), rate);
        }
        Oscs(p.a, {2, kPulse, 3, kTri, s.Lin(4, 9, 2), 0.4});
        Pwm(p.a, {s.Lin(35, 48, 3), 0.3, 1});
        p.a.Set("hpf.cutoff", s.Log(200, 450, 4));
        Filter(p.a, {s.Log(1300, 2600, 0), s.Lin(0.3, 0.5, 5), 0.3, 0.5});
        Vibrato(p.a, {r.Range(4.5, 5.5), 0.1, 400});
        Env(p.a, 2, {s.Log(300, 800, 1), 1500, 1.0, r.Log(800, 1500)});
        Velocity(p.a, 0.3, 0.3);
        StudioChorus(p, 1, {3, 1.6});
        PitchChorus(p, 2, {7, -7, 15, 30, 0.3, 0.3, 0.1, 0.3});
        Hall(p, 3, r, 0, 3.0, 0.26);
    }});
    list.push_back({"", {"Glacier", "Tundra"}, [](Patch& p, Rng& r, const Spread& s) { // glassy synced pad
        Poly(p);
        TouchBrightness(p, r.Range(0.3, 0.5));
        Oscs(p.a, {2, kTri, 4, kSaw, 0, s.Lin(0.5, 0.7, 2)});
        p.a.Set("sync.mode", 1);
        p.a.Set("lfo1.rate", r.Log(0.15, 0.4));
        p.a.Set("vcoMod.lfoAmount", s.Lin(2, 6, 3));
        p.a.Set("vco1.modMode", 1);
        Filter(p.a, {s.Log(2500, 6000, 0), 0.1, 0.0, 0.5});
        Env(p.a, 2, {s.Log(400, 1200, 1), 1500, 1.0, r.Log(900, 1600)});
        Velocity(p.a, 0.3, 0.0);
        Flanger(p, 1, {r.Range(0.08, 0.2), 0.8, 0.5, 3, 1, 0.4, 0, 0});
        Hall(p, 2, r, 0, 3.0, 0.26);
    }});
    list.push_back({"", {"Dune", "Fjord"}, [](Patch& p, Rng& r, const Spread& s) { // dark drone
        Poly(p);
        TouchBrightness(p, r.Range(0.5, 0.7));
        Oscs(p.a, {1, kSquare, 2, kSaw, s.Lin(6, 14, 2), 0.5});
        Filter(p.a, {s.Log(300, 700, 0), 0.35, 1.0, 0.3});
        p.a.Set("lfo1.rate", r.Log(0.08, 0.2));
        p.a.Set("vcf.lfoAmount", s.Lin(0.5, 1.2, 3));
        Env(p.a, 2, {s.Log(500, 1500, 1), 1500, 1.0, r.Log(900, 1600)});
        Velocity(p.a, 0.2, 0.0);
        DigitalChorus(p, 1, {0.3, 6, 1.6, 0.3, 0.45, 4, 0.5});
        SyncDelay(p, 2, {k4D, 1, 0.35, 2000, 1.6, 0.15});
        Hall(p, 3, r, 0, 3.2, 0.24);
    }});
    list.push_back({"", {"Drift", "Cloudbank"}, [](Patch& p, Rng& r, const Spread& s) { // Unison-2 stacks
        p.Set("patch.assignMode", 2);
        p.Norm("patch.unisonDetune", s.Lin(0.15, 0.35, 2));
        TouchBrightness(p, r.Range(0.3, 0.5));
        Oscs(p.a, {2, kSaw, 3, kTri, 0, 0.3});
        Filter(p.a, {s.Log(700, 1800, 0), 0.1, 1.0, 0.4}); // room for pressure to open it
        Env(p.a, 1, {r.Log(400, 1000), 2000, 0.7, 1200});
        Env(p.a, 2, {s.Log(200, 600, 1), 1500, 1.0, r.Log(800, 1400)});
        Velocity(p.a, 0.3, 0.0);
        Eq(p, 1, {-3, 150, 0, 1000, 3, 7000});
        Hall(p, 2, r, 0, 2.8, 0.26);
    }});
    list.push_back({"", {"Horizon", "Lagoon"}, [](Patch& p, Rng& r, const Spread& s) { // Dual: strings over a choir an octave down
        Poly(p);
        Poly(p, false, true);
        TouchBrightness(p, r.Range(0.3, 0.5));
        TouchVibrato(p, r.Range(0.3, 0.5), 5.0, true);
        PadTone(p.a, r, s);
        Oscs(p.b, {1, kPulse, 2, kTri, 5, 0.4});
        Pwm(p.b, {40, 0.3, 1});
        p.b.Set("hpf.cutoff", 150);
        Filter(p.b, {s.Log(900, 1800, 3), 0.35, 0.3, 0.5});
        Env(p.b, 2, {s.Log(400, 900, 4), 1500, 1.0, 1200});
        Dual(p, s.Lin(0.45, 0.6, 5), s.Pick(2, 2) == 0);
        StudioChorus(p, 1, {2, 1.4});
        Hall(p, 2, r, 0, 3.0, 0.24);
    }});
    list.push_back({"", {"Shoreline", "Delta"}, [](Patch& p, Rng& r, const Spread& s) { // Split-1: bass under a pad
        Poly(p);
        PadTone(p.a, r, s);
        Mono(p, false, 0.0, true);
        p.Set("patch.lower.holdMode", 2);
        BassTone(p.b, r, s);
        Split1(p, std::vector<int>{47, 48, 50, 52}[static_cast<std::size_t>(s.Pick(4, 4))], 0.5);
        SynthChorus(p, 1, {1, 1, 1.2, 0.5});
        Hall(p, 2, r, 0, 2.4, 0.2);
    }});
    list.push_back({"", {"Lighthouse", "Tideline"}, [](Patch& p, Rng& r, const Spread& s) { // tempo-gated pad
        Poly(p);
        TouchVibrato(p, r.Range(0.25, 0.4), 5.0); // on the tempo: the wheel trills in time
        SyncedLfo2(p, s.Pick(2, 5) == 0 ? 11 : 14);
        Oscs(p.a, {2, kSaw, 3, kPulse, s.Lin(5, 12, 2), 0.5});
        Pwm(p.a, {30, 0, 0});
        Filter(p.a, {s.Log(1000, 2500, 0), 0.2, 0.5, 0.4});
        SyncedLfo1(p.a, std::vector<int>{11, 14, 13, 9}[static_cast<std::size_t>(s.Pick(4, 3))]);
        p.a.Set("lfo1.wave", 3);
        p.a.Norm("vca.lfoAmount", s.Lin(0.4, 0.7, 4));
        Env(p.a, 2, {s.Log(150, 400, 1), 1500, 1.0, r.Log(600, 1200)});
        Velocity(p.a, 0.3, 0.0);
        SyncDelay(p, 1, {k8D, 1, 0.3, 4000, 1.6, 0.18});
        Hall(p, 2, r, 1, 2.2, 0.2);
    }});
    list.push_back({"", {"Canopy", "Quartet"}, [](Patch& p, Rng& r, const Spread& s) { // chamber strings: touch shapes the bow
        Poly(p);
        { // the last argument is drawn first, the order the library was made in
            const double rate = r.Range(5.2, 6.0);
            TouchVibrato(p, r.Range(0.4, 0.6), rate);
        }
        Oscs(p.a, {2, kSaw, 3, kSaw, s.Lin(3, 7, 2), 0.5});
        p.a.Set("hpf.cutoff", 200);
        Filter(p.a, {s.Log(1200, 3000, 0), 0.15, 1.0, 0.7});
        p.a.Set("vcf.envSelect", 1); // the bow's pressure: brighter as the note swells
        Env(p.a, 2, {s.Log(250, 600, 1), 1500, 1.0, r.Log(500, 1000)});
        Vibrato(p.a, {5.5, 0.12, 500});
        Velocity(p.a, 0.6, 0.4); // a hard touch bows faster
        Eq(p, 1, {-3, 150, 2, 2000, -2, 8000});
        Hall(p, 2, r, 2, 1.6, 0.2);
    }});
    list.push_back({"", {"Mirage", "Shimmer"}, [](Patch& p, Rng& r, const Spread& s) { // shimmering cross-mod pad
        Poly(p);
        { // triangles leave a filter little to open: pressure sways the pitch instead
            const double rate = r.Range(4.5, 5.5);
            TouchVibrato(p, r.Range(0.3, 0.5), rate);
        }
        Oscs(p.a, {2, kTri, 4, kTri, s.Lin(2, 8, 2), 0.4});
        p.a.Norm("xmod.manual", s.Lin(0.15, 0.35, 3));
        Filter(p.a, {s.Log(2000, 5000, 0), 0.1, 0.0, 0.5});
        Env(p.a, 2, {s.Log(400, 1200, 1), 1500, 1.0, r.Log(900, 1600)});
        Velocity(p.a, 0.3, 0.0);
        PitchChorus(p, 1, {12, -12, 40, 80, 0.4, 0.2, 0.2, 0.35});
        DigitalChorus(p, 2, {0.2, 5, 1.8, 0.1, 0.35, 3, 0.6});
        Hall(p, 3, r, 0, 3.5, 0.3);
    }});
}

} // namespace hlv::factory
