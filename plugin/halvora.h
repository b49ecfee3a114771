// Halvora: the plug-in object. One per instance; it owns the parameters and every piece of
// per-instance state, and is the one place where the layers are put together. Behaviour
// lives in the services and DSP classes it owns; its methods stay thin.
#pragma once

#include "core/meter-peaks.h"
#include "core/thread-rings.h"
#include "core/version.h"
#include "dsp/fx-chain.h"
#include "dsp/note-division.h"
#include "editor/aax-window-sizing.h"
#include "editor/bank-restore-gate.h"
#include "editor/display-feed.h"
#include "editor/host-window-sizing.h"
#include "editor/manual-pdf.h"
#include "editor/param-backlog.h"
#include "editor/ui-prefs.h"
#include "editor/window-state.h"
#include "engine/dc-blocker.h"
#include "engine/half-band-decimator.h"
#include "engine/output-dip.h"
#include "engine/param-smoother.h"
#include "engine/scope-capture.h"
#include "engine/scope-frame-filter.h"
#include "engine/scope-frames.h"
#include "engine/tone-engine.h"
#include "engine/vco.h"
#include "kit/plugin-base.h"
#include "midi/midi-map-file.h"
#include "midi/mks80-link.h"
#include "params/param-layout.h"
#include "plugin/halvora-dumps.h"
#include "presets/patch-target.h"
#include "presets/preset-host.h"
#include "presets/preset-service.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hlv {

inline constexpr int kMaxScriptStringLength = 262144;
inline constexpr int kMidiLearnPatchPrev = 10000; // learn targets of the two patch-step actions
inline constexpr int kMidiLearnPatchNext = 10001;
inline constexpr int kFirstUnlearnableCc = 120; // 120..127 are channel-mode messages
// The action (0 patchPrev, 1 patchNext) a learn target names; -1 for any other target.
constexpr int MidiLearnActionIndex(int id) {
    return id == kMidiLearnPatchPrev || id == kMidiLearnPatchNext ? id - kMidiLearnPatchPrev : -1;
}

enum class PluginVariant { kInstrument, kEffect };

// The configuration record of each variant.
kit::PluginConfig MakeHalvoraConfig(PluginVariant variant);

class Halvora : public kit::PluginBase, public PatchTarget, public PresetHost, public Mks80LinkHost {
public:
    Halvora(const kit::InstanceInfo& info, PluginVariant variant);
    ~Halvora() override;

    PluginVariant Variant() const { return mVariant; }
    bool IsInstrument() const { return mVariant == PluginVariant::kInstrument; }
    bool IsStandalone() const { return Api() == kit::KitApi::kApp; }

    // ---- Editor bridge ----------------------------------------------------------------
    void SendMessageToUi(int msgTag, int size, const void* data) override;
    // Compact UTF-8 JSON (invalid UTF-8 replaced) on a tagged message.
    void SendJsonToUi(int msgTag, const nlohmann::json& json);
    void HandleWebMessage(std::string_view text) override;
    bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;

    // ---- Page loading and initial state -------------------------------------------------
    // Each time an editor opens: EditorInitTask loads the page (LoadIndexHtml) from its cache
    // file; once loaded, and whenever the page asks, the whole initial state is pushed.
    void OnWebViewReady() override { EditorInitTask(); }
    void EditorInitTask();
    void LoadIndexHtml();
    void OnWebContentLoaded() override;
    void SendInitialUiState(bool resend);
    // The editor closed: no page wants scope frames any more, and the next one gets a fresh
    // library snapshot.
    void OnWebViewDetached() override;

