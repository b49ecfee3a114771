// ToneEngine: lifecycle, per-sample render, newest-voice tracking and the broadcast setters.
#include "engine/tone-engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace hlv {

namespace {

constexpr double kGoldenRatioConjugate = 0.6180339887498949; // Lower engine start phases
constexpr double kPlasticConjugate = 0.7548776662466927;     // Lower engine fixed detunes
constexpr double kSilverStep = 0.41421356237309515;          // spread of the voices' reset phases
constexpr double kFixedDetuneCents = 1.5;

double Frac(double x) {
    return x - std::floor(x);
}

template <typename E> E Checked(E value, E last, E fallback) {
    const auto v = static_cast<long long>(value);
    return (v >= 0 && v <= static_cast<long long>(last)) ? value : fallback;
}

} // namespace

ToneEngine::ToneEngine() {
    if (mKernel != VoiceKernel::Scalar) mLanes.SetKernel(mKernel);
    mSlotKey.fill(-1);
}

void ToneEngine::Prepare(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) rate = kDefaultRate;
    mSampleRate = rate;
    mLanes.UnbindAll();
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = mVoices[i];
        v.Prepare(rate);
        v.SeedDrift(mSecondTone ? i + kVoices : i);
        if (mSecondTone) {
            const double n = i + 1.0;
            const double cents = (2.0 * Frac(kPlasticConjugate * n + 0.123) - 1.0) * kFixedDetuneCents;
            v.SetFixedDetune(true, Frac(kGoldenRatioConjugate * n), cents);
        }
    }
    mLadderSteps = mVoices[0].LadderSteps();
    mOutputFilter.Design(rate);
    mLfo1.Prepare(rate);
    mLfo2.Prepare(rate);
    mLfo2.SetWaveform(LfoWave::Triangle);
    Reset();
}

void ToneEngine::Reset() {
    mLanes.UnbindAll();
    mLaneNewer = mVoiceNewer = mPendingClear = 0;
    for (int i = 0; i < kVoices; ++i) ResetVoice(mVoices[i], i);
    mOutputFilter.Clear();
    mLfo1.Reset();
    mLfo2.Reset();
    mSlotKey.fill(-1);
    mGate.fill(false);
    mSustainHeld.fill(false);
    mAge.fill(0);
    mAgeCounter = 0;
    mPedalDown = false;
    mHeldCount = 0;
    mMonoKey = -1;
    mNewestVoice = -1;
    mAtRest = true;
    // Requests made before the reset are done: nothing sounds any more.
    mAppliedAllNotesOff = mAllNotesOffRequests.load(std::memory_order_acquire);
    mHoldMode = static_cast<HoldMode>(mRequestedHoldMode.load(std::memory_order_acquire));
    mAssignMode = static_cast<AssignMode>(mRequestedAssignMode.load(std::memory_order_acquire));
}

void ToneEngine::ResetVoice(Voice& v, int i) {
    v.Reset();
    if (i > 0) {
        // Spread start phases so that a chord does not start phase-aligned.
        const double phase = Frac(kSilverStep * i);
        v.Vco1().SetPhase(phase);
        v.Vco2().SetPhase(phase);
    }
}

void ToneEngine::EndReleasedVoices() {
    for (int i = 0; i < kVoices; ++i) {
        if (mGate[i] || mSustainHeld[i] || !PeekVoice(i).IsActive()) continue;
        ResetVoice(EditVoice(i), i);
        FreeSlot(i);
    }
}

double ToneEngine::RenderSample(double noise) {
    ApplyRequests();
    mLfoSync.Apply();
    // At rest every voice and the output filter are silent, so the sample is 0; only the LFOs
    // would move, and they start with the first note instead.
    if (mAtRest) return 0.0;
    const double a = mLfo1.Tick();
    const double b = mLfo2.Tick();
    if (mKernel != VoiceKernel::Scalar) return mOutputFilter.Process(RenderLanes(a, b, noise));
    const double sum = RenderVoices(a, b, noise);
    for (int i = 0; i < kVoices; ++i)
        if (!mVoices[i].IsActive()) FreeSlot(i);
    return mOutputFilter.Process(sum);
}

