// Migration of older patch documents; see patch-migrate.h.
#include "presets/patch-migrate.h"

#include "params/param-layout.h"

#include <string>

namespace hlv {

int MigrateLegacyPatch(PatchTarget& target, const nlohmann::json& params, nlohmann::json& applied) {
    // Any value type under the key marks a document that already has the Lower settings.
    if (!params.is_object() || params.contains("patch.lower.octaveShift")) return 0;
    for (int i = 0; i < kCommonParamCount; ++i) {
        const double n = target.PatchParamNormalized(kUpperCommonBase + i);
        target.SetPatchParamNormalized(kLowerCommonBase + i, n);
        applied[std::to_string(kLowerCommonBase + i)] = n;
    }
    return kCommonParamCount;
}

} // namespace hlv