    // ---- Parameter declarations (construction) -------------------------------------------
    // Each declares one of this instance's parameters by index; range and default come from
    // the parameter table (params/param-declarations.h holds the rules and the whole set).
    void DeclareLinearParam(int index, const std::string& name, double step, const std::string& unitLabel,
                            int flags, const std::string& group);
    void DeclareShapedParam(int index, const std::string& name, double step, const std::string& unitLabel,
                            int flags, const std::string& group, const IParam::Shape& shape);
    void DeclareShapedParamWithUnit(int index, const std::string& name, double step, const std::string& unitLabel,
                                    int flags, const std::string& group, const IParam::Shape& shape, int unitKind);
    void DeclareGainParam(int index, const std::string& name);
    void DeclareSyncDivParam(int index, const std::string& name, const std::string& group);
    void DeclareRangeSemiParam(int index, const std::string& name, const std::string& group);

    // ---- Parameters --------------------------------------------------------------------
    // Any thread: turns parameter `index`'s current value into engine, chain or output settings.
    // While a patch or tone load's mute fades out, a sound parameter's change waits for its
    // silence (HoldUntilSilent), where the audio thread makes it (ApplyHeldChanges).
    void ApplyParamChange(int index) override;
    // Any thread: what ApplyParamChange does for sound parameter 0..197, at once.
    void ApplySoundParam(int index);
    // Audio thread (or a reset): the changes that waited for the mute's silence, made now.
    void ApplyHeldChanges();
    // UI thread, after a change from the page: the real value to the page, the unit's message.
    void AnnounceParamChange(int index) override;
    // A value to the page: it goes with the page's next display frame (mPageParams).
    void SendParamValueToUi(int index, double normalized) override;
    void OnAllParamsChanged() override;
    void ApplyEngineParam(int index);
    void ApplyCommonParam(int index, int kind, ToneEngine& engine);
    void ApplyToneParam(int index, int kind, ToneEngine& engine);
    void ApplyFxSlotParam(int index);
    // max(mod wheel, pressure) into both engines.
    void PushModAmount();
    // Any thread: arms the transition mute for `seconds` at the host rate.
    void RequestOutputDip(double seconds);

    void RenderBlock(double** inputs, double** outputs, int frames) override;

    // ---- Note routing (audio thread, once per output sample) ---------------------------
    void RouteQueuedNotes(int t);
    void RouteArpEvents(int t);
    void FlushKeyReleases();
    // One note by key mode: the rules both routing steps share. `offset` (the event's sample
    // in the block) times the oscilloscope's gate events.
    void RouteNoteOn(int key, double velocity, int channel, int offset = 0);
    void RouteNoteOff(int key, int offset = 0);

    // ---- Owned engines and chain ------------------------------------------------------
    ToneEngine& UpperTone() { return *mUpperTone; }
    ToneEngine& LowerTone() { return *mLowerTone; }
    FxChain& Chain() { return *mFxChain; }
    int KeyModeSetting() const { return mKeyMode.load(std::memory_order_relaxed); }
    int SplitPointSetting() const { return mSplitPoint.load(std::memory_order_relaxed); }
    int StereoModeSetting() const { return mStereoMode.load(std::memory_order_relaxed); }
    int OversamplingRequested() const { return mOversamplingRequested.load(std::memory_order_relaxed); }
    double OutputGainTarget() const { return mOutputGainTarget.load(std::memory_order_relaxed); }
    double BalanceSetting() const { return mBalance.load(std::memory_order_relaxed); }
    const OutputDip& Dip() const { return mOutputDip; }
    void SetSuppressSysExEcho(bool on) { mSuppressSysExEcho.store(on, std::memory_order_relaxed); }