// The release ended: the slot is free for the next note-on without stealing.
void ToneEngine::FreeSlot(int i) {
    if (mSlotKey[i] < 0) return;
    mSlotKey[i] = -1;
    mGate[i] = false;
    mSustainHeld[i] = false;
}

double ToneEngine::RenderVoices(double a, double b, double noise) {
    // Each part of the voice tick for every voice before the next part: each is a long serial
    // chain, and the processor overlaps consecutive voices' chains when they run back to back.
    // Every voice does the same arithmetic as in Voice::Tick, and the sum keeps voice order.
    std::array<bool, kVoices> sounding;
    for (int i = 0; i < kVoices; ++i) {
        // A silent voice stops here (clearing its cross-mod history) and adds 0.
        sounding[i] = mVoices[i].TickControl(a);
    }
    // The oscillators in three steps: every sounding voice's VCOs, then all their saturations in
    // one pass (the vector form saturates four values per division), then every mix and high-pass.
    int count = 0;
    for (int i = 0; i < kVoices; ++i) {
        if (!sounding[i]) continue;
        mVoices[i].TickVcos(noise, a, b, &mOscillatorBlock[2 * count]);
        ++count;
    }
    if (mVectorSaturation) {
        SaturateOscillatorsAvx2(mOscillatorBlock.data(), 2 * count);
    } else {
        SaturateOscillatorsScalar(mOscillatorBlock.data(), 2 * count);
    }
    count = 0;
    for (int i = 0; i < kVoices; ++i) {
        if (!sounding[i]) continue;
        mVoices[i].TickMix(mOscillatorBlock[2 * count], mOscillatorBlock[2 * count + 1]);
        ++count;
    }
    double sum = 0.0;
    for (int i = 0; i < kVoices; ++i)
        sum += sounding[i] ? mVoices[i].TickFilter() : 0.0;
    return sum;
}

double ToneEngine::RenderLanes(double a, double b, double noise) {
    SyncLanes();
    const std::uint32_t ended = mLanes.Run(lanes::SampleInputs{a, b, noise, mLadderSteps});
    // The sum in voice order, as the voices' own ticks add up (a silent voice's +0 changes no sum
    // that starts at +0).
    double sum = 0.0;
    for (std::uint32_t bits = mLanes.BoundVoices(); bits != 0; bits &= bits - 1)
        sum += mLanes.Output(mLanes.SlotOf(std::countr_zero(bits)));
    // ENV2 ended in this sample: the voice leaves the lanes with its final state (highest slot first,
    // so that the slots still to come keep their places).
    for (std::uint32_t bits = ended; bits != 0; bits &= ~(1u << (31 - std::countl_zero(bits)))) {
        const int i = mLanes.VoiceOf(31 - std::countl_zero(bits));
        mLanes.Store(i);
        mLanes.Unbind(i);
        mPendingClear |= 1u << i;
        FreeSlot(i);
    }
    mLaneNewer = mLanes.BoundVoices();
    return sum;
}

// Before a lane sample: voices changed outside the lanes come (back) in or leave, settings changed
// since the last sample reach the lanes, and a voice that left last sample and is still silent
// clears its cross-mod history as its own tick would.
void ToneEngine::SyncLanes() {
    for (std::uint32_t pending = mPendingClear; pending != 0; pending &= pending - 1) {
        Voice& v = mVoices[static_cast<unsigned>(std::countr_zero(pending))];
        if (!v.IsActive()) VoiceLanes::ClearCrossModHistory(v);
    }
    mPendingClear = 0;
    for (std::uint32_t changed = mVoiceNewer; changed != 0; changed &= changed - 1) {
        const int i = std::countr_zero(changed);
        Voice& v = mVoices[static_cast<unsigned>(i)];
        if (v.IsActive()) {
            if (mLanes.SlotOf(i) >= 0) {
                mLanes.Load(i);
            } else {
                mLanes.Bind(i, v);
            }
        } else {
            mLanes.Unbind(i);
        }
    }
    mVoiceNewer = 0;
    const std::uint32_t generation = mSettingsGeneration.load(std::memory_order_acquire);
    if (generation != mAppliedSettings) {
        mAppliedSettings = generation;
        mLanes.RefreshSettings();
    }
}

