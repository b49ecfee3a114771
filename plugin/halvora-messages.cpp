// Halvora: messages from and to the editor page.
#include "plugin/halvora.h"

#include "core/files.h"
#include "core/json-limits.h"
#include "core/logger.h"
#include "editor/manual-pdf.h"
#include "editor/page-init.h"
#include "editor/web-protocol.h"
#include "platform/folders.h"
#include "platform/launch.h"
#include "presets/bank-state.h"

#include <limits>

namespace hlv {

namespace {
// A null pointer or a size below 1 gives an empty view. Otherwise the view points at the caller's
// bytes without copying, so it is valid only while data is. Example: size 0 with non-null data
// gives an empty view.
std::string_view PayloadText(int size, const void* data) {
    if (data == nullptr || size < 1) return {};
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}
} // namespace

void Halvora::SendMessageToUi(int msgTag, int size, const void* data) {
    // Pending parameter values are flushed first, so the page receives them before this message
    // and not after it.
    FlushPageParams();
    EvaluateScript(BuildSamfdScript(msgTag, size, data));
}

void Halvora::SendJsonToUi(int msgTag, const nlohmann::json& json) {
    // The text stays alive until SendMessageToUi returns, which covers the script built from it.
    const std::string text = JsonToUiText(json);
    SendMessageToUi(msgTag, static_cast<int>(text.size()), text.data());
}

void Halvora::HandleWebMessage(std::string_view text) {
    // Key pass-through messages are dropped before parsing. Invalid messages are logged and then
    // fall through to the no-op case in the switch.
    if (IsKeyPassThroughMessage(text)) return;
    const PageMessage m = ParsePageMessage(text);
    if (m.kind == PageMessage::Kind::kInvalid) HLV_LOG("OnMessage: refused page message (%s)", m.refusal.c_str());
    switch (m.kind) {
    case PageMessage::Kind::kSetParam: SetParamFromUi(m.paramIdx, m.value); break;
    case PageMessage::Kind::kBeginGesture: BeginParamGesture(m.paramIdx); break;
    case PageMessage::Kind::kEndGesture: EndParamGesture(m.paramIdx); break;
    case PageMessage::Kind::kMidi: QueueMidiFromUi(kit::MidiMsg{0, m.status, m.data1, m.data2}); break;
    case PageMessage::Kind::kTagged:
        // Empty data is passed as null, so OnMessage's PayloadText yields an empty view for it.
        OnMessage(m.msgTag, m.ctrlTag, static_cast<int>(m.data.size()), m.data.empty() ? nullptr : m.data.data());
        break;
    case PageMessage::Kind::kKeyEvent:
    case PageMessage::Kind::kInvalid: break;
    }
}

// Always returns true, the value OnMessage uses for a handled message.
bool Halvora::Unavailable(const char* what) {
    HLV_LOG("OnMessage: %s is not available in this build", what);
    return true;
}

// Limits are ordered {minWidth, maxWidth, minHeight, maxHeight}, as the resize handler reads them.
// The effect is fixed at 900x200. The instrument allows widths from 910 and heights from 650, or
// from 1000 with expanded tones.
void Halvora::SetEditorLimitsForTones(bool expanded) {
    if (mVariant == PluginVariant::kEffect) {
        SetEditorLimits({900, 900, 200, 200});
    } else {
        SetEditorLimits({910, 100000, expanded ? 1000 : 650, 100000});
    }
    // An editor opened for expanded tones is offered as tall as they need.
    if (mHostSizing) mHostSizing->SetContentMinimumHeight(Limits().minHeight);
}

bool Halvora::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
    (void)ctrlTag;
    const std::string_view text = PayloadText(dataSize, data);
    // Returns false for unknown tags and bad or non-positive resize payloads, and true for
    // everything else, including payloads that are dropped or refused.
    switch (msgTag) {
    case kUiResizeEditor: {
        const auto size = DecodeResizeEditorPayload(static_cast<const std::uint8_t*>(data), dataSize);
        if (!size) {
            HLV_LOG("OnMessage[ResizeEditor]: bad payload (size=%d)", dataSize);
            return false;
        }
        int w = size->first, h = size->second;
        if (w <= 0 || h <= 0) {
            HLV_LOG("OnMessage[ResizeEditor]: refused size %dx%d", w, h);
            return false;
        }
        // AAX sizing is tried first, then host sizing, each clamped to the current limits. Only
        // when neither exists does the plain resize request below run.
        if (mAaxSizing) {
            const EditorLimits l = Limits();
            mAaxSizing->ResizeEditor(w, h, {l.minWidth, l.maxWidth, l.minHeight, l.maxHeight});
            return true;
        }
        if (mHostSizing) {
            const EditorLimits l = Limits();
            mHostSizing->ResizeEditor(w, h, {l.minWidth, l.maxWidth, l.minHeight, l.maxHeight});
            return true;
        }
        // The effect ignores the requested size and asks for 900x200, matching its fixed limits.
        if (mVariant == PluginVariant::kEffect) {
            w = 900;
            h = 200;
        }
        RequestEditorResize(w, h);
        return true;
    }
    case kUiBankState: {
        // The gate stays closed from PushRestoredBankState until its script completes. Bank states
        // posted in that window come from the page's old state and are discarded, yet still count
        // as handled.
        if (mBankRestoreGate.Closed()) {
            HLV_LOG("OnMessage[BankState]: dropped %d bytes sent before the page applied the restored bank state",
                    dataSize);
            return true;
        }
        // The page's own bank state is small and flat; one over the JSON limits would be
        // stored and then written into every saved project, so it is refused here.
        if (const JsonRefusal refusal = CheckJsonLimits(text); refusal != JsonRefusal::kNone) {
            HLV_LOG("OnMessage[BankState]: refused (%s)", JsonRefusalText(refusal));
            return true;
        }
        {
            // The lock covers only the copy into mBankStateJson. The expanded-tones check and the
            // limit update below work on the message text outside the lock.
            std::lock_guard<std::mutex> lock(mBankStateMutex);
            mBankStateJson.assign(text);
        }
        const bool expanded = BankStateHasExpandedTones(text);
        mTonesExpanded.store(expanded, std::memory_order_relaxed);
        // Expanded tones raise the instrument's minimum editor height from 650 to 1000.
        SetEditorLimitsForTones(expanded);
        return true;
    }
    case kUiPresetAction:
        // An empty preset payload is answered with an error status under the action name
        // "unknown".
        if (text.empty()) {
            SendJsonToUi(kUiPresetActionResult, MakeOperationStatus("unknown", "error", "Preset action payload is empty"));
            return true;
        }
        HandlePresetAction(text);
        return true;
    case kUiPrefs:
        // An empty payload clears the preferences in memory, and any other payload saves them.
        // Either way the knob mode is re-read from the result.
        if (text.empty()) {
            mUiPrefs.ClearInMemory();
        } else {
            mUiPrefs.Save(text);
        }
        mKnobMode.store(mUiPrefs.ApplyKnobMode(), std::memory_order_relaxed);
        return true;
    case kUiOpenUrl:
        OpenUrl(text);
        return true;
    case kUiMidiPortSelect:
        // An empty payload only asks for the list again.
        if (text.empty()) {
            SendMidiPortList();
        } else {
            mLink->SelectPort(text);
        }
        return true;
    case kUiMidiPortRefresh: SendMidiPortList(); return true;
    case kUiForwardKeyEvent: {
        if (text.empty()) return true;
        // Anything but a JSON object is ignored. keyCode outside 0..0xFFFF or absent becomes 0. A
        // flag is true only for a JSON boolean true, so "shiftKey": 1 gives false.
        const auto j = ParseJsonLimited(text);
        if (!j.is_object()) return true;
        platform::ForwardedKey key;
        key.type = JsonStringMember(j, "type", "");
        key.code = JsonStringMember(j, "code", "");
        key.keyCode = JsonIntegerMember(j, "keyCode", 0, 0xFFFF).value_or(0);
        const auto flag = [&j](const char* name) {
            const auto it = j.find(name);
            return it != j.end() && it->is_boolean() && it->get<bool>();
        };
        key.repeat = flag("repeat");
        key.shiftKey = flag("shiftKey");
        key.ctrlKey = flag("ctrlKey");
        key.altKey = flag("altKey");
        key.metaKey = flag("metaKey");
        // Only keydown events are logged.
        if (key.type == "keydown") {
            HLV_LOG("KeyFwd: host=%d mode=%s code=%s", static_cast<int>(Api()), HostKeyModeFor(Api(), HostName()),
                    key.code.c_str());
        }
        // The standalone window has none: GTK ran its accelerators before the page saw the key,
        // so sending it again would run a shortcut twice.
        if (platform::KeySink* sink = EditorHostWindow().keySink) sink->Send(key);
        return true;
    }
    case kUiClipboardWrite:
        if (!text.empty()) WriteClipboardText(text);
        return true;
    case kUiClipboardReadRequest: ReadClipboardText(); return true;
    case kUiMidiLearnRequest: HandleMidiLearnRequest(text); return true;
    case kUiOpenManualPdf:
        OpenManualPdf(text);
        return true;
    case kUiRequestInit:
        HLV_LOG("OnMessage[RequestInit]: re-sending initial state to UI");
        SendInitialUiState(true);
        return true;
    case kUiKeyFocusRequest: return true;
    case kUiScopeConfig: ApplyScopeConfig(text); return true;
    // Only the exact text "hidden" hides the page. An empty or any other payload counts as
    // visible.
    case kUiPageVisibility: SetPageVisible(text != "hidden"); return true;
    default: return false;
    }
}