    // ---- Render path: reset, block render, output stage, MIDI entry, idle tick ----------
    // Processor reset (audio stopped): prepares everything that depends on the sample rate.
    void OnReset() override;
    // Re-runs the reset when the host activates at a rate the last reset did not see.
    void OnActivate(bool active) override;
    // Audio thread: thru, notes into the block's queue, bend, pressure, built-in controllers.
    void HandleMidiInput(const kit::MidiMsg& msg) override;
    // Audio thread: host SysEx of 6..511 bytes starting with F0 waits for the MKS-80 link.
    void QueueHostSysEx(const kit::SysExFrame& frame) override;
    // UI thread, every 20 ms: drains the hand-off rings, sends meters and performance values.
    void OnIdleTick() override;
    // Audio thread, per output sample: performance volume, effect chain (whose type changes
    // wait for the transition mute's silence), scope capture, transition mute, master x patch
    // gain, 18 Hz DC blocker; what is left below -300 dBFS becomes exact zeros.
    void ProcessOutputSample(double inLeft, double inRight, double& outLeft, double& outRight);
    // Oversampling factor in force (audio thread; changes at a block start).
    int Oversampling() const { return mOversampling; }
    float MeterLevel(int channel) const { return mMeterPeaks[static_cast<std::size_t>(channel & 1)].Load(); }
    double PitchBend() const { return mPitchBend.load(std::memory_order_relaxed); }
    double PerfVolume() const { return mPerfVolume.load(std::memory_order_relaxed); }
    double PerfVolumeCc() const { return mPerfVolumeCc.load(std::memory_order_relaxed); }
    // The oscilloscope: the page switches capture on and off; the frame builder reads it.
    void SetScopeActive(bool on) { mScopeActive.store(on, std::memory_order_relaxed); }
    bool ScopeActive() const { return mScopeActive.load(std::memory_order_relaxed); }
    const ScopeCapture& Scope() const { return *mScopeCapture; }
    // UI thread: the page's scope settings (tag 225); a payload that is not a JSON object
    // changes nothing, and "active" switches the scope off unless it is true.
    void ApplyScopeConfig(std::string_view payload);
    const ScopeSettings& ScopeSettingsInUse() const { return mScopeSettings; }
    const ScopeFrameBuilder& ScopeFrames() const { return mScopeFrames; }
    // Hand-off rings, for their one producer and the idle tick.
    Mks80ReplayRing& ParamChangeQueue() { return mLink->ParamChangeQueue(); }
    ParamChangeRing& BendRangeQueue() { return mBendRangeQueue; }
    ParamChangeRing& CcUiQueue() { return mCcUiQueue; }
    LearnEventRing& LearnEventQueue() { return mLearnEventQueue; }
    PatchStepRing& PatchStepQueue() { return mPatchStepQueue; }
    HandshakeReplyRing& HandshakeReplyQueue() { return mLink->HandshakeReplyQueue(); }
    SysExEventRing& SysExEventQueue() { return mLink->SysExEventQueue(); }
    HostSysExRing& HostSysExQueue() { return mHostSysExQueue; }

    // ---- MIDI CC map --------------------------------------------------------------------
    // The CC of sound parameter i (0..197), -1 for none.
    int ParamCc(int index) const;
    int ActionCc(int action) const { return mActionCc[static_cast<std::size_t>(action & 1)].load(std::memory_order_relaxed); }
    int LearnTarget() const { return mLearnTarget.load(std::memory_order_relaxed); }
    bool LearnActive() const { return mLearnActive.load(std::memory_order_relaxed); }
    // Audio thread, for every control change: learn events, patch-step actions and the mapped
    // parameters by the knob mode. Never allocates, locks or logs.
    void ApplyMappedCc(int cc, int value);
    // The parameter a controller learned on slot parameter i (117..161, not a type) moves now:
    // the knob shown at the same position for the slot's effect; -1 when there is none.
    int RemapFxTarget(int index) const;
    // UI thread: parameter i's controller (none when outside 0..127), through the page's path
    // with the unit's echo off, so the host learns the change.
    void AssignCcToParam(int index, int cc);
    // UI thread: action 0 (patch prev) or 1 (patch next) on controller 0..119, else none.
    void SetActionCc(int action, int cc);
    // UI thread: no controller on any parameter or action.
    void ClearMidiMap();
    // UI thread: the learn state (tag 219).
    void SendMidiLearnState();
    // The current map as a file holds it.
    MidiMap CurrentMidiMap() const;
    // UI thread: the map-file ops of the page (reply on tag 220).
    void SaveMidiMapFile();
    void LoadMidiMapFile();
    void SaveDefaultMidiMap();
    // Construction (instrument only): the default map from the settings folder, when present.
    void LoadDefaultMidiMap();
    // UI thread: a learn request of the page (tag 218).
    void HandleMidiLearnRequest(std::string_view payload);

