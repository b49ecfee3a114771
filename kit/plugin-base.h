// The kit's plug-in base: the main face (parameters, host calls, state), the editor face
// (values and messages to the page through a web view) and the processor face (blocks, MIDI,
// SysEx). A plug-in class derives from it and overrides the virtual operations.
#pragma once

#include "kit/byte-chunk.h"
#include "kit/host-interface.h"
#include "kit/host-window.h"
#include "kit/idle-timer.h"
#include "kit/midi.h"
#include "kit/param.h"
#include "kit/plugin-config.h"
#include "kit/spsc-queue.h"
#include "kit/time-info.h"
#include "platform/clipboard.h"
#include "platform/file-dialogs.h"
#include "platform/key-forwarding.h"
#include "platform/webview.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hlv::kit {

struct ParamChange {
    std::int32_t index = 0;
    double value = 0.0; // normalized
};

// Queue capacities: parameter values from the audio thread to the page; MIDI from the page
// and from the audio thread; SysEx from the UI thread to the processor (one patch send is five
// frames; 64 carry a burst of page edits across a host's late block) and from the audio
// thread to the page.
inline constexpr std::size_t kParamToUiQueueSize = 512;
inline constexpr std::size_t kMidiQueueSize = 32;
inline constexpr std::size_t kSysExFromUiQueueSize = 64;
inline constexpr std::size_t kSysExToUiQueueSize = 4;

// What a wrapper hands over with the web view: the window the editor sits in (dialogs are modal
// to it) and the desktop's file dialogs (none where the wrapper has no desktop).
struct EditorWindow {
    platform::NativeWindow parent;
    platform::FileDialogs* dialogs = nullptr;
    platform::Clipboard* clipboard = nullptr;
    // Where keys the page does not use go; none where the window's own shortcuts already ran.
    platform::KeySink* keySink = nullptr;
};

// "SPVFD(i, v)" / "SCVFD(tag, v)": the page calls the editor face sends, six decimals whatever
// the process locale.
std::string ParamValueScript(int index, double normalized);
std::string ControlValueScript(int ctrlTag, double value);

