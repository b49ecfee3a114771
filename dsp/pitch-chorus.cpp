// PitchChorus: two-grain pitch shifters with modulation and feedback; see pitch-chorus.h.
#include "dsp/pitch-chorus.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr double kMaxCents = 50.0;
constexpr double kMaxDelayMs = 500.0;
constexpr double kMaxModDepthS = 0.002; // seconds
constexpr double kMaxFeedback = 0.7;
constexpr double kFeedbackLpHz = 6000.0;
constexpr double kMinRateHz = 0.05; // Mod Rate = 0.05 * 120^v
constexpr double kRateSpan = 120.0;
constexpr double kMinReadDelay = 2.0; // samples, keeps the four-point read behind the write
} // namespace

void PitchChorus::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    const auto needed =
        static_cast<std::size_t>(static_cast<int>(kMaxModDepthS * mRate) +
                                 static_cast<int>(kMaxDelayMs * 0.001 * mRate) + kLinePadding);
    for (PitchChorusVoice* v : {&mVoiceA, &mVoiceB})
        v->line.Grow(needed); // grows only, never shrinks
    // The base delays are capped by the line length, so they are worked out after sizing.
    mGeneration.Sync();
    mGlide.SetLength(GlideSamples(mRate));
    Recompute(false);
    Reset();
}

void PitchChorus::Reset() {
    // From silence the settings need no glide.
    mStarted = false;
    mGlide.Jump(mGlide.Targets());
    for (PitchChorusVoice* v : {&mVoiceA, &mVoiceB}) {
        v->headBase1 = v->headBase2 = v->baseDelay;
        v->line.Clear();
        v->write = 0;
        v->grainPhase1 = 0.0;
        v->grainPhase2 = 0.5;
        v->grainDelay1 = v->grainDelay2 = kGrainRestart;
        v->lfoPhase = 0.0;
        v->lastOut = 0.0;
        v->fbLp = 0.0;
    }
    mVoiceB.lfoPhase = mod::kPi;
}

void PitchChorus::SetParam(int index, double value) {
    const double v = mod::Clamp01(value);
    switch (index) {
    case 0:
        mPitchCentsA.Set((v - 0.5) * 2.0 * kMaxCents);
        break;
    case 1:
        mPitchCentsB.Set((v - 0.5) * 2.0 * kMaxCents);
        break;
    case 2:
        mDelayMsA.Set(kMaxDelayMs * v);
        break;
    case 3:
        mDelayMsB.Set(kMaxDelayMs * v);
        break;
    case 4:
        mModDepth.Set(v);
        break;
    case 5:
        mModRateHz.Set(kMinRateHz * std::pow(kRateSpan, v));
        break;
    case 6:
        mFeedback.Set(kMaxFeedback * v);
        break;
    case 7:
        mMix.Set(v);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

double PitchChorus::BaseDelayFor(const PitchChorusVoice& voice, double delayMs) const {
    const double room = std::max(static_cast<double>(voice.line.size()) - kDelayHeadroom, 0.0);
    return std::min(room, delayMs * 0.001 * mRate);
}

void PitchChorus::Recompute(bool glide) {
    mLfoIncrement = mod::kTwoPi * mModRateHz.Get() / mRate;
    mFbLpCoeff = mod::LowPassCoeff(kFeedbackLpHz, mRate);
    const double mix = mMix.Get();
    const GlideSet<kGlided>::Values targets{mModDepth.Get() * kMaxModDepthS * mRate, mFeedback.Get(),
                                            std::sin(mix * mod::kPi * 0.5), std::cos(mix * mod::kPi * 0.5)};
    mVoiceA.ratio = std::exp2(mPitchCentsA.Get() / 1200.0);
    mVoiceB.ratio = std::exp2(mPitchCentsB.Get() / 1200.0);
    mVoiceA.baseDelay = BaseDelayFor(mVoiceA, mDelayMsA.Get());
    mVoiceB.baseDelay = BaseDelayFor(mVoiceB, mDelayMsB.Get());
    mGlide.Set(targets, glide);
    if (glide) return;
    for (PitchChorusVoice* v : {&mVoiceA, &mVoiceB})
        v->headBase1 = v->headBase2 = v->baseDelay;
}

double PitchChorus::RunVoice(PitchChorusVoice& v, double x, double mod) const {
    const int size = static_cast<int>(v.line.size());
    v.fbLp += (v.lastOut - v.fbLp) * mFbLpCoeff;
    v.line[static_cast<std::size_t>(v.write)] = v.fbLp * mGlide[kFeedbackNow] + x;

    constexpr double kStep = 1.0 / kGrainSize;
    const double glide = v.ratio - 1.0;
    v.grainPhase1 += kStep;
    v.grainDelay1 -= glide;
    if (v.grainPhase1 >= 1.0) {
        v.grainPhase1 -= 1.0;
        v.grainDelay1 = kGrainRestart;
        v.headBase1 = v.baseDelay;
    }
    v.grainPhase2 += kStep;
    v.grainDelay2 -= glide;
    if (v.grainPhase2 >= 1.0) {
        v.grainPhase2 -= 1.0;
        v.grainDelay2 = kGrainRestart;
        v.headBase2 = v.baseDelay;
    }

    // Clamped so extreme rates can never read ahead of the write or past the line's end.
    const double maxDelay = size - 3.0;
    const double d1 = mod::ClampD(v.grainDelay1 + mod + v.headBase1, kMinReadDelay, maxDelay);
    const double d2 = mod::ClampD(v.grainDelay2 + mod + v.headBase2, kMinReadDelay, maxDelay);
    const double r1 = mod::ReadCubic(v.line.data(), size, v.write, d1);
    const double r2 = mod::ReadCubic(v.line.data(), size, v.write, d2);
    const double y = r1 * std::sin(v.grainPhase1 * mod::kPi) + r2 * std::sin(v.grainPhase2 * mod::kPi);
    v.lastOut = y;
    v.write = v.write + 1 >= size ? 0 : v.write + 1;
    return y;
}

void PitchChorus::Process(double& left, double& right) {
    if (mVoiceA.line.empty()) return; // not prepared yet: pass the sample through
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) Recompute(mStarted);
    mStarted = true;
    mGlide.Step();
    const double mono = (left + right) * 0.5;
    const double modA = std::sin(mVoiceA.lfoPhase) * mGlide[kModDepthSamples];
    const double modB = std::sin(mVoiceB.lfoPhase) * mGlide[kModDepthSamples];
    mod::AdvancePhase(mVoiceA.lfoPhase, mLfoIncrement);
    mod::AdvancePhase(mVoiceB.lfoPhase, mLfoIncrement);
    const double yA = RunVoice(mVoiceA, mono, modA);
    const double yB = RunVoice(mVoiceB, mono, modB);
    left = mGlide[kWetGain] * yA + mGlide[kDryGain] * left;
    right = mGlide[kWetGain] * yB + mGlide[kDryGain] * right;
}

} // namespace hlv::dsp