    // ---- Editor state ------------------------------------------------------------------
    std::string BankStateJson() const;
    bool TonesExpanded() const { return mTonesExpanded.load(std::memory_order_relaxed); }
    int KnobMode() const { return mKnobMode.load(std::memory_order_relaxed); }
    const UiPreferences& UiPrefs() const { return mUiPrefs; }
    struct EditorLimits {
        int minWidth, maxWidth, minHeight, maxHeight;
    };
    EditorLimits Limits() const;
    // True when nothing had to change.
    bool ConstrainEditorSize(int& width, int& height) const override;

    // ---- Editor in a host's window (plug-in builds) ----------------------------------------
    void OpenWindow(kit::HostWindow* parent) override;
    void CloseEditorWindow() override;
    void OnParentWindowResize(int width, int height) override;
    kit::WindowSize EditorSize() const override;
    // Finds size changes of the host's window (every idle tick, and when the page has loaded),
    // and tells the page a changed room on the screen.
    void PollHostWindow();
    // A restored state opens its editor at the default size, as a first opening would, in
    // every build (the VST3 sizing also forgets the user's own size choice).
    void RestoreDefaultEditorSize();
    // The desktop's screen (physical pixels; zeros: unknown), which a wrapper reads once an
    // editor is asked for rather than at construction: it bounds the sizes offered before a
    // window tells its own screen.
    void SetDesktopScreen(kit::WindowSize screen);
    // The host-window sizing rules; null where the wrapper sizes the editor itself.
    HostWindowSizing* HostSizing() { return mHostSizing.get(); }
    AaxWindowSizing* AaxSizing() { return mAaxSizing.get(); }

    // ---- Patches (halvora-patches.cpp) ---------------------------------------------------
    double PatchParamNormalized(int index) const override;
    double PatchParamDefaultNormalized(int index) const override;
    double PatchParamValue(int index) const override;
    void SetPatchParamNormalized(int index, double normalized) override;
    void ArmTransitionMute(double seconds) override;
    void SilenceEngine(ToneSide side) override;
    void ResetActiveEffects() override;
    // Puts the three references into the page's bank state when it is a JSON object.
    void UpdateBankStatePatch(const nlohmann::json& patchRef, const nlohmann::json& upperRef,
                              const nlohmann::json& lowerRef) override;
    // The patch last loaded, saved or restored; else the one the restored bank state names.
    std::string CurrentPatchPath() const override;
    void SetCurrentPatchPath(std::string path);

    // ---- Preset actions, library snapshot, patch stepping (halvora-presets.cpp) ----------
    // A preset action of the page (tag 202), or a loadPatch of patch stepping.
    void HandlePresetAction(std::string_view payload);
    // Builds and sends the library snapshot (tag 204) and keeps its text.
    void SendPresetLibrarySnapshot();
    // UI thread: loads the patch `delta` steps from the current one.
    void StepPatchFromMidi(int delta);
    PresetService& Presets() { return *mPresets; }
    // Program, both patch halves and both tones; the frames the route took (0..5).
    int SendCurrentToMks80() override;
    int SendPatchValuesToMks80(const std::map<int, double>& values) override;
    // PresetHost
    PatchTarget& Patches() override { return *this; }
    void SendPresetReply(const nlohmann::json& reply) override;
    void SendLibrarySnapshotText(std::string_view text) override;
    platform::FileDialogs* Dialogs() override;
    platform::NativeWindow DialogOwner() const override;
    Mks80DumpHost* Dumps() override { return mDumps.get(); }
    std::string Mks80RouteGap(bool needsOutput, bool needsInput) override {
        return mLink->RouteGap(needsOutput, needsInput);
    }
    HalvoraDumps& DumpMachines() { return *mDumps; }
    // Tag 203 replies of the dump machines: a bulk request the unit never answered, and the
    // end of a MIDI-file dump send ("ok", "error" or "cancelled" with the frames acknowledged).
    void ReportBulkDumpTimeout();
    void SendMidFileDumpResult(const std::string& status, int ackedCount, const std::string& message);

