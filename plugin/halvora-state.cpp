// Halvora: the state chunk hosts store in their projects. Layout (little-endian): 362 f64
// plain values (parameters 0..180, then 198..378), then four int32-length strings: the page's
// bank state, the own MKS-80 input and output port names, and the state JSON carrying
// parameters 181..197, their learned CCs and the patch-step CCs. Older chunks, which end after
// one of these parts, load with defaults for what they lack; a chunk cut inside a part is
// refused whole.
#include "plugin/halvora.h"

#include "core/files.h"
#include "core/json-limits.h"
#include "core/logger.h"
#include "presets/bank-state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>

namespace hlv {

namespace {

inline constexpr int kChunkValuesFirstBlock = 181; // parameters 0..180
inline constexpr int kChunkValueCount = 362;       // and their learned CCs 198..378
inline constexpr int kStateJsonVersion = 2;
inline constexpr int kMaxActionCc = 119; // 120..127 are channel-mode messages

struct StateParamKey {
    int index;
    const char* key;
};

// Parameters added after the value array's layout was fixed, in table order.
constexpr std::array<StateParamKey, 17> kStateParamKeys = {{
    {181, "upper.lfo1.sync"},
    {182, "upper.lfo1.syncDiv"},
    {183, "lower.lfo1.sync"},
    {184, "lower.lfo1.syncDiv"},
    {185, "patch.lfo2Sync"},
    {186, "patch.lfo2SyncDiv"},
    {187, "patch.lower.lfo2Sync"},
    {188, "patch.lower.lfo2SyncDiv"},
    {189, "upper.vco1.rangeKnob"},
    {190, "upper.vco1.rangeSemi"},
    {191, "upper.vco2.rangeKnob"},
    {192, "upper.vco2.rangeSemi"},
    {193, "lower.vco1.rangeKnob"},
    {194, "lower.vco1.rangeSemi"},
    {195, "lower.vco2.rangeKnob"},
    {196, "lower.vco2.rangeSemi"},
    {197, "settings.fxMasterBypass"},
}};

constexpr std::array<const char*, 2> kActionKeys = {"patchPrev", "patchNext"};

int ChunkValueIndex(int k) {
    return k < kChunkValuesFirstBlock ? k : kCcMapBase + (k - kChunkValuesFirstBlock);
}

std::size_t Remaining(const kit::ByteChunk& chunk, int pos) {
    return pos >= 0 && static_cast<std::size_t>(pos) <= chunk.Size()
               ? chunk.Size() - static_cast<std::size_t>(pos)
               : 0;
}

// A chunk's parts, read whole before anything changes. A part is absent when the chunk ends
// where it would start, as older chunks do; one that starts and is cut refuses the chunk.
struct StateChunkParts {
    std::array<double, kChunkValueCount> values{};
    std::optional<std::string> bank, input, output, stateJson;
    int end = 0;
};

constexpr std::array<const char*, 4> kTrailingPartNames = {"bank state", "input port name", "output port name",
                                                           "state JSON"};

// The parts, or the name of the part the chunk is cut in.
std::variant<StateChunkParts, const char*> ParseStateChunk(const kit::ByteChunk& chunk, int startPos) {
    if (Remaining(chunk, startPos) < static_cast<std::size_t>(kChunkValueCount) * sizeof(double))
        return "value array";
    StateChunkParts parts;
    int pos = startPos;
    for (double& v : parts.values) pos = chunk.GetDouble(v, pos);
    const std::array<std::optional<std::string>*, 4> trailing = {&parts.bank, &parts.input, &parts.output,
                                                                 &parts.stateJson};
    for (std::size_t i = 0; i < trailing.size() && Remaining(chunk, pos) > 0; ++i) {
        std::string text;
        const int next = chunk.ReadString(text, pos);
        if (next < 0) return kTrailingPartNames[i];
        *trailing[i] = std::move(text);
        pos = next;
    }
    // Bytes after the state JSON are not ours: some hosts hand the rest of their own file.
    parts.end = pos;
    return parts;
}

} // namespace

bool Halvora::WriteStateChunk(kit::ByteChunk& chunk) {
    for (int k = 0; k < kChunkValueCount; ++k)
        chunk.PutDouble(GetParam(ChunkValueIndex(k))->Value());
    chunk.WriteString(BankStateJson());
    chunk.WriteString(mLink->OpenInputName());
    chunk.WriteString(mLink->OpenOutputName());
    chunk.WriteString(SerializeMidiMapState());
    return true;
}

std::string Halvora::SerializeMidiMapState() const {
    // Members in the documented order: "v", "params", "ccMap", "ccActions".
    nlohmann::ordered_json state;
    state["v"] = kStateJsonVersion;
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    nlohmann::ordered_json ccMap = nlohmann::ordered_json::object();
    for (const auto& [index, key] : kStateParamKeys) {
        const IParam* p = GetParam(index);
        params[key] = p->NormalizedFromValue(p->Value());
        const double cc = std::round(GetParam(index + kCcMapBase)->Value());
        if (cc >= 0.0 && cc <= 127.0) ccMap[key] = static_cast<int>(cc);
    }
    state["params"] = std::move(params);
    if (!ccMap.empty()) state["ccMap"] = std::move(ccMap);
    nlohmann::ordered_json actions = nlohmann::ordered_json::object();
    for (std::size_t a = 0; a < kActionKeys.size(); ++a) {
        const int cc = mActionCc[a].load(std::memory_order_relaxed);
        if (cc >= 0 && cc <= 127) actions[kActionKeys[a]] = cc;
    }
    if (!actions.empty()) state["ccActions"] = std::move(actions);
    return state.dump();
}

void Halvora::ApplyStateJson(std::optional<std::string_view> text) {
    nlohmann::json state;
    if (text) {
        JsonRefusal refusal = JsonRefusal::kNone;
        state = ParseJsonLimited(*text, &refusal);
        // Text that merely fails to parse counts as absent, as the format has always had it.
        if (refusal == JsonRefusal::kTooLarge || refusal == JsonRefusal::kTooDeep)
            HLV_LOG("ReadStateChunk: state JSON refused (%s), using defaults", JsonRefusalText(refusal));
    }
    const nlohmann::json& params = JsonObjectMember(state, "params");
    const nlohmann::json& ccMap = JsonObjectMember(state, "ccMap");
    const nlohmann::json& actions = JsonObjectMember(state, "ccActions");

    for (const auto& [index, key] : kStateParamKeys) {
        IParam* p = GetParam(index);
        double n = p->DefaultNormalized();
        if (const auto it = params.find(key); it != params.end() && it->is_number()) {
            const double x = it->get<double>();
            if (std::isfinite(x)) n = std::clamp(x, 0.0, 1.0);
        }
        p->SetNormalized(n);
        ApplyParamChange(index);
        GetParam(index + kCcMapBase)->Set(JsonIntegerMember(ccMap, key, 0, 127).value_or(-1));
    }
    for (std::size_t a = 0; a < kActionKeys.size(); ++a) {
        SetActionCc(static_cast<int>(a), JsonIntegerMember(actions, kActionKeys[a], 0, kMaxActionCc).value_or(-1));
    }
    RebuildCcMap(false);
}

void Halvora::RebuildCcMap(bool force) {
    for (int i = 0; i < kNumSoundParams; ++i) {
        const int cc = MappedCcFromParamValue(GetParam(kCcMapBase + i)->Value());
        auto& entry = mParamCc[static_cast<std::size_t>(i)];
        if (force || entry.load(std::memory_order_relaxed) != cc)
            ResetCcTakeover(i);
        entry.store(cc, std::memory_order_relaxed);
    }
}

bool Halvora::CanReadStateChunk(const kit::ByteChunk& chunk, int startPos) const {
    return std::holds_alternative<StateChunkParts>(ParseStateChunk(chunk, startPos));
}

int Halvora::ReadStateChunk(const kit::ByteChunk& chunk, int startPos) {
    // A cut chunk is refused before anything changes: a host that reports a failed load must
    // leave the sound as it was, not half of another one.
    auto parsed = ParseStateChunk(chunk, startPos);
    if (const auto* cutIn = std::get_if<const char*>(&parsed)) {
        HLV_LOG("ReadStateChunk: chunk ends inside its %s (%zu bytes), nothing changed", *cutIn, chunk.Size());
        return -1;
    }
    StateChunkParts& parts = std::get<StateChunkParts>(parsed);
    for (int k = 0; k < kChunkValueCount; ++k) {
        // Set rounds choices to their step and clamps; a non-finite value takes the default.
        GetParam(ChunkValueIndex(k))->Set(parts.values[static_cast<std::size_t>(k)]);
    }
    for (int i = 0; i < kNumParams; ++i)
        ApplyParamChange(i);
    mFullResendPending.store(true, std::memory_order_relaxed);
    RebuildCcMap(false);
    RestoreDefaultEditorSize();

    std::string bank = parts.bank.value_or("");
    // Kept only when it is text the page could have sent: a project carrying anything larger
    // or deeper would otherwise be written back with every save.
    if (const JsonRefusal refusal = CheckJsonLimits(bank); refusal != JsonRefusal::kNone) {
        HLV_LOG("ReadStateChunk: bank state refused (%s), cleared", JsonRefusalText(refusal));
        bank.clear();
    }
    const bool expanded = BankStateHasExpandedTones(bank);
    {
        std::lock_guard<std::mutex> lock(mBankStateMutex);
        mBankStateJson = std::move(bank);
    }
    mTonesExpanded.store(expanded, std::memory_order_relaxed);
    SetEditorLimitsForTones(expanded);
    mBankRestorePending.store(true, std::memory_order_relaxed);

    // A chunk that ends after its values keeps the port names a restore left pending; one that
    // ends after its bank state clears them; with an input name only, the output port closes.
    if (parts.bank && !parts.input) mLink->ClearPendingPorts();
    if (parts.input) mLink->SetPendingPorts(std::move(*parts.input), parts.output.value_or(""));
    if (parts.stateJson) {
        ApplyStateJson(*parts.stateJson);
    } else {
        ApplyStateJson(std::nullopt);
    }
    return parts.end;
}

} // namespace hlv
