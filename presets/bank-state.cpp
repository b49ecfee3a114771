// Bank-state reads and rewrites; see bank-state.h.
#include "presets/bank-state.h"

#include "core/files.h"
#include "core/json-limits.h"

namespace hlv {

namespace {
// The text's object, or null; moved out, never copied.
nlohmann::json ParseObject(std::string_view text) {
    if (text.empty()) return nullptr;
    nlohmann::json j = ParseJsonLimited(text);
    if (!j.is_object()) return nullptr;
    return j;
}
} // namespace

bool BankStateHasExpandedTones(std::string_view text) {
    const nlohmann::json j = ParseObject(text);
    if (!j.is_object()) return false;
    const auto it = j.find("expandedTones");
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> BankStateWithPatchRefs(std::string_view text, const nlohmann::json& patchRef,
                                                  const nlohmann::json& upperRef,
                                                  const nlohmann::json& lowerRef) {
    nlohmann::json j = ParseObject(text);
    if (!j.is_object()) return std::nullopt;
    j["patch"] = patchRef;
    j["upperTone"] = upperRef;
    j["lowerTone"] = lowerRef;
    // A file name that is not valid UTF-8 may reach a reference; it is replaced, never thrown.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string BankStatePatchPath(std::string_view text) {
    return JsonStringMember(JsonObjectMember(ParseObject(text), "patch"), "path", "");
}

} // namespace hlv