    // ---- State chunk (halvora-state.cpp) -----------------------------------------------------
    bool WriteStateChunk(kit::ByteChunk& chunk) override;
    int ReadStateChunk(const kit::ByteChunk& chunk, int startPos) override;
    bool CanReadStateChunk(const kit::ByteChunk& chunk, int startPos) const override;
    // Parameters 181..197, their learned CCs and the patch-step CCs as compact JSON.
    std::string SerializeMidiMapState() const;
    // Applies that JSON, or the defaults when none is given or it is not an object.
    void ApplyStateJson(std::optional<std::string_view> text);
    // Recomputes the CC table from parameters 198..395; resets the takeover state of the
    // entries that changed, or of all with `force`.
    void RebuildCcMap(bool force);
    // MKS-80 port names restored from a chunk, for the idle tick to reopen: true (once) when
    // a restore is pending, with both names copied out.
    bool TakePendingPortRestore(std::string& input, std::string& output) {
        return mLink->TakePendingPortRestore(input, output);
    }

    // ---- MKS-80 link (the ports, incoming frames, the SysEx route) ----------------------------
    Mks80Link& Link() { return *mLink; }
    // Tag 208: the port lists and open names; "openFailed" when both texts are given.
    void SendMidiPortList(const std::string& failedDirection = {}, const std::string& failedName = {}) {
        mLink->SendMidiPortList(failedDirection, failedName);
    }
    // The SysEx route of every frame to the unit: the own MKS-80 output port when it is open,
    // else the standalone shell's MIDI output or the host's SysEx output. True when the frame
    // was sent or queued.
    bool SendMks80Sysex(const std::uint8_t* bytes, int size) { return mLink->SendMks80Sysex(bytes, size); }
    // Mks80LinkHost
    void SendMidiPortListToPage(const nlohmann::json& list) override;
    void ReportAllParamsToHost() override { SendAllParamsToHost(); }
    bool SendSysExToAppOutput(const std::uint8_t* bytes, int size) override;
    bool HostHasMidiOutput() const override { return Config().sendsMidi; }
    bool QueueForHost(const kit::SysExFrame& frame) override { return QueueSysExFromUi(frame); }
    bool MidFileDumpArmed() const override { return mDumps->SendArmed(); }
    bool MidFileDumpActive() const override { return mDumps->SendActive(); }
    bool AppMidiOutputConnected() const override { return OutputPortConnected(); }
    bool AppMidiInputConnected() const override { return InputPortConnected(); }
    bool HostHasMidiInput() const override { return Config().receivesMidi; }

private:
    // The plug-in builds' host-window sizing and window state (construction).
    void CreateHostSizing(kit::WindowSize screen);
    // Fills the CC table from the CC-map parameters and resets every takeover entry.
    void FillCcTableFromParams();
    void SetEditorLimitsForTones(bool expanded);
    // Tag 228 (instrument in a host's window): the tallest editor the screen has room for with
    // the host's window around it, when the page does not have it yet. EXPAND is offered by it.
    void SendScreenRoom();
    // Tags 215 and 216: the desktop's clipboard of the open editor.
    void WriteClipboardText(std::string_view text);
    void ReadClipboardText();
    // Idle step: learned controllers from the audio thread's learn events.
    void ApplyLearnEvents();
    // Audio thread: honours the UI thread's reset requests before an entry is used.
    void TakeCcResetRequests(int i);
    // Asks for the file a map-file op works on; `then` gets it once the dialog closed with a
    // choice, while the object lives. A cancel or an error is answered here.
    void ChooseMidiMapFile(const char* op, platform::DialogMode mode,
                           std::function<void(const std::filesystem::path& file)> then);
    void ReplyMidiMapOp(const char* op, const char* status, const std::string& message,
                        const std::filesystem::path& path);
    void OpenManualPdf(std::string_view language);
    // Idle step: an opener of the manual that found no viewer is logged and shown in a box.
    void ReportManualNotOpened(const std::filesystem::path& pdf, const std::string& language,
                               const std::string& why);
    void OpenUrl(std::string_view url);
    // The learned-CC entry of parameter i changed: takeover starts again (any thread; the
    // audio thread honours the request before it next uses the entry).
    void ResetCcTakeover(int i);
    // Operations of subsystems that are not part of this build yet answer as a failed
    // operation would, and say so in the log.
    bool Unavailable(const char* what);

