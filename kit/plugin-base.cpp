// PluginBase; see plugin-base.h.
#include "kit/plugin-base.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace hlv::kit {

const char* KitApiName(KitApi api) {
    switch (api) {
    case KitApi::kApp: return "APP";
    case KitApi::kVst3: return "VST3";
    case KitApi::kAax: return "AAX";
    }
    return "APP";
}

PluginBase::PluginBase(const InstanceInfo& info, const PluginConfig& config)
    : mConfig(config), mApi(info.api), mHost(info.host), mParams(static_cast<std::size_t>(config.paramCount)),
      mChangedForUi(mParams.size()), mEditorSize{config.editorWidth, config.editorHeight} {
    // "2-2": the inputs come first; a configuration without a digit there has none.
    const char first = config.channelIo.empty() ? '0' : config.channelIo.front();
    mInputChannels.store(first >= '0' && first <= '9' ? first - '0' : 0, std::memory_order_relaxed);
    if (info.timers != nullptr) mTimer = info.timers->Create(kIdleTimerMs, [this] { OnTimer(); });
    mClock = info.timers;
}

std::int64_t PluginBase::ClockMs() const {
    return mClock != nullptr ? mClock->NowMs() : SteadyClockMs();
}

PluginBase::~PluginBase() {
    if (mTimer) mTimer->Stop();
}

IParam* PluginBase::GetParam(int index) {
    return index >= 0 && index < NParams() ? &mParams[static_cast<std::size_t>(index)] : nullptr;
}

const IParam* PluginBase::GetParam(int index) const {
    return index >= 0 && index < NParams() ? &mParams[static_cast<std::size_t>(index)] : nullptr;
}

bool PluginBase::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
    (void)msgTag;
    (void)ctrlTag;
    (void)dataSize;
    (void)data;
    return false;
}

bool PluginBase::ConstrainEditorSize(int& width, int& height) const {
    return ClampToLimits(width, height,
                         {mConfig.editorMinWidth, mConfig.editorMaxWidth, mConfig.editorMinHeight, mConfig.editorMaxHeight});
}

bool PluginBase::WriteStateChunk(ByteChunk& chunk) {
    for (const auto& p : mParams) chunk.PutDouble(p.Value());
    return true;
}

bool PluginBase::CanReadStateChunk(const ByteChunk& chunk, int startPos) const {
    return startPos >= 0 && chunk.Size() >= static_cast<std::size_t>(startPos) + mParams.size() * sizeof(double);
}

int PluginBase::ReadStateChunk(const ByteChunk& chunk, int startPos) {
    // All or nothing: a chunk too short for every value changes none.
    if (!CanReadStateChunk(chunk, startPos)) return -1;
    int pos = startPos;
    for (auto& p : mParams) {
        double v = 0.0;
        pos = chunk.GetDouble(v, pos);
        p.Set(v);
    }
    return pos;
}

int PluginBase::UnserializeState(const ByteChunk& chunk, int startPos) {
    const int pos = ReadStateChunk(chunk, startPos);
    // A refused state changed nothing, so nothing is applied again either.
    if (pos >= 0) OnAllParamsChanged();
    return pos;
}

void PluginBase::SetParamNormalized(int index, double normalized) {
    IParam* p = GetParam(index);
    if (p == nullptr) return;
    p->SetNormalized(normalized);
    if (mHost != nullptr) mHost->InformHostOfParamChange(index, p->GetNormalized());
    ApplyParamChange(index);
}

void PluginBase::SetParamFromUi(int index, double normalized) {
    if (GetParam(index) == nullptr) return;
    SetParamNormalized(index, normalized);
    AnnounceParamChange(index);
}

void PluginBase::SendAllParamsToHost() {
    if (mHost == nullptr) return;
    for (int i = 0; i < NParams(); ++i) mHost->InformHostOfParamChange(i, mParams[static_cast<std::size_t>(i)].GetNormalized());
}

void PluginBase::BeginParamGesture(int index) {
    if (mHost != nullptr && GetParam(index) != nullptr) mHost->BeginInformHostOfParamChange(index);
}

void PluginBase::EndParamGesture(int index) {
    if (mHost != nullptr && GetParam(index) != nullptr) mHost->EndInformHostOfParamChange(index);
}

// Hosts play automation block after block, and go on giving its value with the transport
// stopped: a value the parameter already had is nothing new for the page.
void PluginBase::SetParameterValueFromHost(int index, double normalized) {
    IParam* p = GetParam(index);
    if (p == nullptr) return;
    const double before = p->GetNormalized();
    p->SetNormalized(normalized);
    ApplyParamChange(index);
    if (p->GetNormalized() != before) QueueParamChangeToUi(index, p->GetNormalized());
}

void PluginBase::SetParameterValueFromHostUi(int index, double normalized) {
    IParam* p = GetParam(index);
    if (p == nullptr) return;
    const double before = p->GetNormalized();
    p->SetNormalized(normalized);
    ApplyParamChange(index);
    if (p->GetNormalized() != before) SendParamValueToUi(index, p->GetNormalized());
}

bool PluginBase::RequestEditorResize(int width, int height) {
    ConstrainEditorSize(width, height);
    mEditorSize = {width, height};
    return mHost != nullptr && mHost->ResizeEditor(width, height);
}

void PluginBase::OpenWindow(HostWindow* parent) {
    if (parent != nullptr)
        AttachWebView(parent->WebView(),
                      {parent->DialogOwner(), parent->Dialogs(), parent->TextClipboard(), parent->HostKeySink()});
}