Voice& ToneEngine::EditVoice(int i) {
    const std::uint32_t bit = 1u << i;
    if (mLaneNewer & bit) mLanes.Store(i);
    mLaneNewer &= ~bit;
    if (mKernel != VoiceKernel::Scalar) mVoiceNewer |= bit;
    return mVoices[static_cast<unsigned>(i)];
}

const Voice& ToneEngine::PeekVoice(int i) const {
    const std::uint32_t bit = 1u << i;
    if (mLaneNewer & bit) mLanes.Store(i);
    mLaneNewer &= ~bit;
    return mVoices[static_cast<unsigned>(i)];
}

void ToneEngine::SetVoiceKernel(VoiceKernel kernel) {
    kernel = SupportedVoiceKernel(kernel);
    if (kernel == mKernel) return;
    if (kernel == VoiceKernel::Scalar) {
        for (int slot = 0; slot < mLanes.Count(); ++slot)
            mLanes.Store(mLanes.VoiceOf(slot));
        mLanes.UnbindAll();
        mLaneNewer = mVoiceNewer = 0;
    } else if (mKernel == VoiceKernel::Scalar) {
        for (int i = 0; i < kVoices; ++i)
            if (mVoices[i].IsActive()) mVoiceNewer |= 1u << i;
    }
    if (kernel != VoiceKernel::Scalar) mLanes.SetKernel(kernel);
    mKernel = kernel;
}

void ToneEngine::UpdateNewestVoice() {
    int best = -1;
    for (int i = 0; i < kVoices; ++i) {
        if (!mVoices[i].IsActive()) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        if (mGate[i] != mGate[best]) {
            if (mGate[i]) best = i;
        } else if (mAge[i] > mAge[best]) {
            best = i;
        }
    }
    mNewestVoice = best;
}

int ToneEngine::ActiveVoices() const {
    int n = 0;
    for (const Voice& v : mVoices)
        n += v.IsActive() ? 1 : 0;
    return n;
}

bool ToneEngine::AnyVoiceActive() const {
    for (const Voice& v : mVoices)
        if (v.IsActive()) return true;
    return false;
}

double ToneEngine::PulseWidthFromKnob(double x) {
    if (std::isnan(x)) x = 50.0;
    x = std::clamp(x, 0.0, 50.0);
    const double c = std::clamp((1.0 - x / 50.0) * 100.0, 0.0, 100.0);
    // The top 95 % of the knob sweeps 0.5 .. 0.014; the last 5 % closes the pulse to 0.
    return c <= 95.0 ? 0.5 - c / 95.0 * 0.486 : (1.0 - (c - 95.0) / 5.0) * 0.014;
}

void ToneEngine::SetLfoWave(int wave) {
    mLfo1.SetWaveform(wave >= 0 && wave <= 4 ? static_cast<LfoWave>(wave) : LfoWave::Triangle);
}

// Broadcast setters.

