// Halvora: the CC map and MIDI learn. The audio thread applies incoming controllers to their
// parameters and hands learn events, page echoes and patch steps to the idle tick; the UI
// thread edits the map through the CC-map parameters (so hosts save and automate it), the page's
// learn requests and MIDI map files.
#include "plugin/halvora.h"

#include "core/files.h"
#include "core/json-limits.h"
#include "core/logger.h"
#include "editor/web-protocol.h"
#include "params/fx-knob-layouts.h"
#include "platform/file-dialogs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace hlv {

namespace {
constexpr int kMaxCcValue = 127;
// A controller at 64 or above counts as pressed; an action fires on the step from below 64 to 64
// or above.
constexpr int kRisingEdge = 64;
// Tolerance for calling two normalized values equal.
constexpr double kSameValue = 1e-9;

bool IsLearnAction(int target) { return MidiLearnActionIndex(target) >= 0; }
bool IsValidLearnTarget(int target) { return IsLearnAction(target) || IsMappableParam(target); }

// A learn request's "paramIdx" or "cc": its value when it is an integer that fits, else -1.
// A number that does not fit is refused with a log line, never wrapped onto a target.
int LearnInteger(const nlohmann::json& j, const char* name) {
    const auto it = j.find(name);
    // A missing member, or one that is not an integer (a float, a string), gives -1 with no log
    // line.
    if (it == j.end() || !it->is_number_integer()) return -1;
    const auto v = JsonIntegerMember(j, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!v) HLV_LOG("OnMessage[MidiLearnRequest]: refused \"%s\" (out of range)", name);
    return v.value_or(-1);
}

// The stored value is (cc + 1) / 128, so 0 stays free for "no CC": CC 0 gives 1/128, CC 127 gives
// 1.0, and -1 or anything above 127 gives 0.
double CcMapNormalized(int cc) { return cc >= 0 && cc <= kMaxCcValue ? (cc + 1) / 128.0 : 0.0; }

std::filesystem::path DefaultMidiMapPath() { return SettingsFolder() / kDefaultMidiMapFileName; }
} // namespace

// ---- Audio thread --------------------------------------------------------------------------

void Halvora::TakeCcResetRequests(int i) {
    // Each request bumps the counter, and the audio thread compares it with the last count it saw;
    // several requests between two calls are folded into one reset.
    const auto k = static_cast<std::size_t>(i);
    const std::uint32_t requested = mCcTakeoverResets[k].load(std::memory_order_acquire);
    if (requested == mCcTakeoverResetsSeen[k]) return;
    mCcTakeoverResetsSeen[k] = requested;
    mCcTakeover[k] = CcTakeoverState{};
}

int Halvora::RemapFxTarget(int index) const {
    // An index in an FX slot stands for a knob position, not a fixed parameter: position 0 is the
    // slot's type, and position p is the p-th knob the current effect shows, counting only knobs
    // whose controlling parameter leaves them visible.
    if (index < kFxSlotBase || index >= kFxSlotBase + kNumFxSlots * kFxSlotStride) return -1;
    const int base = kFxSlotBase + kFxSlotStride * ((index - kFxSlotBase) / kFxSlotStride);
    const int position = (index - kFxSlotBase) % kFxSlotStride;
    const double typeValue = GetParam(base)->Value();
    // `!(typeValue >= 0.0)` also refuses NaN; position 0 and an unknown type map to no target.
    if (position == 0 || !(typeValue >= 0.0) || typeValue >= kNumFxLayoutTypes) return -1;
    const FxKnobLayout& layout = kFxKnobLayouts[static_cast<std::size_t>(typeValue)];
    int shown = 0;
    for (int k = 0; k < layout.knobCount; ++k) {
        const FxKnobSlot& knob = layout.knobs[static_cast<std::size_t>(k)];
        const double control = knob.paramOffset >= 0 ? GetParam(base + 1 + knob.paramOffset)->GetNormalized() : 0.0;
        if (!FxKnobVisible(knob, control)) continue;
        if (++shown == position) return base + 1 + knob.offset;
    }
    return -1;
}

