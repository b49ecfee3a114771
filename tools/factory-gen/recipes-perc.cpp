// Mallet, bell, percussion and effect recipes. Mallets and bells are struck and die away
// (their amplifier has no sustain); drums hit and end within a second; the effects (zaps,
// sirens, sweeps, computer blips) move in pitch or colour while they sound.
#include "tools/factory-gen/recipes.h"

#include <algorithm>

namespace hlv::factory {

namespace {

void Space(Patch& p, int slot, Rng& r, int mode, double decay, double mix) {
    Reverb(p, slot, {mode, r.Range(5, 40), decay, r.Range(0.3, 0.6), 0.85, r.Log(4000, 9000), 1.6, mix});
}

// A struck tone: no sustain, key-scaled decay, velocity on level and brightness.
void Struck(Tone& t, double decayMs, double releaseMs) {
    Env(t, 2, {2, decayMs, 0.0, releaseMs, 0.5});
    Velocity(t, 0.8, 0.0);
}

// Drum voices: no sustain, a short release, the pedal ignored; judged as percussion.
void Drum(Patch& p) {
    p.measure = "Percussion";
    Poly(p);
    HoldOff(p);
}

// Noise drums play the same sound from the one noise source on every key, so a chord would
// stack copies in phase, 9.5 dB louder: one voice, as a drum machine's, plays it once.
void NoiseDrum(Patch& p) {
    Drum(p);
    Mono(p, false, 0.0);
}

} // namespace

void MalletRecipes(std::vector<Recipe>& list) {
    list.push_back({"", {"Spindle", "Geode"}, [](Patch& p, Rng& r, const Spread& s) { // marimba
        Poly(p);
        Oscs(p.a, {2, kTri, s.Pick(2, 2) == 0 ? 5 : 4, kTri, 0, s.Lin(0.15, 0.3, 3)});
        Filter(p.a, {s.Log(1500, 3500, 0), 0.1, 1.5, 0.8});
        p.a.Set("vcf.envSelect", 1); // the bar darkens as it dies: the filter follows the amplifier
        Struck(p.a, s.Log(180, 1000, 1), 300);
        Eq(p, 1, {3, 150, -2, 800, 0, 6000});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.12, 0.18);
            Space(p, 2, r, 2, r.Range(0.8, 1.4), mix);
        }
    }});
    list.push_back({"", {"Lantern", "Pagoda"}, [](Patch& p, Rng& r, const Spread& s) { // vibraphone, motor tremolo
        Poly(p);
        Oscs(p.a, {2, kTri, 4, s.Pick(2, 5) == 0 ? kTri : kPulse, s.Lin(1, 4, 2), s.Lin(0.1, 0.3, 4)});
        Pwm(p.a, {40, 0, 0});
        Filter(p.a, {s.Log(1500, 6000, 0), 0.0, s.Lin(0.5, 1.5, 6), 0.6});
        p.a.Set("vcf.envSelect", 1);
        Struck(p.a, s.Log(600, 1500, 1), 700);
        p.a.Set("lfo1.rate", s.Lin(4.0, 6.5, 3));
        p.a.Norm("vca.lfoAmount", r.Range(0.2, 0.4));
        StudioChorus(p, 1, {0, 1.0});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.16, 0.22);
            Space(p, 2, r, 1, r.Range(1.5, 2.2), mix);
        }
    }});
    list.push_back({"", {"Carillon", "Temple"}, [](Patch& p, Rng& r, const Spread& s) { // tuned bell: inharmonic partner
        Poly(p);
        // The partner sits at a tenth or a minor third two octaves up: a bell's strike tone
        // over its hum, bent further by cross-modulation.
        Oscs(p.a, {2, kTri, 3, kTri, 0, s.Lin(0.3, 0.45, 2)});
        Semitones(p.a, 2, std::vector<int>{15, 16, 27, 28}[static_cast<std::size_t>(s.Pick(4, 3))]);
        p.a.Norm("xmod.manual", s.Lin(0.2, 0.4, 4));
        p.a.Norm("xmod.env1Amount", r.Range(0.2, 0.4));
        Filter(p.a, {s.Log(3000, 7000, 0), 0.0, 0.5, 0.7});
        Env(p.a, 1, {2, r.Log(200, 500), 0.0, 400});
        Struck(p.a, s.Log(700, 1200, 1), 1000);
        Eq(p, 1, {-3, 150, 2, 2000, 0, 8000});
        { // the last argument is drawn first, the order the library was made in
            const double mix = r.Range(0.16, 0.22);
            Space(p, 2, r, 0, r.Range(1.8, 2.4), mix);
        }
    }});
    list.push_back({"", {"Chime", "Icicle"}, [](Patch& p, Rng& r, const Spread& s) { // glass chime: synced, pitch swept
        Poly(p);
        Oscs(p.a, {3, kTri, 5, kSaw, 0, s.Lin(0.5, 0.75, 2)});
        p.a.Set("sync.mode", 1);
        PitchEnv(p.a, s.Lin(3, 9, 3), 1, 0);
        Filter(p.a, {s.Log(3000, 8000, 0), 0.0, 0.0, 0.6});
        Env(p.a, 1, {2, r.Log(20, 60), 0.0, 100});
        Struck(p.a, s.Log(600, 1200, 1), 900);
        PitchChorus(p, 1, {6, -6, 8, 16, 0.3, 0.6, 0.1, 0.3});
        SyncDelay(p, 2, {k8D, 1, 0.3, 6000, 1.6, 0.15});
        Space(p, 3, r, 0, 2.0, 0.18);
    }});
    list.push_back({"", {"Dewdrop", "Quartz"}, [](Patch& p, Rng& r, const Spread& s) { // music box
        Poly(p);
        Oscs(p.a, {3, kPulse, 5, kTri, 0, s.Lin(0.2, 0.4, 2)});
        Pwm(p.a, {s.Lin(10, 25, 3), 0, 0});
        Filter(p.a, {s.Log(3000, 7000, 0), 0.1, 1.0, 0.6});
        p.a.Set("vcf.envSelect", 1);
        Struck(p.a, s.Log(400, 900, 1), 500);
        SyncDelay(p, 1, {k8, 1, 0.3, 6000, 1.6, 0.16});
        Space(p, 2, r, 1, 1.8, 0.2);
    }});
    list.push_back({"", {"Cistern", "Gong"}, [](Patch& p, Rng& r, const Spread& s) { // low metal: cross-modulated square
        Poly(p);
        Oscs(p.a, {1, kSquare, s.Pick(2, 5) == 0 ? 3 : 2, kTri, r.Range(-30, 30), s.Lin(0.3, 0.55, 6)});
        Semitones(p.a, 2, std::vector<int>{-5, -1, 6, 11}[static_cast<std::size_t>(s.Pick(4, 2))]);
        p.a.Norm("xmod.manual", s.Lin(0.3, 0.55, 3));
        p.a.Norm("xmod.env1Amount", r.Range(0.2, 0.4));
        Filter(p.a, {s.Log(1500, 4000, 0), 0.2, 2.0, 0.5});
        Env(p.a, 1, {2, r.Log(300, 700), 0.0, 600});
        Struck(p.a, s.Log(700, 1100, 1), 1000);
        Flanger(p, 1, {r.Range(0.1, 0.25), 0.4, 0.4, 4, 1, 0.3, 0, 0});
        Space(p, 2, r, 0, r.Range(1.8, 2.4), 0.2);
    }});
    list.push_back({"", {"Prism", "Cascade"}, [](Patch& p, Rng& r, const Spread& s) { // Dual: marimba under a bell an octave up
        Poly(p);
        Poly(p, false, true);
        Oscs(p.a, {3, kTri, 3, kTri, 0, 0.35});
        Semitones(p.a, 2, 31);
        p.a.Norm("xmod.manual", s.Lin(0.15, 0.3, 2));
        Filter(p.a, {s.Log(3000, 6000, 0), 0.0, 0.5, 0.6});
        Struck(p.a, s.Log(700, 1400, 1), 800);
        Oscs(p.b, {2, kTri, 5, kTri, 0, 0.2});
        Filter(p.b, {r.Log(2000, 3500), 0.1, 1.5, 0.8});
        Env(p.b, 1, {2, 60, 0.0, 80, 0.5});
        Struck(p.b, s.Log(300, 600, 3), 300);
        Dual(p, s.Lin(0.45, 0.6, 4), s.Pick(2, 5) == 0);
        Eq(p, 1, {2, 150, -2, 700, 2, 7000});
        Space(p, 2, r, 1, 2.0, 0.2);
    }});
}

