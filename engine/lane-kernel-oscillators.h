// The oscillator part of the voice tick in lanes (Voice::TickVcos, the saturation and Voice::TickMix
// for a group of voices at a time): pitch and pulse-width modulation, cross-mod, both oscillators with
// their band-limited steps and corners, hard sync, the saturation, levels, mix and high-pass.
// VCO1's noise, the triangle colour, the sync transient and the HI shelf are worked out per lane.
//
// Part of the lane kernels: included only by lane-kernel-run.h, inside the target region of
// voice-lanes-avx2.cpp or voice-lanes-avx512.cpp, after lane-group.h.
#pragma once

namespace hlv::lanes {
namespace {

constexpr double kPwmDepth = 0.42;
constexpr double kNegativeCrossMod = 0.65;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kTriangle = 0.0, kSawtooth = 1.0, kPulse = 2.0, kSquare = 3.0, kNoise = 4.0;
// Vco's restart transient and narrow-pulse level (vco.cpp).
constexpr double kTransientDepth = 1.2;
constexpr double kTransientLength = 8.0;
constexpr double kFullLevelWidth = 0.05;
constexpr double kNarrowLevel = 0.59;
constexpr double kNarrowFadeStart = 0.014;
constexpr double kNarrowFadeSpan = 0.036;

// Vco::PolyBlep. Away from the step (most samples of most lanes) it is 0 without a division.
HLV_LANE V PolyBlep(V t, V dt) {
    const I low = t < dt;
    if (!Any((low | (t > 1.0 - dt)) & (dt > 0.0))) return Splat(0.0);
    const V u = (low ? t : t - 1.0) / dt;
    const V rising = 2.0 * u - u * u - 1.0;
    const V falling = u * u + 2.0 * u + 1.0;
    const V r = low ? rising : (t > 1.0 - dt ? falling : 0.0);
    return dt <= 0.0 ? 0.0 : r;
}

// Vco::PolyBlamp.
HLV_LANE V PolyBlamp(V u) {
    const V a = u + 1.0;
    const V b = 1.0 - u;
    const V r = u < 0.0 ? a * a * a / 6.0 : b * b * b / 6.0;
    return (u < -1.0) | (u >= 1.0) ? 0.0 : r;
}

// Vco::PulseValue.
HLV_LANE V PulseValue(V p, V d, V width) {
    const V s = width > p ? 1.0 : -1.0;
    V q = p - width;
    q = q < 0.0 ? q + 1.0 : q;
    const V edges = PolyBlep(p, d) + s - PolyBlep(q, d);
    const I narrow = width < kFullLevelWidth;
    if (!Any(narrow)) return edges * 1.0;
    const V g = Clamp((width - kNarrowFadeStart) / kNarrowFadeSpan, Splat(0.0), Splat(1.0));
    return edges * (narrow ? kNarrowLevel + (1.0 - kNarrowLevel) * Smoothstep(g) : 1.0);
}

// Vco::TriangleValue: corners, then the colour partials of the lanes whose colour is on.
HLV_LANE V TriangleValue(const Group& g, int m, V p, V increment, int triangles) {
    const V d = Abs(increment);
    const V naive = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    const V k = 8.0 * d;
    V v = naive;
    // The corners' residuals, where some lane is within two increments of one (farther, the
    // residual's input is beyond +-1 and it is 0).
    if (Any(Abs(p - 0.5) < 2.0 * d)) {
        const V peak = (p - 0.5) / d;
        v = (peak > -1.0) & (peak < 1.0) ? v - PolyBlamp(peak) * k : v;
    }
    const I low = p < d;
    const I corner = low | (p > 1.0 - d);
    if (Any(corner)) v = corner ? v + PolyBlamp((low ? p : p - 1.0) / d) * k : v;
    v = d > 0.0 ? v : naive;

    const int moved = Bits(increment != g.Get(kColourIncrement + m)) & triangles;
    ForLanes(moved, [&](int l) { g.lanes.LaneColour(g.first + l, m); });
    const int coloured = Bits(On(g.Get(kColourActive + m))) & triangles;
    if (coloured != 0) {
        V c = Splat(0.0);
        ForLanes(coloured, [&](int l) { c[l] = std::cos(kTwoPi * (p[l] - 0.5)); });
        const int base = kColour + m * kColourRows;
        V sum = g.Get(base + kColourRows - 1);
        for (int j = kColourRows - 2; j >= 0; --j)
            sum = sum * c + g.Get(base + j);
        v = MaskOf(coloured) ? v + sum : v;
    }
    return v;
}

// Vco::Tick (and TickOrHold for VCO2 on the shared noise) for oscillator m.
HLV_LANE V TickVco(const Group& g, int m, int alive, double sharedNoise) {
    const V wave = g.Get(VcoRowOf(m, kVcoWave));
    const V increment = g.Get(VcoRowOf(m, kVcoIncrement));
    const V p = g.Get(VcoRowOf(m, kVcoPhase));
    const V d = Abs(increment);
    V v = Splat(0.0);
    if (Any(wave == kSawtooth)) v = wave == kSawtooth ? 2.0 * p - 1.0 - PolyBlep(p, d) : v;
    const I pulses = (wave == kPulse) | (wave == kSquare);
    if (Any(pulses)) {
        const V width = wave == kPulse ? g.Get(VcoRowOf(m, kVcoWidth)) : 0.5;
        v = pulses ? PulseValue(p, d, width) : v;
    }
    const int triangles = Bits(wave == kTriangle) & alive;
    if (Any(wave == kTriangle)) v = wave == kTriangle ? TriangleValue(g, m, p, increment, triangles) : v;

    const I pending = On(g.Get(VcoRowOf(m, kVcoSyncPending)));
    if (Any(pending)) {
        const V assumed = wave == kSawtooth ? 1.0 : -1.0;
        const V jump = PolyBlep(p, d) * (assumed - g.Get(VcoRowOf(m, kVcoBeforeSync))) * 0.5;
        v = pending & (d > 0.0) ? v + jump : v;
        g.Set(VcoRowOf(m, kVcoSyncPending), Splat(0.0));
    }
    // The noise waveform runs no restart transient.
    const I noise = wave == kNoise;
    V since = g.Get(VcoRowOf(m, kVcoSinceSync));
    const V time = g.Get(kTransientTime);
    const I transient = (since < kTransientLength * time) & ~noise;
    const int transients = Bits(transient) & alive;
    if (transients != 0) {
        V dip = Splat(0.0);
        ForLanes(transients, [&](int l) { dip[l] = kTransientDepth * std::exp(-since[l] / time[l]); });
        v = transient ? v - dip : v;
        since = transient ? since + 1.0 : since;
        g.Set(VcoRowOf(m, kVcoSinceSync), since);
    }

    V next = p + increment;
    const I wrapped = (next >= 1.0) | (next < 0.0);
    next = wrapped ? next - Floor(next) : next;
    next = wrapped & (next >= 1.0) ? 0.0 : next;

    // Noise lanes: the voice's own generator (VCO1) or the engine's shared one (VCO2); the phase
    // stays where it was.
    if (!Any(noise)) {
        g.Set(VcoRowOf(m, kVcoPreviousPhase), p);
        g.Set(VcoRowOf(m, kVcoPhase), next);
        g.Set(VcoRowOf(m, kVcoWrapped), Flag(wrapped));
        g.Set(VcoRowOf(m, kVcoLast), v);
        return v;
    }
    V n = Splat(sharedNoise);
    if (m == 0) {
        const int noisy = Bits(noise) & alive;
        ForLanes(noisy, [&](int l) { n[l] = g.lanes.LaneNoise(g.first + l); });
    }
    const V out = noise ? n : v;
    g.Set(VcoRowOf(m, kVcoPreviousPhase), noise ? g.Get(VcoRowOf(m, kVcoPreviousPhase)) : p);
    g.Set(VcoRowOf(m, kVcoPhase), noise ? p : next);
    g.Set(VcoRowOf(m, kVcoWrapped), noise ? Splat(0.0) : Flag(wrapped));
    g.Set(VcoRowOf(m, kVcoLast), out);
    return out;
}

// Vco::SyncReset of oscillator m for the lanes in `mask`, at the master's wrap fraction.
HLV_LANE void SyncReset(const Group& g, int m, I mask, V masterPhase, V masterIncrement) {
    V x = masterPhase / masterIncrement;
    x = (x >= 0.0) & (x < 1.0) ? x : 0.0;
    x = masterIncrement == 0.0 ? 0.0 : x;
    const V increment = g.Get(VcoRowOf(m, kVcoIncrement));
    V b = g.Get(VcoRowOf(m, kVcoPreviousPhase)) + (1.0 - x) * increment;
    b -= Floor(b);
    const V wave = g.Get(VcoRowOf(m, kVcoWave));
    V naive = g.Get(VcoRowOf(m, kVcoLast));
    naive = wave == kTriangle ? (b < 0.5 ? 4.0 * b - 1.0 : 3.0 - 4.0 * b) : naive;
    naive = wave == kSawtooth ? 2.0 * b - 1.0 : naive;
    naive = wave == kPulse ? (b < g.Get(VcoRowOf(m, kVcoWidth)) ? Splat(1.0) : Splat(-1.0)) : naive;
    naive = wave == kSquare ? (b < 0.5 ? Splat(1.0) : Splat(-1.0)) : naive;
    V phase = increment * x;
    phase -= Floor(phase);
    phase = phase >= 1.0 ? 0.0 : phase;
    g.Set(VcoRowOf(m, kVcoBeforeSync), mask ? naive : g.Get(VcoRowOf(m, kVcoBeforeSync)));
    g.Set(VcoRowOf(m, kVcoPhase), mask ? phase : g.Get(VcoRowOf(m, kVcoPhase)));
    g.Set(VcoRowOf(m, kVcoSinceSync), mask ? Splat(0.0) : g.Get(VcoRowOf(m, kVcoSinceSync)));
    g.Set(VcoRowOf(m, kVcoSyncPending), mask ? Splat(1.0) : g.Get(VcoRowOf(m, kVcoSyncPending)));
}

// Vco::SetFrequency from Hz.
HLV_LANE V IncrementOf(const Group& g, V hz) {
    const V increment = Clamp(hz * g.Get(kInverseRate), Splat(-0.5), Splat(0.5));
    return hz != hz ? 0.0 : increment;
}

HLV_LANE void OscillatorGroup(const Group& g, int alive, const SampleInputs& in) {
    // 6. Pitch offsets in octaves.
    const V e0 = g.Get(kTickEnv1);
    const V d1 = g.Get(kD1);
    const V l1d = g.Get(kTickLfo1);
    const V glide = g.Get(kTickGlide);
    const V mod = l1d * g.Get(kVcoModLfo) + d1 * g.Get(kVcoModEnv1);
    const V vib = On(g.Get(kAtVcf)) ? Splat(0.0) : 2.0 * g.Get(kModAmount) * g.Get(kAtSens) * in.lfo2;
    const V bend = g.Get(kBendOct);
    const V o1 = (g.Get(kModSign1) * mod + vib) * kOctavesPerSemitone + bend * g.Get(kBendFactor1) + glide +
                 g.Get(kDrift1);
    const V o2 = (g.Get(kModSign2) * mod + vib) * kOctavesPerSemitone + bend * g.Get(kBendFactor2) + glide +
                 g.Get(kDrift2);

    // 7. Pulse width (a NaN width leaves the oscillators' widths as they were).
    const V source = g.Get(kPwmSource);
    const V p = source == 0.0 ? e0 : (source == 1.0 ? Splat(in.lfo1) : g.Get(kKbdPwm));
    const V width = Clamp(g.Get(kPulseWidth) + g.Get(kPwmSign) * g.Get(kPwmAmount) * p * kPwmDepth,
                          Splat(0.0), Splat(1.0));
    for (int m = 0; m < 2; ++m) {
        const V old = g.Get(VcoRowOf(m, kVcoWidth));
        g.Set(VcoRowOf(m, kVcoWidth), width != width ? old : width);
    }

    // 8-9. Frequencies, VCO1 cross-modulated by VCO2's last output.
    auto exp2 = [](V y) { return Exp2(y); };
    g.Set(VcoRowOf(1, kVcoIncrement),
          IncrementOf(g, g.Get(kVco2Base) * Cached(g, kPow2Input, kPow2, o2, exp2)));
    const V xmodPercent =
        Clamp(d1 * g.Get(kCrossModEnv1) + g.Get(kCrossModManual), Splat(0.0), Splat(1.0)) * 100.0;
    const V xmodOct = Cached(g, kXmodInput, kXmodOct, xmodPercent, [&g](V percent) {
        return Lookup<false>(g, kSiteCrossMod, kCrossModLane, percent);
    });
    V x = 0.5 * (g.Get(kVco2Older) + g.Get(kVco2Newer)) * g.Get(kCrossModSign) * xmodOct;
    x = x < 0.0 ? x * kNegativeCrossMod : x;
    x = xmodOct != 0.0 ? x : 0.0;
    g.Set(VcoRowOf(0, kVcoIncrement),
          IncrementOf(g, g.Get(kVco1Base) * Cached(g, kPow1Input, kPow1, o1 + x, exp2)));

    // 10-11. Oscillators and hard sync.
    const V raw1 = TickVco(g, 0, alive, in.noise);
    const V raw2 = TickVco(g, 1, alive, in.noise);
    const V sync = g.Get(kSync);
    const I oneToTwo = (sync == 1.0) & On(g.Get(VcoRowOf(0, kVcoWrapped)));
    if (Any(oneToTwo))
        SyncReset(g, 1, oneToTwo, g.Get(VcoRowOf(0, kVcoPhase)), g.Get(VcoRowOf(0, kVcoIncrement)));
    const I twoToOne = (sync == 2.0) & On(g.Get(VcoRowOf(1, kVcoWrapped)));
    if (Any(twoToOne))
        SyncReset(g, 0, twoToOne, g.Get(VcoRowOf(1, kVcoPhase)), g.Get(VcoRowOf(1, kVcoIncrement)));

    // The saturation (SaturateOscillators*), then 12-14: levels, VCO2 history, HI shelf, mix and
    // high-pass.
    const V s1 = Tanh(raw1) * kOscillatorSaturationNorm;
    const V s2 = Tanh(raw2) * kOscillatorSaturationNorm;
    g.Set(kVco2Older, g.Get(kVco2Newer));
    const V newer = s2 * g.Get(kVco2Level);
    g.Set(kVco2Newer, newer);
    V vco2 = newer;
    const int shelved = Bits(On(g.Get(kShelfHi))) & alive;
    ForLanes(shelved, [&](int l) { vco2[l] = g.lanes.LaneShelf(g.first + l, vco2[l]); });
    const V mix = vco2 * g.Get(kVco2Gain) + s1 * g.Get(kVco1Level) * g.Get(kVco1Gain);
    const V previousIn = g.Get(kHpfIn);
    const V y = (mix + g.Get(kHpfOut) - previousIn) * g.Get(kHpfR);
    g.Set(kHpfIn, mix);
    g.Set(kHpfOut, y);
    g.Set(kFilterInput, y * 0.5);
}

HLV_LANE void OscillatorPart(VoiceLanes& lanes, int groups, const SampleInputs& in) {
    for (int group = 0; group < groups; ++group) {
        const int first = kWidth * group;
        OscillatorGroup(Group{lanes, first}, AliveBits(lanes, first), in);
    }
}

} // namespace
} // namespace hlv::lanes
