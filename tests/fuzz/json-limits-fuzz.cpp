// Arbitrary text through the limited JSON parser, checked against the JSON library's own
// parser: text the library refuses is refused; text it accepts is accepted exactly when its
// tree, measured without recursion, is at most 64 levels deep, and then parses to the same tree.
// The library ends a text at a NUL byte, so a NUL followed by anything at all (deep brackets
// included) leaves the tree of the text before it, under both. The same text under a small cap
// on the count of values is refused exactly when the tree is too deep or holds more values.
#include "core/json-limits.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A cap that the fuzzer's small inputs reach and pass all the time.
constexpr std::size_t kSmallValueCap = 64;

struct TreeSize {
    int depth = 0;
    std::size_t values = 0; // scalars, arrays and objects; member names are not values
};

TreeSize Measure(const nlohmann::json& root) {
    TreeSize size;
    std::vector<std::pair<const nlohmann::json*, int>> stack = {{&root, 0}};
    while (!stack.empty()) {
        const auto [value, above] = stack.back();
        stack.pop_back();
        ++size.values;
        if (!value->is_structured()) continue;
        size.depth = std::max(size.depth, above + 1);
        for (const auto& child : *value)
            stack.emplace_back(&child, above + 1);
    }
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hlv;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonRefusal refusal = JsonRefusal::kNone;
    const nlohmann::json limited = ParseJsonLimited(text, &refusal);
    if (limited.is_discarded() != (refusal != JsonRefusal::kNone)) std::abort();
    const JsonRefusal capped = CheckJsonLimits(text, kMaxJsonTextBytes, kSmallValueCap);

    const nlohmann::json full = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
    if (full.is_discarded()) {
        if (!limited.is_discarded()) std::abort();
        return 0;
    }
    const TreeSize tree = Measure(full);
    const bool deep = tree.depth > kMaxJsonDepth;
    if (deep != (refusal == JsonRefusal::kTooDeep)) std::abort();
    if (!deep && limited != full) std::abort(); // a comparison that recurses at most 64 levels

    // Under the cap the refusal is the first limit the text passes, so either may be named.
    const bool many = tree.values > kSmallValueCap;
    if ((capped != JsonRefusal::kNone) != (deep || many)) std::abort();
    if (capped == JsonRefusal::kTooDeep && !deep) std::abort();
    if (capped == JsonRefusal::kTooManyValues && !many) std::abort();
    return 0;
}