// Failures are only logged, and the page receives no answer for a write.
void Halvora::WriteClipboardText(std::string_view text) {
    platform::Clipboard* clipboard = EditorHostWindow().clipboard;
    if (clipboard == nullptr) {
        HLV_LOG("OnMessage[ClipboardWrite]: no clipboard is available here");
    } else if (!clipboard->WriteText(text)) {
        HLV_LOG("OnMessage[ClipboardWrite]: the clipboard refused %zu bytes", text.size());
    }
}

void Halvora::ReadClipboardText() {
    platform::Clipboard* clipboard = EditorHostWindow().clipboard;
    if (clipboard == nullptr) {
        // The page hears what an empty clipboard answers.
        HLV_LOG("OnMessage[ClipboardReadRequest]: no clipboard is available here");
        // With no clipboard the page still gets an empty result, so its read request is always
        // answered.
        SendMessageToUi(kUiClipboardReadResult, 0, nullptr);
        return;
    }
    // The callback holds only a weak reference to mClipboardReads. Once that is released, a late
    // answer is dropped instead of reaching this object.
    clipboard->RequestText([this, alive = std::weak_ptr<int>(mClipboardReads)](platform::ClipboardText answer) {
        if (alive.expired()) return;
        // Text over the clipboard limit arrives as an empty answer, and only the log records the
        // refused size.
        if (answer.refusedBytes > 0) {
            HLV_LOG("OnMessage[ClipboardReadRequest]: answered empty (the clipboard holds %zu bytes, over %zu)",
                    answer.refusedBytes, platform::kClipboardTextLimit);
        }
        SendMessageToUi(kUiClipboardReadResult, static_cast<int>(answer.text.size()),
                        answer.text.empty() ? nullptr : answer.text.data());
    });
}

