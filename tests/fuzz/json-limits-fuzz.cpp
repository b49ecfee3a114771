// Arbitrary text through the limited JSON parser, checked against the JSON library's own
// parser: text the library refuses is refused; text it accepts is accepted exactly when its
// tree, measured without recursion, is at most 64 levels deep, and then parses to the same tree.
#include "core/json-limits.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

int Depth(const nlohmann::json& root) {
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> stack = {{&root, 0}};
    while (!stack.empty()) {
        const auto [value, above] = stack.back();
        stack.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, above + 1);
        for (const auto& child : *value)
            stack.emplace_back(&child, above + 1);
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hlv;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonRefusal refusal = JsonRefusal::kNone;
    const nlohmann::json limited = ParseJsonLimited(text, &refusal);
    if (limited.is_discarded() != (refusal != JsonRefusal::kNone)) std::abort();

    const nlohmann::json full = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
    if (full.is_discarded()) {
        if (!limited.is_discarded()) std::abort();
        return 0;
    }
    const bool deep = Depth(full) > kMaxJsonDepth;
    if (deep != (refusal == JsonRefusal::kTooDeep)) std::abort();
    if (!deep && limited != full) std::abort(); // a comparison that recurses at most 64 levels
    return 0;
}