    PluginVariant mVariant;

    // Engines and chain. The chain holds every effect of every slot (tens of MB): heap only.
    std::unique_ptr<ToneEngine> mUpperTone;
    std::unique_ptr<ToneEngine> mLowerTone;
    Vco mNoiseSource;
    std::unique_ptr<FxChain> mFxChain;

    // Settings written by the parameter dispatch on any thread and read by the audio thread.
    // The smoothers themselves belong to the audio thread; their targets arrive here.
    std::atomic<double> mMasterGain{0.0};        // linear
    std::atomic<double> mPatchGain{1.0};         // linear
    std::atomic<double> mOutputGainTarget{0.0};  // mMasterGain x mPatchGain
    std::atomic<double> mBalance{0.5};           // 0 Lower only .. 1 Upper only
    std::atomic<int> mKeyMode{0};                // 0 Whole, 1 Split-2, 2 Split-1, 3 Dual
    std::atomic<int> mSplitPoint{60};            // MIDI key
    std::atomic<int> mStereoMode{0};             // 0 Mix, 1 Separate
    std::atomic<int> mOversamplingRequested{1};  // 1, 2 or 4
    std::atomic<double> mModWheel{0.0};          // 0..1
    std::atomic<double> mPressure{0.0};          // 0..1
    OutputDip mOutputDip;
    // A patch or tone load's changes wait for the mute's silence: set when the load arms the
    // mute, cleared by the audio thread there. The sound parameters (one bit each) whose
    // changes wait; any thread sets them, the audio thread takes them.
    std::atomic<bool> mHoldingForLoad{false};
    std::array<std::atomic<std::uint64_t>, (kNumSoundParams + 63) / 64> mHeldChanges{};
    std::atomic<bool> mHeldChangesPending{false};
    void HoldUntilSilent(int index);
    // Engines (1 Upper, 2 Lower) whose releasing voices end at the mute's next silent sample.
    std::atomic<unsigned> mEndInSilence{0};

    // Note routing state (audio thread).
    kit::MidiEventQueue mMidiEvents;
    std::array<dsp::ArpEvent, dsp::kArpEventCapacity> mArpEvents{};
    int mArpEventCount = 0; // events the arpeggiator wrote this block
    int mArpReadPos = 0;    // next unread event
    std::array<std::uint8_t, 64> mPendingKeyReleases{};
    int mPendingKeyReleaseCount = 0;
    bool mScopeFollowsLower = false;

    // ---- Render path (reset, render, output stage, MIDI entry, idle tick) ---------------
    // Engines and noise source at mOversampling x the host rate; decimator memories cleared.
    void PrepareEngineRate();
    // Block start: a new oversampling factor. Re-preparing the engines cuts every sounding
    // voice, so while voices sound the transition mute takes the level down first and the
    // change waits for its silence (SwitchOversamplingInSilence); otherwise it applies at once.
    void BeginOversamplingChange();
    // Per sample while a change waits: true when it was made now, in the mute's silence.
    bool SwitchOversamplingInSilence();
    // The factor in force from now on: no change left pending, the engines prepared for it.
    void ApplyOversampling(int factor);
    // Block start and end, shared by both variants: oversampling, tempo, scope block, gain
    // target; then the MIDI queue flushed, scope counters published and meter peaks raised.
    void BeginRenderBlock();
    void EndRenderBlock(int frames, float peakLeft, float peakRight);
    // The effect variant's block: the input (a mono input on both sides) through the output stage.
    void RenderEffectBlock(double** inputs, double** outputs, int frames);
    // Block start: the arpeggiator that runs this block; returns the events it wrote.
    int RunArpeggiator(int frames);
    // Block start: the engine whose newest voice the scope follows, or null.
    const ToneEngine* ScopeEngine();
    void MarkScopeCycle(const ToneEngine& engine, int subSample);
    void HandleControlChange(const kit::MidiMsg& msg);
    // A learned controller (0..119) loses its built-in meaning.
    bool CcIsMapped(int cc) const;
    template <typename Ring>
    void ReplayParamChanges(Ring& ring);
    // Idle step: the summed steps of the patch-step ring, once no preset action runs.
    void StepPatchesFromRing();