void Halvora::ApplyMappedCc(int cc, int value) {
    // CCs from kFirstUnlearnableCc upward are never mapped.
    if (cc < 0 || cc >= kFirstUnlearnableCc) return;
    value = std::clamp(value, 0, kMaxCcValue);
    if (mLearnActive.load(std::memory_order_relaxed)) {
        // Nothing moves while learning; a controller only names itself for the target.
        const int target = mLearnTarget.load(std::memory_order_relaxed);
        if (IsValidLearnTarget(target)) mLearnEventQueue.Push({target, cc}); // a full ring drops it
        return;
    }
    // With the counter-based reset, the value last seen is forgotten, so the first press after an
    // assignment counts even at 64 or above. Action 0 steps the patch back and the other steps it
    // forward. Example: values 0, 70, 100, 30, 90 give two steps, at 70 and at 90.
    for (std::size_t a = 0; a < mActionCc.size(); ++a) {
        if (mActionCc[a].load(std::memory_order_relaxed) != cc) continue;
        const std::uint32_t requested = mActionCcResets[a].load(std::memory_order_acquire);
        if (requested != mActionCcResetsSeen[a]) {
            mActionCcResetsSeen[a] = requested;
            mActionCcLast[a] = -1;
        }
        const int previous = mActionCcLast[a];
        mActionCcLast[a] = value;
        if (value >= kRisingEdge && previous < kRisingEdge) mPatchStepQueue.Push(a == 0 ? -1 : 1);
    }
    // The mode is clamped, so a stray stored value still selects one of the known modes.
    const int mode = std::clamp(mKnobMode.load(std::memory_order_relaxed), static_cast<int>(kKnobJump),
                                static_cast<int>(kKnobScaling));
    const double v = value / 127.0;
    for (int i = 0; i < kNumSoundParams; ++i) {
        if (mParamCc[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) != cc) continue;
        int t = i;
        // Only an FX slot's type parameter is used as it stands; its other indices go through
        // RemapFxTarget and are skipped when no visible knob answers.
        if (i >= kFxSlotBase && (i - kFxSlotBase) % kFxSlotStride != 0) t = RemapFxTarget(i);
        if (t < 0) continue;
        // Takeover state is kept per mapped index `i`, not per remapped target `t`.
        TakeCcResetRequests(i);
        CcTakeoverState& state = mCcTakeover[static_cast<std::size_t>(i)];
        IParam* param = GetParam(t);
        const double cur = param->GetNormalized();
        bool apply = false;
        double n = v;
        if (mode == kKnobJump) {
            apply = true;
        } else if (mode == kKnobPickup) {
            // Pickup applies when the parameter is still where this controller last set it, when
            // the controller is within half a step of the parameter, or when the parameter lies
            // between the previous and the new CC value (the knob swept past it). Example:
            // normalized 0.5 is position 63.5, and a move from 60 to 66 takes it.
            const double position = 127.0 * cur;
            apply = (state.lastSetNormalized >= 0.0 && std::abs(cur - state.lastSetNormalized) <= kSameValue) ||
                    std::abs(value - position) <= 0.5 ||
                    (state.lastCcValue >= 0 && position >= std::min(value, state.lastCcValue) &&
                     position <= std::max(value, state.lastCcValue));
            // Forgetting the last set value stops a later move of the parameter back onto that
            // value from counting as "still ours".
            if (!apply) state.lastSetNormalized = -1.0;
        } else {
            // Scaling starts again from the parameter's current value whenever something other
            // than this controller moved it.
            if (state.anchor < 0.0 || state.lastSetNormalized < 0.0 ||
                std::abs(cur - state.lastSetNormalized) > kSameValue)
                state.anchor = cur;
            // Scaling spreads the controller's remaining travel over the parameter's remaining
            // range, so 127 always reaches 1.0 and 0 always reaches 0. Example: anchor 0.5, last
            // 64, new 96: n = 0.5 + 32 × 0.5 / 63 ≈ 0.754. Neither divisor can be 0, since a rise
            // needs last < 127 and a fall needs last > 0. The first value after a reset only
            // records where the controller is.
            if (state.lastCcValue >= 0 && value != state.lastCcValue) {
                const int d = value - state.lastCcValue;
                n = d > 0 ? state.anchor + d * (1.0 - state.anchor) / (127 - state.lastCcValue)
                          : state.anchor + d * state.anchor / state.lastCcValue;
                n = std::clamp(n, 0.0, 1.0);
                apply = true;
            }
        }
        if (apply) {
            param->SetNormalized(n);
            ApplyParamChange(t);
            // The value is read back from the parameter, so the next comparison uses what the
            // parameter holds.
            state.lastSetNormalized = param->GetNormalized();
            if (mode != kKnobPickup) state.anchor = n;
            mCcUiQueue.Push({t, state.lastSetNormalized}); // a full ring drops the echo only
        }
        // The value is kept even when nothing was applied, so the pickup sweep test compares
        // against the previous message.
        state.lastCcValue = value;
    }
}