void EffectRecipes(std::vector<Recipe>& list) {
    list.push_back({"Drum", {"Kick", "Thump"}, [](Patch& p, Rng& r, const Spread& s) { // kick: pitch dive
        Drum(p);
        Oscs(p.a, {2, kTri, 3, kNoise, 0, 0.04});
        PitchEnv(p.a, s.Lin(14, 24, 1), 0, 1);
        Filter(p.a, {s.Log(400, 1200, 0), 0.1, 1.5, 0.0});
        Env(p.a, 1, {2, s.Log(30, 70, 2), 0.0, 40});
        Env(p.a, 2, {2, s.Log(200, 450, 3), 0.0, 80});
        Velocity(p.a, 0.8, 0.0);
        Compressor(p, 1, {-20, 6, 2, 80, 1.0, 2, 3});
        Eq(p, 2, {r.Range(3, 6), 60, -4, 400, 2, 4000});
    }});
    list.push_back({"Drum", {"Snare", "Backbeat"}, [](Patch& p, Rng& r, const Spread& s) { // snare: noise over a body
        Drum(p);
        Oscs(p.a, {3, kTri, 4, kNoise, 0, s.Lin(0.55, 0.75, 2)});
        PitchEnv(p.a, 5, 0, 1);
        p.a.Set("hpf.cutoff", s.Log(120, 300, 3));
        Filter(p.a, {s.Log(4000, 10000, 0), 0.1, 1.0, 0.0});
        Env(p.a, 1, {2, 40, 0.0, 50});
        Env(p.a, 2, {2, s.Log(150, 350, 1), 0.0, 100});
        Velocity(p.a, 0.8, 0.0);
        Compressor(p, 1, {-18, 4, 1, 60, 1.0, 2, 4});
        Space(p, 2, r, 2, 0.7, r.Range(0.08, 0.14));
    }});
    list.push_back({"Drum", {"Shaker", "Rattle"}, [](Patch& p, Rng& r, const Spread& s) { // shaker and hat: bright noise
        NoiseDrum(p);
        Oscs(p.a, {2, kTri, 4, kNoise, 0, 1.0});
        p.a.Set("hpf.cutoff", s.Log(300, 1500, 0));
        Filter(p.a, {s.Log(4000, 14000, 1), s.Lin(0.1, 0.5, 4), 1.0, 0.0});
        Env(p.a, 1, {2, 60, 0.0, 60});
        // Fronts no sharper than 6 ms: on a sharper one the compressor's 1 ms attack lets a
        // spike through, and the patch can no longer be levelled without clipping.
        Env(p.a, 2, {std::max(6.0, s.Log(2, 30, 2)), s.Log(180, 450, 3), 0.0, 60});
        Velocity(p.a, 0.9, 0.3);
        // The noise source is quiet and dark (its highs fall away above 3 kHz): a hard
        // compressor's make-up gain and a high shelf bring the hiss up to the library's level.
        // Its threshold no deeper than -30 dB: below it the body is squeezed while the front,
        // which the attack lets through, keeps the make-up gain, and the hits grow peaky.
        Compressor(p, 1, {-30, 8, 1, 60, 1.0, 2, 6});
        Eq(p, 2, {-6, 300, 0, 1000, r.Range(9, 12), 4000});
        SyncDelay(p, 3, {k16, 1, 0.2, 8000, 1.6, 0.1});
    }});
    list.push_back({"Drum", {"Tom", "Drum Skin"}, [](Patch& p, Rng& r, const Spread& s) { // tom: tuned skin
        Drum(p);
        Oscs(p.a, {2, kTri, 3, kNoise, 0, 0.12});
        PitchEnv(p.a, s.Lin(5, 10, 1), 0, 1);
        Filter(p.a, {s.Log(800, 2000, 0), 0.2, 1.5, 0.5});
        Env(p.a, 1, {2, s.Log(80, 200, 2), 0.0, 80});
        Env(p.a, 2, {2, s.Log(350, 700, 3), 0.0, 150});
        Velocity(p.a, 0.8, 0.0);
        Compressor(p, 1, {-16, 3, 5, 120, 1.0, 0, 6});
        Space(p, 2, r, 2, 0.9, 0.12);
    }});
    list.push_back({"Drum", {"Clap", "Handclap"}, [](Patch& p, Rng& r, const Spread& s) { // clap: noise bursts
        NoiseDrum(p);
        Oscs(p.a, {2, kTri, 4, kNoise, 0, 1.0});
        p.a.Set("hpf.cutoff", 500);
        Filter(p.a, {s.Log(1500, 3000, 0), s.Lin(0.3, 0.5, 1), 0.5, 0.0});
        // The hands: a fast square tremolo over the first burst.
        p.a.Set("lfo1.rate", s.Lin(40, 60, 2));
        p.a.Set("lfo1.wave", 3);
        p.a.Norm("vca.lfoAmount", 0.6);
        Env(p.a, 2, {2, s.Log(220, 400, 3), 0.0, 120});
        Velocity(p.a, 0.8, 0.0);
        // As the shaker's: a deeper threshold squeezes the bursts while the first millisecond,
        // which the attack lets through, keeps the make-up gain.
        Compressor(p, 1, {-30, 8, 1, 100, 1.0, 0, 4});
        Eq(p, 2, {-4, 300, r.Range(6, 9), r.Log(1200, 2000), 10, 4000});
        Space(p, 3, r, 2, 0.8, 0.14);
    }});
    list.push_back({"Drum", {"Rimshot", "Woodblock"}, [](Patch& p, Rng& r, const Spread& s) { // rimshot, woodblock: a click
        Drum(p);
        Oscs(p.a, {3, kSquare, 5, kTri, 0, 0.4});
        Semitones(p.a, 2, s.Pick(2, 2) == 0 ? 19 : 29);
        p.a.Set("hpf.cutoff", 200);
        Filter(p.a, {s.Log(1500, 4000, 0), s.Lin(0.4, 0.65, 1), 1.0, 0.5});
        Env(p.a, 1, {2, 30, 0.0, 30});
        Env(p.a, 2, {2, s.Log(120, 260, 3), 0.0, 50});
        Velocity(p.a, 0.9, 0.0);
        // A threshold high enough to leave the knock its body beside the click (see the shaker).
        Compressor(p, 1, {-24, 8, 1, 60, 1.0, 2, 3});
        Eq(p, 2, {-6, 200, 4, r.Log(1500, 3000), 0, 8000});
        Space(p, 3, r, 2, 0.6, 0.1);
    }});
    list.push_back({"Drum", {"Cowbell", "Agogo"}, [](Patch& p, Rng& r, const Spread& s) { // cowbell: two squares a tritone-ish apart
        Drum(p);
        Oscs(p.a, {3, kSquare, 4, kPulse, 0, 0.5});
        Semitones(p.a, 2, std::vector<int>{18, 8, 13}[static_cast<std::size_t>(s.Pick(3, 2))]);
        Filter(p.a, {s.Log(1500, 5000, 0), s.Lin(0.1, 0.45, 3), 1.0, 0.5});
        p.a.Set("hpf.cutoff", 400);
        Env(p.a, 2, {2, s.Log(150, 300, 1), 0.0, 100});
        Velocity(p.a, 0.8, 0.0);
        Distortion(p, 1, {1, r.Range(4, 10), -4, 0.5});
        Eq(p, 2, {-6, 300, 3, 1000, 0, 6000});
    }});
    list.push_back({"Effect", {"Pulse Gun", "Spark"}, [](Patch& p, Rng& r, const Spread& s) { // zap: a deep pitch dive
        Poly(p);
        HoldOff(p);
        Oscs(p.a, {3, s.Pick(2, 2) == 0 ? kSaw : kSquare, 4, kPulse, 0, r.Range(0.2, 0.4)});
        PitchEnv(p.a, s.Lin(18, 24, 1), 0, 0);
        Filter(p.a, {s.Log(2000, 5000, 0), 0.3, 1.0, 0.5});
        Env(p.a, 1, {2, s.Log(60, 200, 3), 0.0, 120});
        Env(p.a, 2, {2, 400, 0.3, 200});
        SyncDelay(p, 1, {k8, 1, 0.4, 4000, 1.8, 0.25});
        Space(p, 2, r, 1, 1.6, 0.16);
    }});
    list.push_back({"Effect", {"Orbit", "Siren"}, [](Patch& p, Rng& r, const Spread& s) { // siren: LFO on pitch and filter
        Poly(p);
        Oscs(p.a, {2, kSaw, 3, kPulse, r.Range(-20, 20), 0.5});
        p.a.Set("lfo1.rate", s.Log(0.5, 6.0, 0));
        p.a.Set("lfo1.wave", s.Pick(3, 1) == 0 ? 0 : s.Pick(3, 1) == 1 ? 1 : 3);
        p.a.Set("vcoMod.lfoAmount", s.Lin(3, 12, 2));
        p.a.Set("vcf.lfoAmount", 1.0);
        Filter(p.a, {r.Log(800, 2000), 0.4, 0.0, 0.3});
        Env(p.a, 2, {r.Log(5, 60), 500, 1.0, r.Log(300, 800)});
        Phaser(p, 1, {0.3, 0.6, 0.5, 8, 900, 1, 0.4, 2});
        Space(p, 2, r, 0, 2.0, 0.2);
    }});
    list.push_back({"Effect", {"Sonar", "Echo Buoy"}, [](Patch& p, Rng& r, const Spread& s) { // sonar ping
        Poly(p);
        Oscs(p.a, {2, kTri, 3, kTri, 0, 0.0});
        Filter(p.a, {s.Log(800, 2500, 0), 0.9, 2.0, 0.5});
        Env(p.a, 1, {2, r.Log(40, 100), 0.0, 100});
        Env(p.a, 2, {2, s.Log(300, 800, 1), 0.0, 600});
        FreeDelay(p, 1, {s.Log(300, 700, 2), 1, 0.45, 2500, 1.8, 0.35});
        Space(p, 2, r, 0, 2.5, 0.25);
    }});
    list.push_back({"Effect", {"Circuit", "Relay"}, [](Patch& p, Rng& r, const Spread& s) { // computer blips: random steps
        Poly(p);
        Oscs(p.a, {3, kSquare, 4, kPulse, 0, 0.3});
        p.a.Set("lfo1.rate", s.Log(5, 15, 0));
        p.a.Set("lfo1.wave", 4);
        p.a.Set("vcoMod.lfoAmount", s.Lin(7, 24, 1));
        Filter(p.a, {r.Log(2000, 5000), 0.3, 0.0, 0.5});
        Env(p.a, 2, {2, 500, 1.0, 150});
        Distortion(p, 1, {0, 8, -6, 0.3});
        SyncDelay(p, 2, {k16, 1, 0.35, 5000, 1.8, 0.2});
    }});
    list.push_back({"Effect", {"Tremor", "Rumble"}, [](Patch& p, Rng& r, const Spread& s) { // rumble: low noise, shaken
        Poly(p);
        Oscs(p.a, {1, kSaw, 1, kNoise, 0, s.Lin(0.5, 0.8, 2)});
        Filter(p.a, {s.Log(200, 600, 0), 0.5, 1.0, 0.0});
        p.a.Set("lfo1.rate", s.Log(4, 12, 1));
        p.a.Set("lfo1.wave", 4);
        p.a.Set("vcf.lfoAmount", 1.5);
        Env(p.a, 2, {r.Log(20, 200), 1000, 1.0, r.Log(400, 900)});
        Flanger(p, 1, {0.2, 1.0, 0.6, 6, 1, 0.4, 1, 0});
        Space(p, 2, r, 0, 2.4, 0.22);
    }});
    list.push_back({"Effect", {"Static", "Signal"}, [](Patch& p, Rng& r, const Spread& s) { // radio: ring-modulated noise
        Poly(p);
        Oscs(p.a, {2, kPulse, 3, kNoise, 0, s.Lin(0.2, 0.7, 2)});
        p.a.Norm("xmod.manual", s.Lin(0.3, 0.9, 3));
        p.a.Set("hpf.cutoff", s.Log(200, 800, 4));
        Filter(p.a, {s.Log(1000, 5000, 0), s.Lin(0.2, 0.6, 1), 0.0, 0.2});
        Env(p.a, 2, {2, 800, 0.8, 200});
        Distortion(p, 1, {0, 12, -10, 0.6});
        Eq(p, 2, {-12, 300, 6, 1500, -12, 4000});
        Space(p, 3, r, 2, 1.0, 0.15);
    }});
    // The swept noises. Every voice takes the lows alike from the one noise source, so a chord
    // stacks them in phase: they are cut, and the filter follows the keys, so a chord sounds as
    // three. The sweep stays under about 8 kHz on C4: above 10 kHz the resonant ladder rings up
    // to 10 dB louder. The noise is quiet: a gentle compressor after the sweep's own effect
    // brings it to the library's level and holds a chord's peaks.
    list.push_back({"Sweep", {"Vortex", "Updraft"}, [](Patch& p, Rng& r, const Spread& s) { // noise riser
        Poly(p);
        Oscs(p.a, {2, kTri, 3, kNoise, 0, 1.0});
        p.a.Set("hpf.cutoff", 250);
        Filter(p.a, {s.Log(300, 600, 0), s.Lin(0.3, 0.6, 1), s.Lin(2.4, 3.0, 2), 0.5});
        Env(p.a, 1, {s.Log(600, 1800, 3), 2000, 0.8, 1500});
        Env(p.a, 2, {r.Log(20, 200), 1000, 1.0, r.Log(800, 1500)});
        Flanger(p, 1, {r.Range(0.1, 0.3), 0.8, 0.6, 2, 1, 0.4, 0, 0});
        Compressor(p, 2, {-20, 4, 10, 300, 1.0, 1, 6});
        Space(p, 3, r, 0, 3.0, 0.3);
    }});
    list.push_back({"Sweep", {"Surf", "Gale"}, [](Patch& p, Rng& r, const Spread& s) { // noise wash, slowly swept
        Poly(p);
        Oscs(p.a, {2, kTri, 3, kNoise, 0, 1.0});
        p.a.Set("hpf.cutoff", 250);
        Filter(p.a, {s.Log(500, 1200, 0), s.Lin(0.4, 0.7, 1), 0.0, 0.5});
        p.a.Set("lfo1.rate", s.Log(0.15, 0.6, 2));
        p.a.Set("vcf.lfoAmount", s.Lin(1.5, 2.5, 3));
        Env(p.a, 2, {r.Log(100, 400), 1000, 1.0, r.Log(800, 1500)});
        Phaser(p, 1, {0.2, 0.8, 0.6, 12, 700, 1, 0.5, 3});
        Compressor(p, 2, {-20, 4, 10, 300, 1.0, 1, 6});
        Space(p, 3, r, 0, 3.2, 0.3);
    }});
    list.push_back({"Sweep", {"Sweep", "Cyclone"}, [](Patch& p, Rng& r, const Spread& s) { // resonant saw sweep
        Poly(p);
        Oscs(p.a, {2, kSaw, 3, kSaw, 12, 0.5});
        Filter(p.a, {s.Log(150, 400, 0), s.Lin(0.7, 0.85, 1), s.Lin(4.0, 6.5, 2), 0.3});
        Env(p.a, 1, {s.Log(400, 1500, 3), 2500, 0.3, 1500});
        Env(p.a, 2, {2, 1000, 1.0, r.Log(600, 1200)});
        DigitalChorus(p, 1, {0.3, 5, 1.8, 0.3, 0.4, 3, 0.5});
        SyncDelay(p, 2, {k4D, 1, 0.4, 3000, 1.8, 0.2});
        Space(p, 3, r, 0, 2.8, 0.24);
    }});
    list.push_back({"Sweep", {"Riser", "Ascent"}, [](Patch& p, Rng& r, const Spread& s) { // pitch riser
        Poly(p);
        Oscs(p.a, {2, kSaw, 3, kSaw, s.Lin(10, 25, 2), 0.5});
        PitchEnv(p.a, s.Lin(7, 14, 1), 0, 0); // climbs through the slow ENV-1 attack and stays up
        Filter(p.a, {s.Log(1500, 4000, 0), 0.3, 1.5, 0.4});
        Env(p.a, 1, {s.Log(800, 2000, 3), 500, 1.0, 800});
        Env(p.a, 2, {r.Log(50, 300), 1000, 1.0, r.Log(500, 1000)});
        PitchChorus(p, 1, {10, -10, 20, 40, 0.5, 0.3, 0.3, 0.35});
        Space(p, 2, r, 0, 2.8, 0.26);
    }});
}

} // namespace hlv::factory
