// SynthChorus: clock-swept two-line ensemble; see synth-chorus.h.
#include "dsp/synth-chorus.h"

#include <algorithm>
#include <cmath>

namespace hlv::dsp {

// SynthChorus processes a stereo pair in place. SetParam stores clamped settings and bumps a
// generation; on the next sample, Process takes that generation and rebuilds the glide targets
// from one model table row, then steps the glides. It runs two lines fed the driven mono sum,
// whose clocks swing in opposite directions with one triangle LFO. The lines' mid and width-scaled
// side signals are mixed with the direct signal, and the result is blended with the untouched
// input by Amount. Prepare sets the rate and the glide length and jumps to the targets before
// Reset clears the lines.
void SynthChorus::Prepare(double sampleRate) {
    mRate = mod::SanitizeRate(sampleRate);
    mGeneration.Sync();
    mGlide.SetLength(GlideSamples(mRate));
    Recompute(false);
    Reset();
}

void SynthChorus::Reset() {
    // From silence the settings need no glide.
    mStarted = false;
    // Any glide left pending is completed, so playback after a Reset starts at the current
    // targets.
    mGlide.Jump(mGlide.Targets());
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
        // Values from 0.5 upward select model "106" and lower values select "60".
        mModel.Set(mod::RoundHalfAway(v) > 0 ? 1 : 0);
        break;
    case 1:
        // For example, v 0.3 gives 0.6, which rounds to 1 ("II"), and v 0.75 gives 1.5, which
        // rounds to 2 ("I+II").
        mMode.Set(std::clamp(mod::RoundHalfAway(2.0 * v), 0, 2));
        break;
    case 2:
        mWidth.Set(2.0 * v);
        break;
    case 3:
        mAmount.Set(v);
        break;
    default:
        // An unknown index returns before the bump, so it never triggers a recompute.
        return;
    }
    mGeneration.Bump();
}

void SynthChorus::Recompute(bool glide) {
    // The row is model * 3 + mode, so model 1 with mode 2 reads row 5.
    const SynthChorusModel& row =
        kSynthChorusModels[static_cast<std::size_t>(mModel.Get() * 3 + mMode.Get())];
    mLfoIncrement = mod::kTwoPi * row.lfoHz / mRate;
    const double width = mWidth.Get();
    const double amount = mAmount.Get();
    // For row 0 at Width 1, the divisor is 1 * 1.18 * 0.86 + 0.92 = 1.9348, so norm is about
    // 0.517. A Width below 1 / widthScale does not lower the divisor.
    const double norm = 1.0 / (std::max(1.0, row.widthScale * width) * row.drive * row.wetGain + row.dryGain);
    const GlideSet<kGlided>::Values targets{mRate * row.baseDelayS,
                                            row.depth,
                                            row.wetGain,
                                            row.dryGain,
                                            row.drive,
                                            mod::LowPassCoeff(row.inputLpHz, mRate),
                                            mod::LowPassCoeff(row.outputLpHz, mRate),
                                            width * row.widthScale,
                                            norm * amount,
                                            1.0 - amount};
    mGlide.Set(targets, glide);
}

double SynthChorus::RunLine(Line& line, double in, double clock) {
    line.inLp += (in - line.inLp) * mGlide[kInputCoeff];
    line.data[static_cast<std::size_t>(line.write)] = line.inLp;
    const double c = mod::ClampD(clock, kMinClock, kMaxClock);
    const double delay = mod::ClampD(mGlide[kBaseDelay] / c, 1.0, kMaxDelay);
    const double read = mod::ReadLinear<kLineSize>(line.data.data(), line.write, delay);
    // The mask wraps the write index because kLineSize is a power of two.
    line.write = (line.write + 1) & (kLineSize - 1);
    line.outLp += (read - line.outLp) * mGlide[kOutputCoeff];
    return line.outLp;
}

void SynthChorus::Process(double& left, double& right) {
    // Until a sample has run nothing has been heard, so settings may jump.
    if (mGeneration.Take()) Recompute(mStarted);
    mStarted = true;
    mGlide.Step();
    const double tri = mod::Triangle(mLfoPhase);
    mod::AdvancePhase(mLfoPhase, mLfoIncrement);

    const double mono = (left + right) * 0.5;
    const double in = mono * mGlide[kDrive];
    const double depth = mGlide[kDepth];
    const double a = RunLine(mLines[0], in, 1.0 + depth * tri);
    const double b = RunLine(mLines[1], in, 1.0 - depth * tri);

    const double side = (a - b) * 0.5 * mGlide[kSideGain];
    const double mid = (a + b) * 0.5;
    const double direct = mono * mGlide[kDryGain];
    const double wetGain = mGlide[kWetGain];
    const double wetScale = mGlide[kWetScale];
    const double dryScale = mGlide[kDryScale];
    // With Amount 0, wetScale is 0 and dryScale is 1, so both channels pass through unchanged.
    left = ((mid + side) * wetGain + direct) * wetScale + dryScale * left;
    right = ((mid - side) * wetGain + direct) * wetScale + dryScale * right;
}

} // namespace hlv::dsp