// ---- UI thread: editing the map ---------------------------------------------------------------

void Halvora::AssignCcToParam(int index, int cc) {
    if (index < 0 || index >= kNumSoundParams) return;
    // The change goes through the CC-map parameter so the host saves and automates it; the echo
    // flag is restored to its earlier value, not cleared, which keeps an outer suppression in
    // force.
    const bool suppressed = mSuppressSysExEcho.exchange(true);
    SetParamFromUi(kCcMapBase + index, CcMapNormalized(cc));
    mSuppressSysExEcho.store(suppressed);
}

void Halvora::SetActionCc(int action, int cc) {
    if (action < 0 || action > 1) return;
    const auto a = static_cast<std::size_t>(action);
    // A CC outside 0 to kFirstUnlearnableCc - 1 is stored as -1, that is, unassigned. The counter
    // bump makes the audio thread forget the last value it saw.
    mActionCc[a].store(cc >= 0 && cc < kFirstUnlearnableCc ? cc : -1, std::memory_order_relaxed);
    mActionCcResets[a].fetch_add(1, std::memory_order_release);
}

void Halvora::ClearMidiMap() {
    for (int i = 0; i < kNumSoundParams; ++i) AssignCcToParam(i, -1);
    SetActionCc(0, -1);
    SetActionCc(1, -1);
}

void Halvora::SendMidiLearnState() {
    nlohmann::json assignments = nlohmann::json::object();
    for (int i = 0; i < kNumSoundParams; ++i) {
        // Only assigned CCs are listed; actions are keyed by kMidiLearnPatchPrev + action.
        const int cc = ParamCc(i);
        if (cc >= 0 && cc <= kMaxCcValue) assignments[std::to_string(i)] = cc;
    }
    for (int a = 0; a < 2; ++a) {
        const int cc = ActionCc(a);
        if (cc >= 0 && cc <= kMaxCcValue) assignments[std::to_string(kMidiLearnPatchPrev + a)] = cc;
    }
    const int target = LearnTarget();
    nlohmann::json state = {{"active", LearnActive()},
                            {"selectedParamIdx", target >= 0 ? nlohmann::json(target) : nlohmann::json(nullptr)},
                            {"assignments", std::move(assignments)}};
    SendJsonToUi(kUiMidiLearnState, state);
}

void Halvora::ApplyLearnEvents() {
    bool applied = false;
    LearnEvent event;
    while (mLearnEventQueue.Pop(event)) {
        // Events whose CC does not fit their target are dropped. Learn mode stays on; only the
        // target is cleared, and only when something was assigned.
        if (IsLearnAction(event.target) && event.cc >= 0 && event.cc < kFirstUnlearnableCc) {
            SetActionCc(MidiLearnActionIndex(event.target), event.cc);
            applied = true;
        } else if (IsMappableParam(event.target) && event.cc >= 0 && event.cc <= kMaxCcValue) {
            AssignCcToParam(event.target, event.cc);
            applied = true;
        }
    }
    if (!applied) return;
    mLearnTarget.exchange(-1);
    SendMidiLearnState();
}

