// StudioChorus: companded two-line chorus; see studio-chorus.h.
#include "dsp/studio-chorus.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

namespace {
constexpr double kWetDb = -10.0;      // modes "1".."3"
constexpr double kWetDbMode4 = -5.5;  // mode "4"
constexpr double kCompand = 1.6;      // envelope weight of the compander
constexpr double kCompandTrim = 1.18; // level into the line, undone after it
constexpr double kMidGain = 0.8;
constexpr double kSideGain = 1.8;
constexpr double kHighPassHz = 80.0;  // DC and rumble out of the lines
constexpr double kLowPassHz = 9000.0; // around the lines
constexpr double kAttackS = 0.003;    // compander envelope
constexpr double kReleaseS = 0.09;
} // namespace

void StudioChorus::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    mGeneration.Sync();
    mGlide.SetLength(GlideSamples(mRate));
    Recompute(false);
    Reset();
}

void StudioChorus::Reset() {
    // From silence the settings need no glide.
    mStarted = false;
    mGlide.Jump(mGlide.Targets());
    for (Channel& ch : mChannels) {
        ch.data.Clear();
        ch.write = 0;
        ch.prevIn = ch.hp = ch.lp = ch.outLp = ch.envelope = 0.0;
    }
    mLfoPhase = 0.0;
}

void StudioChorus::SetParam(int index, double value) {
    const double v = mod::Clamp01(value);
    switch (index) {
    case 0:
        mMode.Set(std::clamp(mod::RoundHalfAway(3.0 * v), 0, 3));
        break;
    case 1:
        mWidth.Set(2.0 * v);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

void StudioChorus::Recompute(bool glide) {
    mHpCoeff = mod::HighPassCoeff(kHighPassHz, mRate);
    mLpCoeff = mod::LowPassCoeff(kLowPassHz, mRate);
    mAttackCoeff = std::exp(-1.0 / (kAttackS * mRate));
    mReleaseCoeff = std::exp(-1.0 / (kReleaseS * mRate));

    const int mode = mMode.Get();
    const StudioChorusMode& row = kStudioChorusModes[static_cast<std::size_t>(std::min(mode, 2))];
    // The base delay is capped as well, so rates far above 192 kHz still read inside the line.
    const double baseDelay = std::min(mRate * row.baseDelayS, kMaxDelay);
    mLfoIncrement = mod::kTwoPi * row.lfoHz / mRate;
    const GlideSet<kGlided>::Values targets{
        baseDelay, std::min(std::max(kLineSize - baseDelay - 4.0, 0.0), mRate * row.depthS),
        std::pow(10.0, (mode == 3 ? kWetDbMode4 : kWetDb) / 20.0), mWidth.Get()};
    mGlide.Set(targets, glide);
}

double StudioChorus::RunChannel(Channel& ch, double x, double delay) const {
    ch.hp = mHpCoeff * (ch.hp + x - ch.prevIn);
    ch.prevIn = x;
    ch.lp += (ch.hp - ch.lp) * mLpCoeff;
    const double level = std::fabs(ch.lp);
    const double c = level > ch.envelope ? mAttackCoeff : mReleaseCoeff;
    ch.envelope = (1.0 - c) * level + c * ch.envelope;
    const double gain = std::sqrt(1.0 + kCompand * ch.envelope);

    ch.data[static_cast<std::size_t>(ch.write)] = ch.lp / gain * kCompandTrim;
    const double d = mod::ClampD(delay, 1.0, kMaxDelay);
    const double read = mod::ReadLinear<kLineSize>(ch.data.data(), ch.write, d);
    ch.write = (ch.write + 1) & (kLineSize - 1);
    ch.outLp += (read - ch.outLp) * mLpCoeff;
    return ch.outLp * gain / kCompandTrim;
}

void StudioChorus::Process(double& left, double& right) {
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) Recompute(mStarted);
    mStarted = true;
    mGlide.Step();
    // Triangle with the corners of a sine-derived shape: asin(sin p) * 2 / pi.
    const double tri = std::asin(std::sin(mLfoPhase)) * (2.0 / mod::kPi);
    mod::AdvancePhase(mLfoPhase, mLfoIncrement);
    const double modulation = tri * mGlide[kDepth];

    const double a = RunChannel(mChannels[0], left, mGlide[kBaseDelay] + modulation);
    const double b = RunChannel(mChannels[1], right, mGlide[kBaseDelay] - modulation);
    const double mid = (a + b) * 0.5 * kMidGain;
    const double side = (a - b) * 0.5 * mGlide[kWidthNow] * kSideGain;
    const double wetGain = mGlide[kWetGain];
    left = (mid + side) * wetGain + left;
    right = (mid - side) * wetGain + right;
}

} // namespace hlv::dsp