    struct Decimators {
        HalfBand2x left2x{kHalfBand2xCoefficients};
        HalfBand4x left4x{kHalfBand4xCoefficients};
        HalfBand2x right2x{kHalfBand2xCoefficients};
        HalfBand4x right4x{kHalfBand4xCoefficients};
        void Reset();
    };
    double mLastResetSampleRate = 0.0; // host rate of the last reset
    int mOversampling = 1;             // factor in force (audio thread)
    bool mOversamplingChangePending = false; // waiting for the mute's silence (audio thread)
    Decimators mDecimators;
    // Audio thread: 10 ms smoothing toward the dispatch's targets (read at each block start).
    ParamSmoother mOutputGainSmoother;
    ParamSmoother mBalanceSmoother;
    ParamSmoother mPerfVolumeSmoother;
    DcBlocker mDcLeft;
    DcBlocker mDcRight;
    std::array<MeterPeak, 2> mMeterPeaks; // left, right
    std::atomic<double> mPitchBend{0.0};    // -1..+1
    std::atomic<double> mPerfVolumeCc{1.0}; // raw CC 7, 0..1
    std::atomic<double> mPerfVolume{1.0};   // CC 7 through its curve, 0..1
    std::atomic<double> mHostTempo{120.0};  // bpm of the last block, for the page
    dsp::Arpeggiator* mLastArp = nullptr;   // the arpeggiator seen last block
    std::int32_t mLastArpGeneration = 0;
    std::unique_ptr<ScopeCapture> mScopeCapture = std::make_unique<ScopeCapture>();
    std::atomic<bool> mScopeActive{false};
    ScopeSettings mScopeSettings;                // UI thread
    ScopeFrameBuilder mScopeFrames{*mScopeCapture}; // UI thread; buffers at its first frame
    ScopeFrameFilter mScopeFilter;                  // UI thread: the frames the page needs
    // One frame to the page (the idle tick's page frames while the scope is on).
    void SendScopeFrame();
    // Idle steps 14-16: the meters and performance values the page lacks and the scope frame,
    // on the ticks that make a page frame while it can be seen.
    void SendDisplayValues();
    // The page's visibility (tag 227); shown again, it gets the current values at once.
    void SetPageVisible(bool visible);
    // The parameter values and plain values waiting for the page, at once (a seen page only):
    // what goes to the page next must not overtake them.
    void FlushPageParams();
    // The waiting values as one script (empty when none wait); they count as sent.
    std::string TakePageParamsScript();
    // Whether what only the page's display needs is held back now.
    bool PageHidden() const { return EditorIsOpen() && !mDisplayFeed.Visible(); }
    DisplayFeed mDisplayFeed; // UI thread
    ManualPdfOpener mManualOpener;     // UI thread
    // UI thread: the values the page has not been sent yet. They go with its display frames, 25
    // a second, several changes of one parameter as one with its newest value; while the page
    // cannot be seen, when it can again.
    ParamBacklog mPageParams{kNumParams};
    bool mScopeActiveInBlock = false;  // mScopeActive at the block start
    std::int64_t mScopeBlockStart = 0; // capture sample count at the block start