class PluginBase {
public:
    PluginBase(const InstanceInfo& info, const PluginConfig& config);
    virtual ~PluginBase();
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    // ---- Main face: overrides --------------------------------------------------------------
    // A parameter changed; runs on the thread that set it.
    virtual void ApplyParamChange(int index) { (void)index; }
    // After SetParamFromUi has applied a change that came from the page.
    virtual void AnnounceParamChange(int index) { (void)index; }
    virtual void OnAllParamsChanged() {}
    // A tagged message from the page; true when handled.
    virtual bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data);
    virtual bool HandleKeyDown(int key) { (void)key; return false; }
    virtual bool HandleKeyUp(int key) { (void)key; return false; }
    // Clamps a proposed editor size to the limits; true when nothing had to change.
    virtual bool ConstrainEditorSize(int& width, int& height) const;
    virtual void OnParentWindowResize(int width, int height) { (void)width; (void)height; }
    // The editor opens in a host window: by default the window's web view is attached.
    virtual void OpenWindow(HostWindow* parent);
    // The editor closes: by default the web view is closed and detached.
    virtual void CloseEditorWindow();
    // State: by default every parameter's plain value as a double.
    virtual bool WriteStateChunk(ByteChunk& chunk);
    // Returns the position after what was read, or -1 on failure.
    virtual int ReadStateChunk(const ByteChunk& chunk, int startPos);
    // Whether ReadStateChunk would take the chunk; changes nothing.
    virtual bool CanReadStateChunk(const ByteChunk& chunk, int startPos) const;
    // UI thread, every 20 ms from construction on, editor open or not.
    virtual void OnIdleTick() {}

    // ---- Main face: calls ---------------------------------------------------------------
    int NParams() const { return static_cast<int>(mParams.size()); }
    IParam* GetParam(int index);
    const IParam* GetParam(int index) const;
    const PluginConfig& Config() const { return mConfig; }
    KitApi Api() const { return mApi; }
    // Sets from a normalized value, tells the host and runs ApplyParamChange.
    void SetParamNormalized(int index, double normalized);
    // The same, then AnnounceParamChange (the page's way of changing a parameter).
    void SetParamFromUi(int index, double normalized);
    void SendAllParamsToHost();
    // A gesture on a parameter from the page (drag begin and end), passed to the host.
    void BeginParamGesture(int index);
    void EndParamGesture(int index);
    // Constrains the size, makes it the editor size and asks the host for it.
    bool RequestEditorResize(int width, int height);
    // The editor's size as the plug-in reports it to the host (UI thread).
    virtual WindowSize EditorSize() const { return mEditorSize; }
    void SetEditorSize(WindowSize size) { mEditorSize = size; }
    // From the page to the processor; false when the queue is full.
    bool QueueMidiFromUi(const MidiMsg& msg) { return mMidiFromUi.Push(msg); }
    bool QueueSysExFromUi(const SysExFrame& frame) { return mSysExFromUi.Push(frame); }
    // Frames the UI-to-processor SysEx queue dropped since construction (the host stopped
    // taking blocks, or the UI thread outran it).
    std::uint64_t SysExFromUiDropped() const { return mSysExFromUi.Dropped(); }
    // Standalone output (the application's MIDI output port).
    void SendMidiToOutput(const MidiMsg& msg);
    void SendSysExToOutput(const SysExFrame& frame);
    // Whether that output reaches a port, and whether a port feeds the input (no host: no).
    bool OutputPortConnected() const { return mHost != nullptr && mHost->MidiOutputConnected(); }
    bool InputPortConnected() const { return mHost != nullptr && mHost->MidiInputConnected(); }
    // Host state: whole-state serialisation entry points for wrappers.
    bool SerializeState(ByteChunk& chunk) { return WriteStateChunk(chunk); }
    int UnserializeState(const ByteChunk& chunk, int startPos);
    // A change from the host (automation) on the audio thread; the page hears of it at the
    // next tick, unless the parameter had that value already.
    void SetParameterValueFromHost(int index, double normalized);
    // The same from the host's UI thread (an edit controller's call): the page hears at once.
    void SetParameterValueFromHostUi(int index, double normalized);
    // The host's own name, when its wrapper learns it (UI thread); empty otherwise.
    void SetHostName(std::string name) { mHostName = std::move(name); }
    const std::string& HostName() const { return mHostName; }

    // ---- Editor face ----------------------------------------------------------------------
    // "SPVFD(i, v)" / "SCVFD(tag, v)" with six decimals, whatever the process locale. A plug-in
    // may hold parameter values back while its page cannot be seen.
    virtual void SendParamValueToUi(int index, double normalized);
    void SendControlValueToUi(int ctrlTag, double value);
    // A tagged message with an optional payload to the page.
    virtual void SendMessageToUi(int msgTag, int size, const void* data) = 0;
    // MIDI and SysEx that the processor reported for the page.
    virtual void SendMidiMsgToUi(const MidiMsg& msg);
    virtual void SendSysExMsgToUi(const SysExFrame& frame) { (void)frame; }
    void EvaluateScript(std::string_view script);
    void SetMaxScriptStringLength(int length) { mMaxScriptStringLength = length; }
    int MaxScriptStringLength() const { return mMaxScriptStringLength; }

    // ---- Web-view face ----------------------------------------------------------------------
    virtual void OnWebContentLoaded() {}
    // The editor-initialisation step: the web view is attached and ready to navigate.
    virtual void OnWebViewReady() {}
    // Raw text the page posted; the kit parses parameter messages and calls OnMessage.
    virtual void HandleWebMessage(std::string_view json) { (void)json; }
    // Wrappers attach the browser control while the editor is open.
    void AttachWebView(platform::WebViewBackend* view, const EditorWindow& window = {});
    // Every editor close passes here: the handlers are dropped, then OnWebViewDetached runs.
    void DetachWebView();
    // After the web view was detached (the editor closed); once per attached view.
    virtual void OnWebViewDetached() {}
    platform::WebViewBackend* WebView() const { return mWebView; }
    // The window and dialogs of the open editor; empty while it is closed.
    const EditorWindow& EditorHostWindow() const { return mEditorWindow; }
    bool EditorIsOpen() const { return mWebView != nullptr; }
    void CloseWebView();
    // Wrappers with a host window: OpenEditor keeps the window and calls OpenWindow;
    // CloseEditor calls CloseEditorWindow and forgets it. A size the host gives the view
    // reaches OnParentWindowResize only while no window is attached.
    void OpenEditor(HostWindow* parent);
    void CloseEditor();
    void HostViewResized(int width, int height);
    HostWindow* ParentWindow() const { return mParentWindow; }

    // ---- Processor face: overrides ----------------------------------------------------------
    virtual void RenderBlock(double** inputs, double** outputs, int frames) = 0;
    virtual void HandleMidiInput(const MidiMsg& msg) { (void)msg; }
    virtual void QueueHostSysEx(const SysExFrame& frame) { (void)frame; }
    virtual void OnReset() {}
    virtual void OnActivate(bool active) { (void)active; }

    // ---- Processor face: calls -------------------------------------------------------------
    double SampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
    int BlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
    // Audio channels the host connects (a mono input bus gives one input).
    int InputChannelCount() const { return mInputChannels.load(std::memory_order_relaxed); }
    int OutputChannelCount() const { return mOutputChannels.load(std::memory_order_relaxed); }
    const TimeInfo& GetTimeInfo() const { return mTimeInfo; }
    // Audio thread: out to the host.
    void SendMidiMsg(const MidiMsg& msg);
    void SendSysEx(const SysExFrame& frame);
    // Audio thread: values, MIDI and SysEx for the page, sent at the next idle tick.
    bool QueueParamChangeToUi(int index, double normalized) { return mParamsToUi.Push({index, normalized}); }
    bool QueueMidiToUi(const MidiMsg& msg) { return mMidiToUi.Push(msg); }
    bool QueueSysExToUi(const SysExFrame& frame) { return mSysExToUi.Push(frame); }

    // ---- Entry points for wrappers -----------------------------------------------------------
    void SetSampleRateAndBlockSize(double rate, int blockSize);
    void SetChannelCounts(int inputs, int outputs);
    void Reset() { OnReset(); }
    void SetActive(bool active) { OnActivate(active); }
    // Audio thread: the page's queued MIDI and SysEx go first, then the block renders.
    void ProcessBlock(double** inputs, double** outputs, int frames, const TimeInfo& time);
    void ProcessMidiMsg(const MidiMsg& msg) { HandleMidiInput(msg); }
    void ProcessSysEx(const SysExFrame& frame) { QueueHostSysEx(frame); }
    // UI thread, every 20 ms: the values the queue names (each once, as it is now), MIDI and
    // SysEx to the page, then OnIdleTick.
    void OnTimer();
    // The UI thread's millisecond clock: the host's timer clock (a manual one in tests), else
    // the steady clock.
    std::int64_t ClockMs() const;