void Halvora::HandleMidiLearnRequest(std::string_view payload) {
    if (payload.empty()) return;
    const auto j = ParseJsonLimited(payload);
    if (!j.is_object()) return;
    const std::string op = JsonStringMember(j, "op", "");
    // Read once for every op; -1 when missing or out of range.
    const int p = LearnInteger(j, "paramIdx");
    if (op == "setActive") {
        const auto it = j.find("active");
        const bool active = it != j.end() && it->is_boolean() && it->get<bool>();
        mLearnActive.store(active, std::memory_order_relaxed);
        if (!active) mLearnTarget.store(-1, std::memory_order_relaxed);
    } else if (op == "selectTarget") {
        mLearnTarget.store(IsValidLearnTarget(p) ? p : -1, std::memory_order_relaxed);
    } else if (op == "assign") {
        // A missing or negative "cc" assigns nothing, as 120 and above do; it never clears.
        const int cc = LearnInteger(j, "cc");
        if (cc >= 0 && cc < kFirstUnlearnableCc) {
            if (IsLearnAction(p)) {
                SetActionCc(MidiLearnActionIndex(p), cc);
            } else if (IsMappableParam(p)) {
                AssignCcToParam(p, cc);
            }
        }
        // The target is cleared even when nothing was assigned.
        mLearnTarget.store(-1, std::memory_order_relaxed);
    } else if (op == "clearTarget") {
        if (IsLearnAction(p)) {
            SetActionCc(MidiLearnActionIndex(p), -1);
        } else if (p >= 0 && p < kNumSoundParams) {
            AssignCcToParam(p, -1);
        }
    } else if (op == "clearAll") {
        ClearMidiMap();
    } else if (op == "save") {
        // File ops answer through ReplyMidiMapOp when their dialog or write finishes, not with the
        // learn state; an unknown op sends nothing.
        SaveMidiMapFile();
        return;
    } else if (op == "load") {
        LoadMidiMapFile();
        return;
    } else if (op == "setDefault") {
        SaveDefaultMidiMap();
        return;
    } else {
        return;
    }
    SendMidiLearnState();
}

// ---- UI thread: map files ------------------------------------------------------------------

MidiMap Halvora::CurrentMidiMap() const {
    MidiMap map;
    for (int i = 0; i < kNumSoundParams; ++i) map.paramCc[static_cast<std::size_t>(i)] = ParamCc(i);
    for (int a = 0; a < kMidiMapActionCount; ++a) map.actionCc[static_cast<std::size_t>(a)] = ActionCc(a);
    return map;
}

void Halvora::ReplyMidiMapOp(const char* op, const char* status, const std::string& message,
                             const std::filesystem::path& path) {
    SendJsonToUi(kUiMidiLearnActionResult, MidiMapOpResult(op, status, message, path));
}

void Halvora::ChooseMidiMapFile(const char* op, platform::DialogMode mode,
                                std::function<void(const std::filesystem::path& file)> then) {
    platform::FileDialogRequest request;
    request.owner = DialogOwner();
    request.kind = platform::kDialogMidiMap;
    request.mode = mode;
    request.initialFolder = LibraryRoot();
    if (mode == platform::DialogMode::kSave) request.defaultName = "MidiMap";
    // The callback does nothing once the object held by mMapDialogs has been released, so an
    // answer that comes late is dropped.
    auto done = [this, alive = std::weak_ptr<int>(mMapDialogs), op,
                 then = std::move(then)](platform::DialogResult chosen) {
        if (alive.expired()) return;
        if (chosen.Chosen()) {
            then(chosen.Path());
        } else if (chosen.Failed()) {
            HLV_LOG("MidiMap[%s]: file dialog failed (%s)", op, chosen.error.c_str());
            ReplyMidiMapOp(op, "error", platform::DialogFailureText(chosen), {});
        } else {
            ReplyMidiMapOp(op, "cancel", "", {});
        }
    };
    if (platform::FileDialogs* dialogs = Dialogs()) {
        dialogs->ShowFileDialog(request, std::move(done));
    } else {
        // With no dialog service, the same callback runs at once with a failure, so the page still
        // gets an error reply.
        done({platform::DialogOutcome::kFailed, {}, kNoFileDialogs});
    }
}