void PluginBase::CloseEditorWindow() {
    CloseWebView();
    DetachWebView();
}

void PluginBase::OpenEditor(HostWindow* parent) {
    mParentWindow = parent;
    OpenWindow(parent);
}

void PluginBase::CloseEditor() {
    if (mParentWindow == nullptr && mWebView == nullptr) return;
    CloseEditorWindow();
    mParentWindow = nullptr;
}

void PluginBase::HostViewResized(int width, int height) {
    if (mParentWindow == nullptr) OnParentWindowResize(width, height);
}

void PluginBase::SendMidiToOutput(const MidiMsg& msg) {
    if (mHost != nullptr) mHost->SendMidi(msg);
}

void PluginBase::SendSysExToOutput(const SysExFrame& frame) {
    if (mHost != nullptr) mHost->SendSysEx(frame);
}

namespace {
// "%f" without the locale: six decimals.
void AppendFixed6(std::string& out, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

std::string ValueCall(const char* function, int index, double value) {
    std::string s = function;
    s += '(';
    s += std::to_string(index);
    s += ", ";
    AppendFixed6(s, value);
    s += ')';
    return s;
}
} // namespace

std::string ParamValueScript(int index, double normalized) {
    return ValueCall("SPVFD", index, normalized);
}

std::string ControlValueScript(int ctrlTag, double value) {
    return ValueCall("SCVFD", ctrlTag, value);
}

void PluginBase::SendParamValueToUi(int index, double normalized) {
    EvaluateScript(ParamValueScript(index, normalized));
}

void PluginBase::SendControlValueToUi(int ctrlTag, double value) {
    EvaluateScript(ControlValueScript(ctrlTag, value));
}

void PluginBase::SendMidiMsgToUi(const MidiMsg& msg) {
    EvaluateScript("SMMFD(" + std::to_string(msg.status) + ", " + std::to_string(msg.data1) + ", " +
                   std::to_string(msg.data2) + ")");
}

void PluginBase::EvaluateScript(std::string_view script) {
    if (mWebView != nullptr) mWebView->EvaluateScript(script);
}

void PluginBase::AttachWebView(platform::WebViewBackend* view, const EditorWindow& window) {
    if (view == nullptr) {
        DetachWebView();
        return;
    }
    mWebView = view;
    mEditorWindow = window;
    view->SetMessageHandler([this](std::string_view json) { HandleWebMessage(json); });
    view->SetLoadedHandler([this] { OnWebContentLoaded(); });
    OnWebViewReady();
}

void PluginBase::DetachWebView() {
    if (mWebView == nullptr) return;
    mWebView->SetMessageHandler(nullptr);
    mWebView->SetLoadedHandler(nullptr);
    mWebView = nullptr;
    mEditorWindow = {};
    OnWebViewDetached();
}

void PluginBase::CloseWebView() {
    if (mWebView != nullptr) mWebView->Close();
}

void PluginBase::SendMidiMsg(const MidiMsg& msg) {
    if (mHost != nullptr) mHost->SendMidi(msg);
}

void PluginBase::SendSysEx(const SysExFrame& frame) {
    if (mHost != nullptr) mHost->SendSysEx(frame);
}

void PluginBase::SetSampleRateAndBlockSize(double rate, int blockSize) {
    mSampleRate.store(rate, std::memory_order_relaxed);
    mBlockSize.store(blockSize, std::memory_order_relaxed);
}

void PluginBase::SetChannelCounts(int inputs, int outputs) {
    mInputChannels.store(std::max(0, inputs), std::memory_order_relaxed);
    mOutputChannels.store(std::max(0, outputs), std::memory_order_relaxed);
}

void PluginBase::ProcessBlock(double** inputs, double** outputs, int frames, const TimeInfo& time) {
    mTimeInfo = time;
    if (!(mTimeInfo.tempo > 0.0)) mTimeInfo.tempo = 120.0;
    MidiMsg msg;
    while (mMidiFromUi.Pop(msg)) {
        msg.offset = 0;
        HandleMidiInput(msg);
    }
    SysExFrame frame;
    while (mSysExFromUi.Pop(frame)) SendSysEx(frame);
    RenderBlock(inputs, outputs, frames);
}

void PluginBase::OnTimer() {
    // Each parameter the audio thread changed goes once, with its value now: a value still queued
    // never overtakes a newer one the host gave meanwhile from its UI thread, which the queue no
    // longer repeats. When the queue was full and lost some, every value goes.
    ParamChange change;
    bool any = false;
    while (mParamsToUi.Pop(change)) {
        if (change.index < 0 || change.index >= NParams()) continue;
        mChangedForUi[static_cast<std::size_t>(change.index)] = true;
        any = true;
    }
    const std::uint64_t dropped = mParamsToUi.Dropped();
    const bool lost = dropped != mParamsToUiDropped;
    mParamsToUiDropped = dropped;
    if (any || lost) {
        for (int i = 0; i < NParams(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (!lost && !mChangedForUi[at]) continue;
            mChangedForUi[at] = false;
            SendParamValueToUi(i, mParams[at].GetNormalized());
        }
    }
    MidiMsg msg;
    while (mMidiToUi.Pop(msg)) SendMidiMsgToUi(msg);
    SysExFrame frame;
    while (mSysExToUi.Pop(frame)) SendSysExMsgToUi(frame);
    OnIdleTick();
}

} // namespace hlv::kit