void Halvora::OpenUrl(std::string_view url) {
    if (url.empty()) return;
    const bool https = url.size() > 7 && url.substr(0, 8) == "https://";
    const bool http = url.substr(0, 7) == "http://";
    if (!https && !http) {
        HLV_LOG("OnMessage[OpenUrl]: rejected non-http(s) url");
        return;
    }
    // An argument vector, never a shell string: the URL cannot become a command.
    platform::OpenWithDesktop(std::string(url));
}

void Halvora::OpenManualPdf(std::string_view language) {
    // The language picks the file name, and the candidates combine this module's location and the
    // documents folder. A manual that is not found is only logged, and no notice is shown.
    const std::string file = ManualPdfFileName(language);
    // The installed data folder stands where the Windows build looks under Program Files.
    const auto found = FindManualPdf(ManualPdfCandidates(file, platform::ThisModuleFile(), DocumentsFolder()));
    if (found.empty()) {
        HLV_LOG("OnMessage[OpenManualPdf]: manual PDF not found (%s)", file.c_str());
        return;
    }
    // Watched, not merely started: the opener's end tells whether a viewer took the file.
    mManualOpener.Open(found, std::string(language),
                       [this](const auto& pdf, const auto& lang, const auto& why) {
                           // The opener calls this only when it ends without a viewer taking the
                           // file.
                           ReportManualNotOpened(pdf, lang, why);
                       });
}

void Halvora::ReportManualNotOpened(const std::filesystem::path& pdf, const std::string& language,
                                    const std::string& why) {
    HLV_LOG("OnMessage[OpenManualPdf]: no viewer opened %s (%s)", PathToUtf8(pdf).c_str(), why.c_str());
    // The notice is shown only where dialogs are available. Without them the failure is only
    // logged.
    if (platform::FileDialogs* dialogs = Dialogs())
        dialogs->ShowNotice(DialogOwner(), Config().productName, ManualNotOpenedText(language, pdf));
}

} // namespace hlv