void ToneEngine::SetTune(double cents) {
    ForEachVoice([&](Voice& v) { v.SetTune(cents); });
}
void ToneEngine::SetOctaveShift(int n) {
    ForEachVoice([&](Voice& v) { v.SetOctaveShift(n); });
}
void ToneEngine::SetPitchBend(double bend) {
    ForEachVoice([&](Voice& v) { v.SetPitchBend(bend); });
}
void ToneEngine::SetBendRange(double s) {
    ForEachVoice([&](Voice& v) { v.SetBendRange(s); });
}
void ToneEngine::SetVco1BendMode(BendMode m) {
    m = Checked(m, BendMode::Off, BendMode::Norm);
    ForEachVoice([&](Voice& v) { v.SetVco1BendMode(m); });
}
void ToneEngine::SetVco2BendMode(BendMode m) {
    m = Checked(m, BendMode::Off, BendMode::Norm);
    ForEachVoice([&](Voice& v) { v.SetVco2BendMode(m); });
}
void ToneEngine::SetPortamentoTime(double ms) {
    ForEachVoice([&](Voice& v) { v.SetPortamentoTime(ms); });
}
void ToneEngine::SetModAmount(double x) {
    ForEachVoice([&](Voice& v) { v.SetModAmount(x); });
}
void ToneEngine::SetAftertouchSens(double x) {
    ForEachVoice([&](Voice& v) { v.SetAftertouchSens(x); });
}
void ToneEngine::SetAftertouchMode(AftertouchMode m) {
    m = Checked(m, AftertouchMode::Vcf, AftertouchMode::Vco);
    ForEachVoice([&](Voice& v) { v.SetAftertouchMode(m); });
}
void ToneEngine::SetDynamicsSens(double x) {
    ForEachEnvelope(0xFu, [&](Envelope& e) { e.SetDynamicsSens(x); });
}
void ToneEngine::SetDynamicsTime(double normalized) {
    ForEachEnvelope(0xFu, [&](Envelope& e) { e.SetDynamicsTime(normalized); });
}
void ToneEngine::SetKeyFollow(double x) {
    ForEachVoice([&](Voice& v) { v.SetKeyFollow(x); });
}
void ToneEngine::SetKeyFollowTarget(KeyFollowTarget t) {
    t = Checked(t, KeyFollowTarget::Vco2, KeyFollowTarget::Off);
    ForEachVoice([&](Voice& v) { v.SetKeyFollowTarget(t); });
}
void ToneEngine::SetVco1ModMode(VcoModMode m) {
    m = Checked(m, VcoModMode::Inv, VcoModMode::Nrm);
    ForEachVoice([&](Voice& v) { v.SetVco1ModMode(m); });
}
void ToneEngine::SetVco2ModMode(VcoModMode m) {
    m = Checked(m, VcoModMode::Inv, VcoModMode::Nrm);
    ForEachVoice([&](Voice& v) { v.SetVco2ModMode(m); });
}
void ToneEngine::SetVco1Range(int n) {
    ForEachVoice([&](Voice& v) { v.SetVco1Range(n); });
}
void ToneEngine::SetVco1RangeKnob(bool on) {
    ForEachVoice([&](Voice& v) { v.SetVco1RangeKnob(on); });
}
void ToneEngine::SetVco1RangeSemi(int n) {
    ForEachVoice([&](Voice& v) { v.SetVco1RangeSemi(n); });
}
void ToneEngine::SetVco2Range(int n) {
    ForEachVoice([&](Voice& v) { v.SetVco2Range(n); });
}
void ToneEngine::SetVco2RangeKnob(bool on) {
    ForEachVoice([&](Voice& v) { v.SetVco2RangeKnob(on); });
}
void ToneEngine::SetVco2RangeSemi(int n) {
    ForEachVoice([&](Voice& v) { v.SetVco2RangeSemi(n); });
}
void ToneEngine::SetVco2Fine(double cents) {
    ForEachVoice([&](Voice& v) { v.SetVco2Fine(cents); });
}
void ToneEngine::SetVco1Wave(VcoWave w) {
    w = Checked(w, VcoWave::Noise, VcoWave::Sawtooth);
    ForEachVoice([&](Voice& v) { v.SetVco1Wave(w); });
}
void ToneEngine::SetVco2Wave(VcoWave w) {
    w = Checked(w, VcoWave::Noise, VcoWave::Sawtooth);
    ForEachVoice([&](Voice& v) { v.SetVco2Wave(w); });
    mUsesNoise.store(w == VcoWave::Noise, std::memory_order_relaxed);
}
void ToneEngine::SetVcoMix(double x) {
    ForEachVoice([&](Voice& v) { v.SetVcoMix(x); });
}
void ToneEngine::SetVcoModLfoAmount(double s) {
    ForEachVoice([&](Voice& v) { v.SetVcoModLfoAmount(s); });
}
void ToneEngine::SetVcoModEnv1Amount(double s) {
    ForEachVoice([&](Voice& v) { v.SetVcoModEnv1Amount(s); });
}
void ToneEngine::SetPulseWidth(double x) {
    const double width = PulseWidthFromKnob(x);
    ForEachVoice([&](Voice& v) { v.SetPulseWidth(width); });
}
void ToneEngine::SetPwmAmount(double x) {
    ForEachVoice([&](Voice& v) { v.SetPwmAmount(x); });
}
void ToneEngine::SetPwmSource(PwmSource s) {
    s = Checked(s, PwmSource::Kbd, PwmSource::Lfo1);
    ForEachVoice([&](Voice& v) { v.SetPwmSource(s); });
}
void ToneEngine::SetPwmPolarity(Polarity p) {
    p = Checked(p, Polarity::Inv, Polarity::Nrm);
    ForEachVoice([&](Voice& v) { v.SetPwmPolarity(p); });
}
void ToneEngine::SetCrossModManual(double x) {
    ForEachVoice([&](Voice& v) { v.SetCrossModManual(x); });
}
void ToneEngine::SetCrossModEnv1Amount(double x) {
    ForEachVoice([&](Voice& v) { v.SetCrossModEnv1Amount(x); });
}
void ToneEngine::SetCrossModPolarity(Polarity p) {
    p = Checked(p, Polarity::Inv, Polarity::Nrm);
    ForEachVoice([&](Voice& v) { v.SetCrossModPolarity(p); });
}
void ToneEngine::SetVcoSync(VcoSync s) {
    s = Checked(s, VcoSync::TwoToOne, VcoSync::Off);
    ForEachVoice([&](Voice& v) { v.SetVcoSync(s); });
}
void ToneEngine::SetHpfCutoff(double hz) {
    ForEachVoice([&](Voice& v) { v.SetHpfCutoff(hz); });
}
void ToneEngine::SetVcfCutoff(double hz) {
    ForEachVoice([&](Voice& v) { v.SetVcfCutoff(hz); });
}
void ToneEngine::SetVcfResonance(double x) {
    ForEachVoice([&](Voice& v) { v.SetVcfResonance(x); });
}
void ToneEngine::SetVcfEnvAmount(double percent) {
    ForEachVoice([&](Voice& v) { v.SetVcfEnvAmount(percent); });
}
void ToneEngine::SetVcfEnvPolarity(Polarity p) {
    p = Checked(p, Polarity::Inv, Polarity::Nrm);
    ForEachVoice([&](Voice& v) { v.SetVcfEnvPolarity(p); });
}
void ToneEngine::SetVcfEnvSelect(int select) {
    const VcfEnvSelect s = select != 0 ? VcfEnvSelect::Env2 : VcfEnvSelect::Env1;
    ForEachVoice([&](Voice& v) { v.SetVcfEnvSelect(s); });
}
void ToneEngine::SetVcfLfoAmount(double octaves) {
    ForEachVoice([&](Voice& v) { v.SetVcfLfoAmount(octaves); });
}
void ToneEngine::SetVcfKeyFollow(double x) {
    ForEachVoice([&](Voice& v) { v.SetVcfKeyFollow(x); });
}
void ToneEngine::SetVcaLevel(double x) {
    ForEachVoice([&](Voice& v) { v.SetVcaLevel(x); });
}
void ToneEngine::SetVcaLfoAmount(double x) {
    ForEachVoice([&](Voice& v) { v.SetVcaLfoAmount(x); });
}
void ToneEngine::SetLfoDelay(double ms) {
    ForEachVoice([&](Voice& v) { v.SetLfoDelay(ms); });
}
void ToneEngine::SetSplitPoint(int key) {
    mSplitPoint.store(std::clamp(key, 21, 108), std::memory_order_relaxed);
}
void ToneEngine::SetKeyMode(int mode) {
    mKeyMode.store(mode >= 1 && mode <= 3 ? mode : 0, std::memory_order_relaxed);
}

} // namespace hlv