    ParamChangeRing mBendRangeQueue;    // CC 31 (audio thread)
    ParamChangeRing mCcUiQueue;         // CC-map changes to echo (audio thread)
    LearnEventRing mLearnEventQueue;    // audio thread
    PatchStepRing mPatchStepQueue;      // audio thread
    HostSysExRing mHostSysExQueue;      // audio thread

    mutable std::mutex mBankStateMutex;
    std::string mBankStateJson; // the page's bank state, byte for byte; under the mutex
    // A state restore replaced the bank state; the idle tick tells an open page (any thread
    // sets it, the UI thread takes it).
    std::atomic<bool> mBankRestorePending{false};
    BankRestoreGate mBankRestoreGate; // UI thread
    // UI thread: the restored bank state to an open page, after the restored values.
    void PushRestoredBankState();
    void SetEditorLimits(const EditorLimits& limits);

    // Written by page messages and state restores (UI or host thread), read anywhere.
    std::atomic<bool> mTonesExpanded{false};
    std::array<std::atomic<int>, 4> mEditorLimits{}; // min width, max width, min height, max height
    UiPreferences mUiPrefs;
    // Preset actions with their state (restore point, browser scope and view, current patch,
    // listing and last snapshot). UI thread.
    std::unique_ptr<PresetService> mPresets;

    std::atomic<bool> mSuppressSysExEcho{false};
    std::atomic<bool> mFullResendPending{false};

    std::array<std::atomic<int>, kNumSoundParams> mParamCc{}; // read by the audio thread
    // CC takeover of each sound parameter (pickup and scaling modes of the CC map). Only the
    // audio thread writes it; other threads ask for a reset by counting up the entry's
    // request counter, which the audio thread compares with the count it last honoured.
    struct CcTakeoverState {
        int lastCcValue = -1;          // the last controller value received
        double lastSetNormalized = -1; // what the map last gave the parameter
        double anchor = -1;            // the scaling mode's reference value
    };
    std::array<CcTakeoverState, kNumSoundParams> mCcTakeover{};
    std::array<std::atomic<std::uint32_t>, kNumSoundParams> mCcTakeoverResets{};
    std::array<std::uint32_t, kNumSoundParams> mCcTakeoverResetsSeen{};
    std::array<std::atomic<int>, 2> mActionCc{}; // read by the MIDI entry on the audio thread
    // The last value on each action controller (audio thread) and its reset requests.
    std::array<int, 2> mActionCcLast{-1, -1};
    std::array<std::atomic<std::uint32_t>, 2> mActionCcResets{};
    std::array<std::uint32_t, 2> mActionCcResetsSeen{};
    std::atomic<int> mKnobMode{kKnobScaling};
    // Clipboard reads answer later; one that answers after its editor closed finds this
    // replaced (or gone with the object) and is dropped. UI thread.
    std::shared_ptr<int> mClipboardReads = std::make_shared<int>(0);
    // A MIDI-map file dialog may answer after the object is gone: it finds this expired.
    std::shared_ptr<int> mMapDialogs = std::make_shared<int>(0);
    std::atomic<int> mLearnTarget{-1};
    std::atomic<bool> mLearnActive{false};

    // Editor sizing inside a host's window (VST3) and the window state it saves (instrument).
    std::unique_ptr<WindowStateKeeper> mWindowState;
    std::unique_ptr<HostWindowSizing> mHostSizing;
    // The AAX form's sizing in physical pixels (instead of mHostSizing).
    std::unique_ptr<AaxWindowSizing> mAaxSizing;
    // What the open page was told of the screen's room (0: nothing yet); none while no page is
    // there to tell.
    std::optional<int> mRoomHeightSent;
    // The MKS-80 ports, their rings and the SysEx route (heap: the replay ring is 53 KB).
    std::unique_ptr<Mks80Link> mLink;
    // The bulk dump machines (idle steps 10-13).
    std::unique_ptr<HalvoraDumps> mDumps;
};

// Creates one instance; creation is serialised across the process.
std::unique_ptr<Halvora> MakeHalvora(const kit::InstanceInfo& info, PluginVariant variant);

} // namespace hlv
