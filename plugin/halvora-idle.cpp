// Halvora: the idle tick (UI thread, every 20 ms, editor open or not). It empties the hand-off
// rings in a fixed order and sends the meters, the oscilloscope frame, the performance values
// and the parameter values that changed to the page while it can be seen, on every second tick
// (DisplayFeed, ParamBacklog); what a hidden page was not sent goes when it can be seen again.
#include "plugin/halvora.h"

#include "core/logger.h"
#include "core/meter-peaks.h"
#include "editor/web-protocol.h"

#include <array>

namespace hlv {

void Halvora::OnIdleTick() {
    // A host resizes its window without telling the view: the window's size is polled.
    PollHostWindow();
    // 1. Full resend after a state restore or a change of every value at once.
    if (mFullResendPending.exchange(false)) {
        mSuppressSysExEcho = true;
        for (int i = 0; i < kNumParams; ++i) SendParamValueToUi(i, GetParam(i)->GetNormalized());
        mSuppressSysExEcho = false;
    }
    // A restore replaced the page's bank state too; an open page that kept its old one would
    // send it back with its next change and overwrite the restored one.
    if (mBankRestorePending.exchange(false) && EditorIsOpen()) PushRestoredBankState();
    // 2. MKS-80 port restore: names from a restored state or, in the standalone build, the
    // saved ones.
    mLink->RestorePorts();
    // 3-4. Frames from the unit: the own input port, else the host's or shell's SysEx.
    mLink->DrainDirectMidiInput();
    mLink->HostSysExFallback(mHostSysExQueue);
    // Frames to the unit that found no way out since the last tick are reported.
    mLink->ReportHostLosses();

    // 5. Parameter replays: the MKS-80's parameter messages, then CC 31 bend-range changes.
    mSuppressSysExEcho = true;
    ReplayParamChanges(mLink->ParamChangeQueue());
    ReplayParamChanges(mBendRangeQueue);
    mSuppressSysExEcho = false;

    // 6. CC-map echo: the audio thread already applied these; the page hears each parameter
    // once per tick, with the last value, in ascending index order.
    std::array<double, kNumSoundParams> echo{};
    std::array<bool, kNumSoundParams> echoed{};
    bool anyEcho = false;
    kit::ParamChange change;
    while (mCcUiQueue.Pop(change)) {
        if (change.index < 0 || change.index >= kNumSoundParams) continue;
        echo[static_cast<std::size_t>(change.index)] = change.value;
        echoed[static_cast<std::size_t>(change.index)] = true;
        anyEcho = true;
    }
    if (anyEcho) {
        mSuppressSysExEcho = true;
        for (int i = 0; i < kNumSoundParams; ++i) {
            if (echoed[static_cast<std::size_t>(i)]) SendParamValueToUi(i, echo[static_cast<std::size_t>(i)]);
        }
        mSuppressSysExEcho = false;
    }
    // 7. Learn events: the controllers moved for the learn target.
    ApplyLearnEvents();
    // 8. Patch steps (the instrument's; they wait while a preset action's dialog is open).
    StepPatchesFromRing();

    // 9. Handshake replies to the frames read in this tick.
    mLink->SendHandshakeReplies();

    // 10-13. The two dump machines: the tick's handshake events, a completed dump, and both
    // time-outs.
    mDumps->OnIdleTick(ClockMs());

    // 14-16. The meters (their peaks decay by tick, seen or not), the oscilloscope frame and the
    // performance values: display only, so they go on the ticks that make a page frame, and not
    // while the page cannot be seen.
    SendDisplayValues();

    // 17. Editor size polling and window-state saving (where the plug-in sizes its editor).
    if (mHostSizing) {
        mHostSizing->PollEditorSize();
        mHostSizing->SaveWindowState(false);
    }
    if (mAaxSizing) {
        mAaxSizing->PollEditorSize();
        mAaxSizing->SaveWindowState(false);
    }

    // 18. The desktop's openers (manuals, web pages, the library folder) that have ended are
    // reaped; one that found no program for its target is reported.
    if (mDesktopOpeners.Running() > 0) mDesktopOpeners.Poll();
}

void Halvora::SendDisplayValues() {
    // Meters: the peak shown, then let it decay (never a reset, so no block's peak is lost).
    const double left = MeterDb(mMeterPeaks[0].Decay(kMeterDecayPerTick));
    const double right = MeterDb(mMeterPeaks[1].Decay(kMeterDecayPerTick));
    // Frames count from the editor's opening (the feed starts afresh with each page).
    if (!EditorIsOpen()) return;
    const bool frame = mDisplayFeed.Tick({
        left,
        right,
        (mPitchBend.load(std::memory_order_relaxed) + 1.0) * 0.5,
        mModWheel.load(std::memory_order_relaxed),
        mPerfVolumeCc.load(std::memory_order_relaxed),
        mHostTempo.load(std::memory_order_relaxed) / 1000.0,
    });
    if (!frame) return;
    // The parameter values that changed since they last went (when due) and the display values in
    // one script: the page draws them in one frame. While values keep moving, the display values
    // wait for the frames that carry them, so the page draws once for both (unless the scope
    // draws every frame anyway).
    const bool paramsDue = mPageParams.DueAtFrame();
    const bool scope = mScopeActive.load(std::memory_order_relaxed);
    if (!paramsDue && !mPageParams.Empty() && !scope) {
        mDisplayFeed.Hold();
        return;
    }
    std::string script = paramsDue ? TakePageParamsScript() : std::string();
    if (const std::string display = mDisplayFeed.TakeScript(); !display.empty())
        script += (script.empty() ? "" : ";") + display;
    if (!script.empty()) EvaluateScript(script);
    if (scope) SendScopeFrame();
}

void Halvora::SetPageVisible(bool visible) {
    HLV_LOG("OnMessage[PageVisibility]: %s", visible ? "visible" : "hidden");
    if (!mDisplayFeed.SetVisible(visible)) return;
    // Shown again: the parameter and display values it missed at once, in one script; the scope's
    // frames resume with the next frame.
    std::string script = TakePageParamsScript();
    if (const std::string display = mDisplayFeed.TakeScript(); !display.empty())
        script += (script.empty() ? "" : ";") + display;
    if (!script.empty()) EvaluateScript(script);
}

void Halvora::SendParamValueToUi(int index, double normalized) {
    // Automation plays a value every block or every host tick, more often than the page can draw
    // them, and a hidden page draws none: noted, to go with the value it has then.
    (void)normalized;
    if (EditorIsOpen()) mPageParams.NoteValue(index);
}

std::string Halvora::TakePageParamsScript() {
    return mPageParams.TakeScript([this](int i) { return GetParam(i)->GetNormalized(); },
                                  [this](int i) { return GetParam(i)->Value(); });
}

void Halvora::FlushPageParams() {
    if (!EditorIsOpen() || PageHidden() || mPageParams.Empty()) return;
    const std::string script = TakePageParamsScript();
    EvaluateScript(script);
}

void Halvora::PushRestoredBankState() {
    FlushPageParams();
    const std::string bank = BankStateJson();
    HLV_LOG("BankStateRestore pushed after a state restore: %zu bytes", bank.size());
    // An empty text resets the page's bank. Bank states the page posts before it has run this
    // script come from its old state and are dropped until the script's completion.
    const std::string script = BuildSamfdScript(kUiBankStateRestore, static_cast<int>(bank.size()), bank.data());
    WebView()->EvaluateScriptWithResult(script, mBankRestoreGate.Close());
}

template <typename Ring>
void Halvora::ReplayParamChanges(Ring& ring) {
    kit::ParamChange change;
    while (ring.Pop(change)) {
        if (change.index < 0 || change.index >= kNumParams) continue;
        SetParamFromUi(change.index, change.value);
        SendParamValueToUi(change.index, change.value);
    }
}

} // namespace hlv