protected:
    std::vector<IParam>& Params() { return mParams; }

private:
    PluginConfig mConfig;
    KitApi mApi;
    HostInterface* mHost;
    std::vector<IParam> mParams;
    std::vector<bool> mChangedForUi;        // UI thread: the tick's parameters from the queue
    std::uint64_t mParamsToUiDropped = 0;   // UI thread: the queue's drops seen so far
    std::atomic<double> mSampleRate{0.0};
    std::atomic<int> mBlockSize{0};
    std::atomic<int> mInputChannels{0};
    std::atomic<int> mOutputChannels{2};
    WindowSize mEditorSize;                 // UI thread
    HostWindow* mParentWindow = nullptr;    // UI thread
    std::string mHostName;                  // UI thread
    TimeInfo mTimeInfo; // audio thread only
    int mMaxScriptStringLength = 8192;
    platform::WebViewBackend* mWebView = nullptr;
    EditorWindow mEditorWindow;

    SpscQueue<ParamChange, kParamToUiQueueSize> mParamsToUi;
    SpscQueue<MidiMsg, kMidiQueueSize> mMidiFromUi;
    SpscQueue<MidiMsg, kMidiQueueSize> mMidiToUi;
    SpscQueue<SysExFrame, kSysExFromUiQueueSize> mSysExFromUi;
    SpscQueue<SysExFrame, kSysExToUiQueueSize> mSysExToUi;

    IdleTimerFactory* mClock = nullptr;
    std::unique_ptr<IdleTimer> mTimer; // last: stops before anything it calls is gone
};

} // namespace hlv::kit