void Halvora::SaveMidiMapFile() {
    ChooseMidiMapFile("save", platform::DialogMode::kSave, [this](const std::filesystem::path& file) {
        std::string error;
        const auto name = [this](int i) { return GetParam(i)->Name(); };
        if (!WriteMidiMapFile(file, CurrentMidiMap(), name, error)) {
            ReplyMidiMapOp("save", "error", error, {});
            return;
        }
        ReplyMidiMapOp("save", "ok", "", file);
    });
}

void Halvora::LoadMidiMapFile() {
    ChooseMidiMapFile("load", platform::DialogMode::kOpen, [this](const std::filesystem::path& file) {
        nlohmann::json document;
        std::string error;
        if (!ReadMidiMapFile(file, document, error)) {
            ReplyMidiMapOp("load", "error", error, {});
            return;
        }
        if (!IsMidiMapDocument(document)) {
            ReplyMidiMapOp("load", "error", "Not a Halvora MIDI map file (.hvm)", {});
            return;
        }
        // Read in full before anything changes; later entries for the same target win.
        const auto params = ReadMidiMapParams(document);
        const auto actions = ReadMidiMapActions(document);
        // Clearing first leaves every target the file does not name unassigned.
        ClearMidiMap();
        for (const MidiMapAssignment& entry : params) AssignCcToParam(entry.paramIdx, entry.cc);
        for (const MidiMapAssignment& entry : actions) SetActionCc(entry.action, entry.cc);
        SendMidiLearnState();
        ReplyMidiMapOp("load", "ok", "", file);
    });
}

void Halvora::SaveDefaultMidiMap() {
    const std::filesystem::path path = DefaultMidiMapPath();
    std::string error;
    const auto name = [this](int i) { return GetParam(i)->Name(); };
    if (!WriteMidiMapFile(path, CurrentMidiMap(), name, error)) {
        ReplyMidiMapOp("setDefault", "error", error, {});
        return;
    }
    HLV_LOG("MidiMap: saved default map to %s", PathToUtf8(path).c_str());
    ReplyMidiMapOp("setDefault", "ok", "", path);
}

void Halvora::LoadDefaultMidiMap() {
    const std::filesystem::path path = DefaultMidiMapPath();
    std::error_code ec;
    // A missing default map is not an error; the error_code form keeps a filesystem error from
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    nlohmann::json document;
    std::string error;
    if (!ReadMidiMapFile(path, document, error)) {
        HLV_LOG("MidiMap: default map load failed (%s)", error.c_str());
        return;
    }
    if (!IsMidiMapDocument(document)) {
        HLV_LOG("MidiMap: %s is not a MIDI map file, ignoring", PathToUtf8(path).c_str());
        return;
    }
    const auto params = ReadMidiMapParams(document);
    const auto actions = ReadMidiMapActions(document);
    // During construction: set directly, no host to tell yet.
    for (const MidiMapAssignment& entry : params) {
        GetParam(kCcMapBase + entry.paramIdx)->Set(entry.cc);
        ApplyParamChange(kCcMapBase + entry.paramIdx);
    }
    for (const MidiMapAssignment& entry : actions) SetActionCc(entry.action, entry.cc);
    HLV_LOG("MidiMap: applied default map (%d assignments) from %s", static_cast<int>(params.size() + actions.size()),
            PathToUtf8(path).c_str());
}

} // namespace hlv
