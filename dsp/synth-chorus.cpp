// SynthChorus: clock-swept two-line ensemble; see synth-chorus.h.
#include "dsp/synth-chorus.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

void SynthChorus::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    mGeneration.Sync();
    Recompute();
    Reset();
}

void SynthChorus::Reset() {
    for (Line& line : mLines) {
        line.data.Clear();
        line.write = 0;
        line.inLp = 0.0;
        line.outLp = 0.0;
    }
    mLfoPhase = 0.0;
}

void SynthChorus::SetParam(int index, double value) {
    const double v = mod::Clamp01(value);
    switch (index) {
    case 0:
        mModel.Set(mod::RoundHalfAway(v) > 0 ? 1 : 0);
        break;
    case 1:
        mMode.Set(std::clamp(mod::RoundHalfAway(2.0 * v), 0, 2));
        break;
    case 2:
        mWidth.Set(2.0 * v);
        break;
    case 3:
        mAmount.Set(v);
        break;
    default:
        return;
    }
    mGeneration.Bump();
}

void SynthChorus::Recompute() {
    mRow = kSynthChorusModels[static_cast<std::size_t>(mModel.Get() * 3 + mMode.Get())];
    mBaseDelay = mRate * mRow.baseDelayS;
    mInputCoeff = mod::LowPassCoeff(mRow.inputLpHz, mRate);
    mOutputCoeff = mod::LowPassCoeff(mRow.outputLpHz, mRate);
    mLfoIncrement = mod::kTwoPi * mRow.lfoHz / mRate;
    mWidthNow = mWidth.Get();
    mAmountNow = mAmount.Get();
    mNorm = 1.0 / (std::max(1.0, mRow.widthScale * mWidthNow) * mRow.drive * mRow.wetGain + mRow.dryGain);
}

double SynthChorus::RunLine(Line& line, double in, double clock) {
    line.inLp += (in - line.inLp) * mInputCoeff;
    line.data[static_cast<std::size_t>(line.write)] = line.inLp;
    const double c = mod::ClampD(clock, kMinClock, kMaxClock);
    const double delay = mod::ClampD(mBaseDelay / c, 1.0, kMaxDelay);
    const double read = mod::ReadLinear<kLineSize>(line.data.data(), line.write, delay);
    line.write = (line.write + 1) & (kLineSize - 1);
    line.outLp += (read - line.outLp) * mOutputCoeff;
    return line.outLp;
}

void SynthChorus::Process(double& left, double& right) {
    if (mGeneration.Take()) Recompute();
    const double tri = mod::Triangle(mLfoPhase);
    mod::AdvancePhase(mLfoPhase, mLfoIncrement);

    const double mono = (left + right) * 0.5;
    const double in = mono * mRow.drive;
    const double a = RunLine(mLines[0], in, 1.0 + mRow.depth * tri);
    const double b = RunLine(mLines[1], in, 1.0 - mRow.depth * tri);

    const double side = (a - b) * 0.5 * mWidthNow * mRow.widthScale;
    const double mid = (a + b) * 0.5;
    const double direct = mono * mRow.dryGain;
    const double wetScale = mNorm * mAmountNow;
    const double dryScale = 1.0 - mAmountNow;
    left = ((mid + side) * mRow.wetGain + direct) * wetScale + dryScale * left;
    right = ((mid - side) * mRow.wetGain + direct) * wetScale + dryScale * right;
}

} // namespace hlv::dsp
