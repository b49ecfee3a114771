// Building and applying patch documents; see patch-apply.h.
#include "presets/patch-apply.h"

#include "core/files.h"
#include "core/version.h"
#include "presets/patch-document.h"
#include "presets/patch-migrate.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace hlv {

namespace {
const char* ToneMember(ToneSide side) {
    return side == ToneSide::kLower ? "toneB" : "toneA";
}

int ToneOffset(ToneSide side, int lowerOffset) {
    return side == ToneSide::kLower ? lowerOffset : 0;
}

// Sets one parameter from a document value and records it. Outside numbers are clamped to
// 0..1; a non-finite one (never valid JSON, but a caller may build it) takes the default.
void SetAndRecord(PatchTarget& target, int index, double x, nlohmann::json& applied) {
    x = std::isfinite(x) ? std::clamp(x, 0.0, 1.0)
                         : std::clamp(target.PatchParamDefaultNormalized(index), 0.0, 1.0);
    target.SetPatchParamNormalized(index, x);
    applied[std::to_string(index)] = x;
}

const nlohmann::json* NumberMember(const nlohmann::json& params, const char* key) {
    if (!params.is_object()) return nullptr;
    const auto it = params.find(key);
    return it != params.end() && it->is_number() ? &*it : nullptr;
}

int Rows(std::span<const ParamKeyEntry> table, int rows) {
    return std::clamp(rows, 0, static_cast<int>(table.size()));
}
} // namespace

nlohmann::json ParamsToJson(const PatchTarget& target, std::span<const ParamKeyEntry> table, int rows,
                            int offset) {
    nlohmann::json out = nlohmann::json::object();
    for (int r = 0; r < Rows(table, rows); ++r) {
        const ParamKeyEntry& e = table[static_cast<std::size_t>(r)];
        const double n = target.PatchParamNormalized(e.index + offset);
        out[e.key] = std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
    }
    return out;
}

nlohmann::json BuildToneSection(const PatchTarget& target, ToneSide side) {
    nlohmann::json params =
        ParamsToJson(target, kToneParamKeys, kToneParamKeyCount, ToneOffset(side, kLowerToneKeyOffset));
    params.update(ParamsToJson(target, kToneLfoSyncKeys, kToneLfoSyncKeyCount,
                               ToneOffset(side, kLowerLfoSyncKeyOffset)));
    params.update(
        ParamsToJson(target, kToneRangeKeys, kToneRangeKeyCount, ToneOffset(side, kLowerRangeKeyOffset)));
    return {{"modelRevision", kToneModelRevision}, {"params", std::move(params)}};
}

nlohmann::json BuildPatchDocument(const PatchTarget& target) {
    return {{"format", kPatchFormat},
            {"formatVersion", kPatchFormatVersion},
            {"kind", kPatchKind},
            {"createdWith", {{"name", "Halvora"}, {"version", kVersion}}},
            {"patch",
             {{"params", ParamsToJson(target, kPatchParamKeys, kPatchParamKeyCount, 0)},
              {"toneA", BuildToneSection(target, ToneSide::kUpper)},
              {"toneB", BuildToneSection(target, ToneSide::kLower)}}}};
}

int ApplyParamsJson(PatchTarget& target, const nlohmann::json& params, std::span<const ParamKeyEntry> table,
                    int rows, int offset, nlohmann::json& applied) {
    if (!params.is_object()) return 0;
    int count = 0;
    for (int r = 0; r < Rows(table, rows); ++r) {
        const ParamKeyEntry& e = table[static_cast<std::size_t>(r)];
        if (const nlohmann::json* v = NumberMember(params, e.key)) {
            SetAndRecord(target, e.index + offset, v->get<double>(), applied);
            ++count;
        }
    }
    return count;
}

int ApplyMissingParamDefaults(PatchTarget& target, const nlohmann::json& params,
                              std::span<const ParamKeyEntry> table, int rows, int offset,
                              nlohmann::json& applied) {
    int count = 0;
    for (int r = 0; r < Rows(table, rows); ++r) {
        const ParamKeyEntry& e = table[static_cast<std::size_t>(r)];
        if (NumberMember(params, e.key) != nullptr) continue;
        const int index = e.index + offset;
        SetAndRecord(target, index, target.PatchParamDefaultNormalized(index), applied);
        ++count;
    }
    return count;
}

int ApplyToneSection(PatchTarget& target, const nlohmann::json& toneParams, ToneSide side,
                     nlohmann::json& applied) {
    const int o2 = ToneOffset(side, kLowerLfoSyncKeyOffset);
    const int o4 = ToneOffset(side, kLowerRangeKeyOffset);
    int count = ApplyParamsJson(target, toneParams, kToneParamKeys, kToneParamKeyCount,
                                ToneOffset(side, kLowerToneKeyOffset), applied);
    count += ApplyParamsJson(target, toneParams, kToneLfoSyncKeys, kToneLfoSyncKeyCount, o2, applied);
    count +=
        ApplyMissingParamDefaults(target, toneParams, kToneLfoSyncKeys, kToneLfoSyncKeyCount, o2, applied);
    count += ApplyParamsJson(target, toneParams, kToneRangeKeys, kToneRangeKeyCount, o4, applied);
    count += ApplyMissingParamDefaults(target, toneParams, kToneRangeKeys, kToneRangeKeyCount, o4, applied);
    return count;
}

void ApplyPatchDocument(PatchTarget& target, const nlohmann::json& patch, nlohmann::json& applied) {
    const bool locked = std::trunc(target.PatchParamValue(kEffectChainLockParam)) != 0.0;
    target.ArmTransitionMute(kPatchLoadDipSeconds);
    target.SilenceEngine(ToneSide::kUpper);
    target.SilenceEngine(ToneSide::kLower);
    if (!locked) target.ResetActiveEffects();

    const nlohmann::json& params = JsonObjectMember(patch, "params");
    // With the lock on, the effect rows are neither read nor defaulted: the chain keeps its
    // types and settings.
    ApplyParamsJson(target, params, kPatchParamKeys, locked ? kPatchParamLockedRows : kPatchParamKeyCount, 0,
                    applied);
    MigrateLegacyPatch(target, params, applied);
    ApplyMissingParamDefaults(target, params, kLfo2SyncKeys, kLfo2SyncKeyCount, 0, applied);
    ApplyToneSection(target, JsonObjectMember(JsonObjectMember(patch, "toneA"), "params"), ToneSide::kUpper,
                     applied);
    ApplyToneSection(target, JsonObjectMember(JsonObjectMember(patch, "toneB"), "params"), ToneSide::kLower,
                     applied);
}

void ApplyToneFromDocument(PatchTarget& target, const nlohmann::json& document, ToneSide source,
                           ToneSide destination, nlohmann::json& applied) {
    const nlohmann::json& tone = JsonObjectMember(JsonObjectMember(document, "patch"), ToneMember(source));
    target.ArmTransitionMute(kToneLoadDipSeconds);
    target.SilenceEngine(destination);
    ApplyToneSection(target, JsonObjectMember(tone, "params"), destination, applied);
}

} // namespace hlv
