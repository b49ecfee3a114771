// The control part of the voice tick in lanes (Voice::TickControl for a group of voices at a time):
// envelopes, LFO delay, glide and drift, the filter envelope's stage shaping, the cutoff with the
// ladder's coefficients, and the VCA. Per-lane branches become selects; the rare ones (a stage
// change that needs a lookup, a drift step) call the voice per lane.
//
// Part of the lane kernels: included only by lane-kernel-run.h, inside the target region of
// voice-lanes-avx2.cpp or voice-lanes-avx512.cpp, after lane-group.h.
#pragma once

namespace hlv::lanes {
namespace {

// Envelope stages as numbers (EnvelopeStage) and the filter envelope's phases.
constexpr double kIdle = 0.0, kDamp = 1.0, kAttack = 2.0, kDecay = 3.0, kSustain = 4.0, kRelease = 5.0;
constexpr double kPhaseAttack = 0.0, kPhaseDecay = 1.0, kPhaseRelease = 2.0, kPhaseOther = 3.0;

// Envelope::Advance and the bump step for every lane of envelope n (Tick and Step change the state
// alike). Returns the output Tick would give (0 for a lane that was idle), before any decay shaping:
// `level` and `bump` are left for the shaping.
struct EgTick {
    V stage;      // after the advance
    V level;      // after the advance
    V gain;       // after the advance
    V bumpBefore; // the overshoot that this sample's output adds (before its decay step)
    I wasIdle;
};

HLV_LANE EgTick AdvanceEnvelope(const Group& g, int n) {
    const V stage = g.Get(EgRowOf(n, kEgStage));
    V level = g.Get(EgRowOf(n, kEgLevel));
    V bump = g.Get(EgRowOf(n, kEgBump));
    V gain = g.Get(EgRowOf(n, kEgGain));
    const V sustain = g.Get(EgRowOf(n, kEgSustain));
    if (All((stage == kSustain) & ~(bump > 0.0))) {
        // A held chord: the level sits at the sustain setting and nothing else moves.
        g.Set(EgRowOf(n, kEgLevel), sustain);
        return EgTick{stage, sustain, gain, bump, I{}};
    }
    V next = stage;

    const I damp = stage == kDamp;
    const V damped = level * g.Get(EgRowOf(n, kEgDampCoef));
    const I dampEnds = damp & (damped <= Envelope::kDampFloor);
    gain = dampEnds ? g.Get(EgRowOf(n, kEgPendingGain)) : gain;
    next = dampEnds ? kAttack : next;

    const I attack = stage == kAttack;
    const V attacked =
        Envelope::kAttackTarget - (Envelope::kAttackTarget - level) * g.Get(EgRowOf(n, kEgAttackCoef));
    const I attackEnds = attack & (attacked >= 1.0);
    bump = attackEnds ? g.Get(EgRowOf(n, kEgBumpAmount)) : bump;
    next = attackEnds ? kDecay : next;

    const I decay = stage == kDecay;
    const V decayed = (level - sustain) * g.Get(EgRowOf(n, kEgDecayCoef)) + sustain;
    const I decayEnds = decay & (decayed - sustain < Envelope::kEndThreshold);
    next = decayEnds ? kSustain : next;

    const I release = stage == kRelease;
    const V released = level * g.Get(EgRowOf(n, kEgReleaseCoef));
    const I releaseEnds = release & (released < Envelope::kEndThreshold);
    next = releaseEnds ? kIdle : next;

    level = damp ? damped : level;
    level = attack ? (attackEnds ? 1.0 : attacked) : level;
    level = decay ? (decayEnds ? sustain : decayed) : level;
    level = stage == kSustain ? sustain : level;
    level = release ? (releaseEnds ? 0.0 : released) : level;

    EgTick t{next, level, gain, bump, stage == kIdle};
    // The overshoot decays while it lasts (an idle envelope is left as it is).
    const I bumping = ~t.wasIdle & (bump > 0.0);
    V decayedBump = bump * g.Get(EgRowOf(n, kEgBumpCoef));
    decayedBump = decayedBump < Envelope::kBumpFloor ? 0.0 : decayedBump;
    bump = bumping ? decayedBump : bump;

    g.Set(EgRowOf(n, kEgStage), next);
    g.Set(EgRowOf(n, kEgLevel), level);
    g.Set(EgRowOf(n, kEgBump), bump);
    g.Set(EgRowOf(n, kEgGain), gain);
    return t;
}

// Envelope::ShapedDecay for the lanes in `mask`.
HLV_LANE V ShapedDecay(const Group& g, int site, V level, V sustain, V y, I mask) {
    if (!Any(mask)) return y;
    const V e = Clamp((level - sustain) * (1.0 / (1.0 - sustain)), Splat(0.0), Splat(1.0));
    const V curve = Lookup<true>(g, site, kDecayShapeLane, Clamp(e, Splat(0.0), Splat(1.0)));
    const V root = Sqrt(e);
    const V shaped = ((curve - e) * root + e) * (1.0 - sustain) + sustain;
    return mask ? shaped : y;
}

// The output of Envelope::Tick from the advanced state (shaped: the envelope's decay shaping is on).
HLV_LANE V EnvelopeOutput(const Group& g, int site, const EgTick& t, V sustain, V shaping) {
    V y = t.level;
    y = ShapedDecay(g, site, t.level, sustain, y, (t.stage == kDecay) & (sustain < 1.0) & On(shaping));
    const V limited = Min(Splat(1.0), t.gain);
    const V out = t.bumpBefore > 0.0 ? t.gain * y + limited * limited * t.bumpBefore : t.gain * y;
    return t.wasIdle ? 0.0 : out;
}

HLV_LANE V PhaseOf(V stage) {
    V p = Splat(kPhaseOther);
    p = stage == kAttack ? kPhaseAttack : p;
    p = stage == kDecay ? kPhaseDecay : p;
    return stage == kRelease ? kPhaseRelease : p;
}

// Voice::ShapeFilterEnvelope.
HLV_LANE V ShapeFilterEnvelope(const Group& g, V e, V phase) {
    const V last = g.Get(kFenvPhase);
    V w = g.Get(kFenvW);
    V floorOn = g.Get(kFenvFloor);
    V floorValue = g.Get(kFenvFloorValue);
    V retrigger = g.Get(kFenvRetrigger);
    V decayOffset = g.Get(kFenvDecayOffset);
    V releaseScale = g.Get(kFenvReleaseScale);
    const I attack = phase == kPhaseAttack;
    const I decay = phase == kPhaseDecay;
    const I release = phase == kPhaseRelease;
    // Held still (sustain, or a constant level): w stays, and with the phase unchanged no lane
    // starts a stage; only the flags of other phases clear.
    const I recompute = (e != g.Get(kFenvE)) | (phase != last) | decay;
    if (!Any(recompute)) {
        g.Set(kFenvDecayOffset, Splat(0.0));
        g.Set(kFenvFloor, attack ? floorOn : 0.0);
        return w;
    }
    const V curve = Lookup<true>(g, kSiteFenvShape, kFilterEnvShapeLane, e);

    const I retriggered = attack & (last != kPhaseAttack) & On(retrigger);
    floorOn = retriggered ? 1.0 : floorOn;
    floorValue = retriggered ? w : floorValue;
    retrigger = retriggered ? 0.0 : retrigger;
    decayOffset = decay & (last == kPhaseAttack) ? w - curve : decayOffset;
    const I releaseStarts = release & (last != kPhaseRelease);
    if (Any(releaseStarts)) { // the division only at a release's first sample
        const V scale = (last == kPhaseAttack) & (curve > 1e-9) ? w / curve : 1.0;
        releaseScale = releaseStarts ? scale : releaseScale;
    }
    decayOffset = decay ? decayOffset : 0.0;
    floorOn = attack ? floorOn : 0.0;

    V shaped = curve;
    if (Any(attack & recompute)) {
        V a = Lookup<false>(g, kSiteVcfAttack, kVcfAttackLane, Clamp(e, Splat(0.0), Splat(1.0)));
        a = On(floorOn) ? Max(a, floorValue) : a;
        shaped = attack ? a : shaped;
    }
    shaped = decay ? curve + decayOffset : shaped;
    V nextOffset = decayOffset * g.Get(kDecayOffsetFactor);
    nextOffset = Abs(nextOffset) < 1e-6 ? 0.0 : nextOffset;
    decayOffset = recompute & decay ? nextOffset : decayOffset;
    shaped = release ? curve * releaseScale : shaped;
    w = recompute ? shaped : w;

    g.Set(kFenvE, recompute ? e : g.Get(kFenvE));
    g.Set(kFenvW, w);
    g.Set(kFenvPhase, phase);
    g.Set(kFenvFloor, floorOn);
    g.Set(kFenvFloorValue, floorValue);
    g.Set(kFenvRetrigger, retrigger);
    g.Set(kFenvDecayOffset, decayOffset);
    g.Set(kFenvReleaseScale, releaseScale);
    return w;
}

// Voice::ShapeVca from ENV2's advanced state.
HLV_LANE V ShapeVca(const Group& g, const EgTick& t, V e2, V sustain) {
    const V gain = t.gain;
    const V inverseGain =
        Cached(g, kVcaGainInput, kVcaInverseGain, gain, [](V x) { return x > 1e-9 ? 1.0 / x : 0.0; });
    V j = e2 * inverseGain;
    const V shapedBefore = g.Get(kVcaShaped);
    V latch = t.stage == kRelease ? g.Get(kVcaLatch) : 0.0;

    const I attack = t.stage == kAttack;
    if (Any(attack)) {
        const I retrigger = attack & On(g.Get(kVcaRetrigger));
        V restart = retrigger ? Flag(j < 1.0) : g.Get(kVcaRestart);
        V startLevel = retrigger ? j : g.Get(kVcaStartLevel);
        V startShaped = retrigger ? shapedBefore : g.Get(kVcaStartShaped);
        g.Set(kVcaRetrigger, retrigger ? 0.0 : g.Get(kVcaRetrigger));
        g.Set(kVcaRestart, restart);
        g.Set(kVcaStartLevel, startLevel);
        g.Set(kVcaStartShaped, startShaped);
        const V span = 1.0 - startLevel;
        const V h = span <= 1e-6 ? 1.0 : Clamp((j - startLevel) / span, Splat(0.0), Splat(1.0));
        const V curve = Lookup<false>(g, kSiteVcaAttack, kVcaAttackLane, On(restart) ? h : j);
        const V a = On(restart) ? curve * (1.0 - startShaped) + startShaped : curve;
        j = attack ? a : j;
    }
    const I decay = t.stage == kDecay;
    if (Any(decay)) {
        const V d = 1.0 - sustain;
        const V inverseSpan = d > 1e-6 ? 1.0 / d : 0.0;
        const V x = Clamp((j - sustain) * inverseSpan, Splat(0.0), Splat(1.0));
        const V shaped =
            Lookup<true>(g, kSiteVcaDecay, kDecayShapeLane, Clamp(x, Splat(0.0), Splat(1.0))) * d + sustain;
        j = decay & (d > 1e-6) ? shaped : j;
    }
    const I release = t.stage == kRelease;
    if (Any(release)) {
        const I latching = release & (latch == 0.0);
        V latchShaped = latching ? shapedBefore : g.Get(kVcaLatchShaped);
        V latchR = latching ? gain * g.Get(EgRowOf(2, kEgReleaseStart)) : g.Get(kVcaLatchR);
        V latchInverseR = g.Get(kVcaLatchInverseR);
        latchInverseR = latching ? (latchR <= 1e-6 ? 0.0 : 1.0 / latchR) : latchInverseR;
        latch = release ? 1.0 : latch;
        g.Set(kVcaLatchShaped, latchShaped);
        g.Set(kVcaLatchR, latchR);
        g.Set(kVcaLatchInverseR, latchInverseR);
        const V x = Clamp(e2 * latchInverseR, Splat(0.0), Splat(1.0));
        const V r = latchR <= 1e-6 ? 0.0 : latchShaped * Lookup<true>(g, kSiteVcaRelease, kVcaReleaseLane, x);
        j = release ? r : j;
    }
    g.Set(kVcaLatch, latch);
    g.Set(kVcaShaped, j);
    return j;
}

// Vcf::StepJitter: the LCG modulo 2^32 in doubles (every product and sum stays below 2^53, so each
// is exact), then the 3 Hz low-pass.
HLV_LANE V StepJitter(const Group& g) {
    const V product = g.Get(kVcfLcg) * 1664525.0 + 1013904223.0;
    const V lcg = product - Floor(product * (1.0 / 4294967296.0)) * 4294967296.0;
    g.Set(kVcfLcg, lcg);
    constexpr double kToUnit = 2.0 / 4294967295.0;
    const V uniform = lcg * kToUnit - 1.0;
    const V jitterCoef = g.Get(kVcfJitterCoef);
    const V jitter = uniform * (1.0 - jitterCoef) + jitterCoef * g.Get(kVcfJitter);
    g.Set(kVcfJitter, jitter);
    return jitter;
}

// The drift's count-down; the lanes whose count runs out step their voice's drift.
HLV_LANE void CountDrift(const Group& g, int alive) {
    const V driftCounter = g.Get(kDriftCounter) - 1.0;
    g.Set(kDriftCounter, driftCounter);
    ForLanes(Bits(driftCounter < 1.0) & alive, [&](int l) { g.lanes.LaneDrift(g.first + l); });
}

// Vcf::SetCutoff: the clamps, the resonance terms when the resonance moves, the jitter step and the
// coefficients (recomputed every sample: they depend only on the values they are made from).
HLV_LANE void SetLadderCutoff(const Group& g, V hz, V resonance, int alive) {
    const V maxCutoff = g.Get(kVcfMaxCutoff);
    const V cutoff = hz >= Vcf::kMinCutoff ? Min(hz, maxCutoff) : Vcf::kMinCutoff;
    const V res = resonance > 0.0 ? Min(resonance, Splat(1.0)) : 0.0;
    const int resonanceMoved = Bits(res != g.Get(kVcfResonance)) & alive;
    const I cutoffMoved = cutoff != g.Get(kVcfCutoff);
    ForLanes(resonanceMoved, [&](int l) { g.lanes.LaneResonance(g.first + l, res[l]); });
    g.Set(kVcfCutoff, cutoff);
    g.Set(kVcfResonance, res);

    const V jitter = StepJitter(g);

    // Only a moved cutoff or resonance, or the jitter, changes the coefficients.
    const V jitterAmount = g.Get(kVcfJitterAmount);
    if (!Any(cutoffMoved | (jitterAmount > 0.0)) && resonanceMoved == 0) return;
    V fj = cutoff * Vcf::kCutoffScale * (1.0 + g.Get(kVcfJitterScale) * jitter * jitterAmount);
    fj = fj < 1.0 ? 1.0 : Min(fj, maxCutoff);
    g.Set(kVcfG, Min(fj, g.Get(kVcfMaxStepHz)) * g.Get(kVcfStepScale));
    const V track = Cached(g, kTrackCutoff, kTrack, cutoff, [](V c) {
        return SmoothstepClamped((Log2(Max(c, Splat(1.0))) - kLog2TiltLow) * kInverseTiltSpan);
    });
    const V v = (cutoff - g.Get(kVcfFadeStart)) * g.Get(kVcfInverseFadeSpan);
    g.Set(kVcfK, (1.0 - SmoothstepClamped(v)) * (1.0 - Vcf::kTiltDepth * track) * g.Get(kVcfBaseFeedback));
    const V gainComp = g.Get(kVcfGainComp);
    const V oscBlend = g.Get(kVcfOscBlend);
    V outputGain = gainComp;
    const int blending = Bits(oscBlend > 0.0) & alive;
    if (blending != 0) {
        V levelGain = g.Get(kLevelGain);
        const V levelCutoff = g.Get(kLevelCutoff);
        const int moved = Bits(cutoff != levelCutoff) & blending;
        ForLanes(moved, [&](int l) {
            levelGain[l] = std::pow(10.0, Vcf::SelfOscillationLevelDb(cutoff[l]) / 20.0);
        });
        g.Set(kLevelGain, levelGain);
        g.Set(kLevelCutoff, blending ? cutoff : levelCutoff);
        outputGain = oscBlend > 0.0 ? ((levelGain - 1.0) * oscBlend + 1.0) * gainComp : outputGain;
    }
    g.Set(kVcfOutputGain, outputGain);
}

// Returns the bits of the lanes whose ENV2 ended in this sample.
HLV_LANE int ControlGroup(const Group& g, int alive, double lfo1) {
    // 1-2. Envelopes and the ENV1 modulation depth; the filter envelope is EG1 or EG3 per lane.
    const I fenv2 = On(g.Get(kFenv2));
    const EgTick t0 = AdvanceEnvelope(g, 0);
    const EgTick t1 = AdvanceEnvelope(g, 1);
    const EgTick t2 = AdvanceEnvelope(g, 2);
    const EgTick t3 = AdvanceEnvelope(g, 3);
    const V e0 =
        EnvelopeOutput(g, kSiteEg0Decay, t0, g.Get(EgRowOf(0, kEgSustain)), g.Get(EgRowOf(0, kEgShaping)));
    const EgTick tf{fenv2 ? t3.stage : t1.stage, fenv2 ? t3.level : t1.level, fenv2 ? t3.gain : t1.gain,
                    fenv2 ? t3.bumpBefore : t1.bumpBefore, fenv2 ? t3.wasIdle : t1.wasIdle};
    const V fenvSustain = fenv2 ? g.Get(EgRowOf(3, kEgSustain)) : g.Get(EgRowOf(1, kEgSustain));
    const V fenvShaping = fenv2 ? g.Get(EgRowOf(3, kEgShaping)) : g.Get(EgRowOf(1, kEgShaping));
    const V fenv = EnvelopeOutput(g, kSiteFenvDecay, tf, fenvSustain, fenvShaping);
    const V sustain2 = g.Get(EgRowOf(2, kEgSustain));
    const V e2 = EnvelopeOutput(g, kSiteEg2Decay, t2, sustain2, g.Get(EgRowOf(2, kEgShaping)));

    const int depthDue =
        Bits(((g.Get(kVcoModEnv1) != 0.0) | (g.Get(kCrossModEnv1) != 0.0)) & (e0 != g.Get(kD1Input))) & alive;
    if (depthDue != 0) {
        V input = g.Get(kD1Input);
        V depth = g.Get(kD1);
        ForLanes(depthDue, [&](int l) {
            input[l] = e0[l];
            depth[l] = Env1DepthFromLevel(e0[l] < 0.0 ? 0.0 : (1.0 < e0[l] ? 1.0 : e0[l]));
        });
        g.Set(kD1Input, input);
        g.Set(kD1, depth);
    }

    // 3-5. Delayed LFO1, glide, drift.
    V rampLevel = g.Get(kRampLevel);
    V rampCounter = g.Get(kRampCounter);
    const I ramping = ~(rampLevel >= 1.0);
    const I holding = ramping & (rampCounter > 0.0);
    const I fading = ramping & ~holding;
    rampCounter = holding ? rampCounter - 1.0 : rampCounter;
    V faded = rampLevel + g.Get(kRampFadeIncrement);
    faded = faded > 1.0 ? 1.0 : faded;
    rampLevel = fading ? faded : rampLevel;
    g.Set(kRampLevel, rampLevel);
    g.Set(kRampCounter, rampCounter);
    const V l1d = (ramping ? rampLevel : 1.0) * lfo1;

    const V glideTarget = g.Get(kGlideTarget);
    V glide = g.Get(kGlideCurrent);
    glide += (glideTarget - glide) * g.Get(kGlideCoef);
    glide = Abs(glideTarget - glide) < 1e-9 ? glideTarget : glide;
    g.Set(kGlideCurrent, glide);
    const V gOct = (glide - glideTarget) * kOctavesPerSemitone;

    CountDrift(g, alive);
    g.Set(kTickEnv1, e0);
    g.Set(kTickLfo1, l1d);
    g.Set(kTickGlide, gOct);

    // 15-16. Filter envelope and cutoff.
    const V phase = PhaseOf(tf.stage);
    const V w = ShapeFilterEnvelope(g, fenv, phase);
    const V keyFollow = g.Get(kVcfKeyFollow);
    const V keyTarget = keyFollow > 0.0 ? (g.Get(kNoteOct) + gOct) * keyFollow : 0.0;
    V keyTrack = g.Get(kKeyTrackCurrent);
    keyTrack += (keyTarget - keyTrack) * g.Get(kKeyTrackCoef);
    g.Set(kKeyTrackCurrent, keyTrack);
    V cutoffNow = g.Get(kCutoffCurrent);
    cutoffNow += (g.Get(kCutoffTarget) - cutoffNow) * g.Get(kCutoffCoef);
    g.Set(kCutoffCurrent, cutoffNow);
    V fc = Max(Splat(1.0), cutoffNow);
    V q = g.Get(kResonanceCurrent);
    q += (g.Get(kResonanceTarget) - q) * g.Get(kResonanceCoef);
    g.Set(kResonanceCurrent, q);

    const V envAmount = g.Get(kVcfEnvAmount);
    const I envInv = On(g.Get(kVcfEnvInv));
    const I envOn = (envAmount > 0.0) & (w > 0.0);
    if (Any(envOn)) {
        V pct = g.Get(kPct);
        V pctInput = g.Get(kPctInput);
        const int moved = Bits(envOn & (fc != pctInput)) & alive;
        ForLanes(moved, [&](int l) {
            pctInput[l] = fc[l];
            pct[l] = VcfCutoffPercent(fc[l]);
        });
        g.Set(kPct, pct);
        g.Set(kPctInput, pctInput);
        const V sign = envInv ? -1.0 : 1.0;
        const V tPercent = Clamp(pct + sign * envAmount * w, Splat(0.0), Splat(100.0));
        const V hz = Cached(g, kCutoffHzInput, kCutoffHz, envOn ? tPercent : g.Get(kCutoffHzInput),
                            [&g](V t) { return Exp2(Lookup<true>(g, kSiteCutoffHz, kLogCutoffLane, t)); });
        fc = envOn ? Clamp(hz, Splat(5.0), Splat(30000.0)) : fc;
    }
    V m = l1d * g.Get(kVcfLfoDepth) + keyTrack;
    const I atVcf = On(g.Get(kAtVcf));
    if (Any(atVcf)) {
        const V at = Clamp(g.Get(kModAmount) * g.Get(kAtSens), Splat(0.0), Splat(1.0)) * 100.0;
        V atInput = g.Get(kAtInput);
        V atOctaves = g.Get(kAtOctaves);
        const int moved = Bits(atVcf & (at != atInput)) & alive;
        ForLanes(moved, [&](int l) {
            atInput[l] = at[l];
            atOctaves[l] = AftertouchCutoffOctaves(at[l]);
        });
        g.Set(kAtInput, atInput);
        g.Set(kAtOctaves, atOctaves);
        m = atVcf ? m + atOctaves : m;
    }
    fc *= Cached(g, kPowCutInput, kPowCut, m, [](V x) { return Exp2(x); });
    const V floorLevel = (phase == kPhaseDecay) | (phase == kPhaseRelease) | (w <= 0.0)
                             ? Splat(1.0)
                             : (phase == kPhaseAttack ? Splat(5.0) : Splat(15.0));
    fc = (envAmount > 0.0) & ~envInv ? Max(fc, floorLevel) : fc;
    SetLadderCutoff(g, Max(Splat(1.0), fc), q, alive);

    // 17-18. VCA.
    const V j = ShapeVca(g, t2, e2, sustain2);
    const V halfLog2 = g.Get(kVcaLfoHalfLog2);
    V am = Splat(1.0);
    if (Any(halfLog2 != 0.0)) am = halfLog2 != 0.0 ? Exp2((1.0 - lfo1) * halfLog2) : am;
    V level = g.Get(kVcaLevelCurrent);
    level += (g.Get(kVcaLevelTarget) - level) * g.Get(kVcaLevelCoef);
    g.Set(kVcaLevelCurrent, level);
    const V target = level * j * t2.gain * am;
    V out = g.Get(kVcaOut);
    out += (target - out) * g.Get(kVcaOutCoef);
    g.Set(kVcaOut, out);

    // A held chord reaches a state where, sample after sample, the next tick would find every input
    // of this part where it left it, apart from the LFO, the drift, the jitter and the VCA output
    // smoother: the envelopes sustain without overshoot, the LFO delay, glide and smoothers have
    // arrived, and nothing routes the LFO to the cutoff or the VCA or jitters the cutoff. From the
    // next sample on the group runs QuietControl, until a setting or a note changes something.
    bool quiet = true;
    for (int n = 0; n < kVoiceEnvelopes && quiet; ++n)
        quiet = All((g.Get(EgRowOf(n, kEgStage)) == kSustain) & ~(g.Get(EgRowOf(n, kEgBump)) > 0.0) &
                    (g.Get(EgRowOf(n, kEgLevel)) == g.Get(EgRowOf(n, kEgSustain))));
    // A smoother has arrived when its next step changes nothing (it may rest an ulp off its target).
    auto arrived = [&](V now, V goal, int coef) { return now + (goal - now) * g.Get(coef) == now; };
    quiet = quiet &&
            All((rampLevel >= 1.0) & (glide == glideTarget) & arrived(keyTrack, keyTarget, kKeyTrackCoef) &
                arrived(cutoffNow, g.Get(kCutoffTarget), kCutoffCoef) &
                arrived(q, g.Get(kResonanceTarget), kResonanceCoef) &
                arrived(level, g.Get(kVcaLevelTarget), kVcaLevelCoef) & (g.Get(kVcfLfoDepth) == 0.0) &
                (halfLog2 == 0.0) & (g.Get(kVcfJitterAmount) == 0.0));
    g.lanes.SetQuiet(g.Index(), quiet);

    // 19-20. ENV2 has ended: the voice leaves the lanes after this sample.
    const I ended = t2.stage == kIdle;
    if (!Any(ended)) return 0;
    g.Set(kActive, ended ? 0.0 : g.Get(kActive));
    return Bits(ended) & alive;
}

// ControlGroup for a quiet group (see there): what still moves is the LFO as the oscillators take it,
// the drift, the cutoff jitter's generator (its amount is 0) and the VCA output smoother, whose
// target level x j x ENV2 gain stays where it is.
HLV_LANE int QuietControl(const Group& g, int alive, double lfo1) {
    CountDrift(g, alive);
    g.Set(kTickLfo1, Splat(lfo1));
    StepJitter(g);
    const V target = g.Get(kVcaLevelCurrent) * g.Get(kVcaShaped) * g.Get(EgRowOf(2, kEgGain));
    V out = g.Get(kVcaOut);
    out += (target - out) * g.Get(kVcaOutCoef);
    g.Set(kVcaOut, out);
    return 0;
}

HLV_LANE int ControlOrQuiet(const Group& g, int alive, double lfo1) {
    return g.lanes.Quiet(g.Index()) ? QuietControl(g, alive, lfo1) : ControlGroup(g, alive, lfo1);
}

HLV_LANE std::uint32_t ControlPart(VoiceLanes& lanes, int groups, double lfo1) {
    std::uint32_t ended = 0;
    for (int group = 0; group < groups; ++group) {
        const int first = kWidth * group;
        ended |=
            static_cast<std::uint32_t>(ControlOrQuiet(Group{lanes, first}, AliveBits(lanes, first), lfo1))
            << first;
    }
    return ended;
}

} // namespace
} // namespace hlv::lanes
