// Halvora: the block render. Notes reach the engines sample by sample; both engines run at the
// oversampled rate, are mixed (or split left/right), decimated by polyphase half-band stages
// and pass through the output stage; the block's peaks go to the meters.
#include "plugin/halvora.h"

#include "engine/denormals.h"

#include <cmath>

namespace hlv {

namespace {
// The transition mute that covers an oversampling change while voices sound: 5 ms fade-out,
// 10 ms of silence in which the engines are re-prepared, 5 ms fade-in.
constexpr double kOversamplingDipSeconds = 0.020;
} // namespace

void Halvora::Decimators::Reset() {
    left2x.Reset();
    left4x.Reset();
    right2x.Reset();
    right4x.Reset();
}

// Block start: finds the arpeggiator that runs this block and lets it write its events.
int Halvora::RunArpeggiator(int frames) {
    dsp::Arpeggiator* arp = mFxChain->FindActiveArpeggiator();
    if (arp != mLastArp) {
        FlushKeyReleases();
        if (arp != nullptr) {
            // A newly active arpeggiator takes over the keyboard from silence.
            mUpperTone->AllNotesOff();
            mLowerTone->AllNotesOff();
            arp->Reset();
            if (mScopeActiveInBlock) mScopeCapture->GateAllOff(mScopeBlockStart);
        }
        mLastArp = arp;
        mLastArpGeneration = arp != nullptr ? arp->Generation() : 0;
    } else if (arp != nullptr && arp->Generation() != mLastArpGeneration) {
        FlushKeyReleases(); // reset or re-prepared: the notes it started are forgotten
        mLastArpGeneration = arp->Generation();
    }
    if (arp == nullptr) return 0;
    const kit::TimeInfo& time = GetTimeInfo();
    return arp->ProcessBlock(frames, mArpEvents.data(), dsp::kArpEventCapacity, time.ppqPos,
                             time.transportIsRunning);
}

// The engine whose newest voice the scope follows this block, or null.
const ToneEngine* Halvora::ScopeEngine() {
    if (!mScopeActiveInBlock) return nullptr;
    mUpperTone->UpdateNewestVoice();
    mLowerTone->UpdateNewestVoice();
    const ToneEngine* first = mScopeFollowsLower ? mLowerTone.get() : mUpperTone.get();
    const ToneEngine* second = mScopeFollowsLower ? mUpperTone.get() : mLowerTone.get();
    if (first->NewestVoice() >= 0) return first;
    if (second->NewestVoice() >= 0) return second;
    return nullptr;
}

void Halvora::MarkScopeCycle(const ToneEngine& engine, int subSample) {
    const int v = engine.NewestVoice();
    if (v < 0) return;
    const Voice& voice = engine.VoiceAt(v);
    if (!voice.IsActive()) return;
    const Vco* osc = ScopeTriggerOscillator(voice);
    if (osc != nullptr && osc->Wrapped()) mScopeCapture->MarkCycle(subSample, mOversampling, WrapFraction(*osc));
}

void Halvora::BeginOversamplingChange() {
    const int requested = mOversamplingRequested.load(std::memory_order_relaxed);
    if (requested == mOversampling) {
        mOversamplingChangePending = false; // asked back before it was made: nothing to change
        return;
    }
    if (mOversamplingChangePending) return;
    // The effect variant's engines never render, so nothing of theirs can be heard.
    const bool sounding = IsInstrument() && (mUpperTone->ActiveVoices() > 0 || mLowerTone->ActiveVoices() > 0);
    if (sounding) {
        RequestOutputDip(kOversamplingDipSeconds);
        mOversamplingChangePending = mOutputDip.Remaining() > 0;
        if (mOversamplingChangePending) return;
    }
    ApplyOversampling(requested);
}

bool Halvora::SwitchOversamplingInSilence() {
    if (!mOutputDip.SilentNext()) return false;
    ApplyOversampling(mOversamplingRequested.load(std::memory_order_relaxed));
    return true;
}

void Halvora::ApplyOversampling(int factor) {
    mOversampling = factor;
    mOversamplingChangePending = false;
    PrepareEngineRate();
}

void Halvora::BeginRenderBlock() {
    BeginOversamplingChange();

    mFxChain->BeginBlock(&mOutputDip);
    const double tempo = GetTimeInfo().tempo;
    mHostTempo.store(tempo, std::memory_order_relaxed);
    mFxChain->SetTempo(tempo);
    mUpperTone->SetTempo(tempo);
    mLowerTone->SetTempo(tempo);

    mScopeActiveInBlock = mScopeActive.load(std::memory_order_relaxed);
    mScopeBlockStart = mScopeCapture->SampleCount();
    mOutputGainSmoother.target = mOutputGainTarget.load(std::memory_order_relaxed);
}

void Halvora::EndRenderBlock(int frames, float peakLeft, float peakRight) {
    mMidiEvents.Flush(frames);
    if (mScopeActiveInBlock) mScopeCapture->Publish();
    mMeterPeaks[0].Raise(peakLeft);
    mMeterPeaks[1].Raise(peakRight);
}

void Halvora::RenderBlock(double** inputs, double** outputs, int frames) {
    const ScopedFlushDenormals flushDenormals;
    if (frames < 0) frames = 0;
    if (!IsInstrument()) {
        RenderEffectBlock(inputs, outputs, frames);
        return;
    }
    // The instrument has no audio input.
    BeginRenderBlock();

    mArpEventCount = RunArpeggiator(frames);
    mArpReadPos = 0;

    // The dispatch's targets, taken once per block; the smoothers glide there in 10 ms.
    mBalanceSmoother.target = mBalance.load(std::memory_order_relaxed);
    double upperGain = 1.0;
    double lowerGain = 1.0;
    BalanceGains(mBalanceSmoother.current, upperGain, lowerGain);

    const bool noise = mUpperTone->UsesNoise() || mLowerTone->UsesNoise();
    const ToneEngine* scopeEngine = ScopeEngine();
    const bool separate = mStereoMode.load(std::memory_order_relaxed) == 1;
    int factor = mOversampling;

    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    double* outLeft = outputs[0];
    double* outRight = outputs[1];
    for (int i = 0; i < frames; ++i) {
        // While an oversampling change waits, the voices fade with the transition mute before
        // the effect chain too, so no chain carries the cut into its tail.
        double voicesGain = 1.0;
        if (mOversamplingChangePending) {
            if (SwitchOversamplingInSilence()) {
                factor = mOversampling;
            } else {
                voicesGain = mOutputDip.LastGain();
            }
        }
        RouteQueuedNotes(i);
        RouteArpEvents(i);

        const double balance = mBalanceSmoother.current;
        if (mBalanceSmoother.Step() != balance) BalanceGains(mBalanceSmoother.current, upperGain, lowerGain);

        // The noise source waits with the engines until the first note after a reset.
        const bool tickNoise = noise && !(mUpperTone->AtRest() && mLowerTone->AtRest());
        double subLeft[4] = {};
        double subRight[4] = {};
        for (int s = 0; s < factor; ++s) {
            const double n = tickNoise ? mNoiseSource.Tick() : 0.0;
            const double u = mUpperTone->RenderSample(n);
            const double l = mLowerTone->RenderSample(n);
            if (scopeEngine != nullptr) MarkScopeCycle(*scopeEngine, s);
            if (separate) {
                subLeft[s] = u;
                subRight[s] = l;
            } else {
                subLeft[s] = subRight[s] = l * lowerGain + u * upperGain;
            }
        }

        double left = subLeft[0];
        double right = subRight[0];
        if (factor == 2) {
            left = mDecimators.left2x.Process(subLeft[0], subLeft[1]);
            right = mDecimators.right2x.Process(subRight[0], subRight[1]);
        } else if (factor == 4) {
            const double l01 = mDecimators.left4x.Process(subLeft[0], subLeft[1]);
            const double l23 = mDecimators.left4x.Process(subLeft[2], subLeft[3]);
            const double r01 = mDecimators.right4x.Process(subRight[0], subRight[1]);
            const double r23 = mDecimators.right4x.Process(subRight[2], subRight[3]);
            left = mDecimators.left2x.Process(l01, l23);
            right = mDecimators.right2x.Process(r01, r23);
        }

        ProcessOutputSample(voicesGain * left, voicesGain * right, outLeft[i], outRight[i]);
        peakLeft = std::fmax(peakLeft, std::fabs(static_cast<float>(outLeft[i])));
        peakRight = std::fmax(peakRight, std::fabs(static_cast<float>(outRight[i])));
    }
    EndRenderBlock(frames, peakLeft, peakRight);
}

// The effect variant: the stereo input through the output stage. Notes still reach the
// engines' key assigners, but no engine or arpeggiator runs, so notes add nothing.
void Halvora::RenderEffectBlock(double** inputs, double** outputs, int frames) {
    BeginRenderBlock();
    const int connected = inputs != nullptr ? InputChannelCount() : 0;
    const double* inLeft = connected > 0 ? inputs[0] : nullptr;
    const double* inRight = connected > 1 && inputs[1] != nullptr ? inputs[1] : inLeft; // mono feeds both
    double* outLeft = outputs[0];
    double* outRight = outputs[1];
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    for (int i = 0; i < frames; ++i) {
        RouteQueuedNotes(i);
        // Read before writing: a host may hand the same buffers in and out.
        const double left = inLeft != nullptr ? inLeft[i] : 0.0;
        const double right = inRight != nullptr ? inRight[i] : 0.0;
        ProcessOutputSample(left, right, outLeft[i], outRight[i]);
        peakLeft = std::fmax(peakLeft, std::fabs(static_cast<float>(outLeft[i])));
        peakRight = std::fmax(peakRight, std::fabs(static_cast<float>(outRight[i])));
    }
    EndRenderBlock(frames, peakLeft, peakRight);
}

} // namespace hlv
