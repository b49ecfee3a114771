// Limited JSON parsing; see json-limits.h.
#include "core/json-limits.h"

namespace hlv {

const char* JsonRefusalText(JsonRefusal refusal) {
    switch (refusal) {
    case JsonRefusal::kNone: return "";
    case JsonRefusal::kNotJson: return "not valid JSON";
    case JsonRefusal::kTooLarge: return "larger than 16777216 bytes";
    case JsonRefusal::kTooDeep: return "nested deeper than 64 levels";
    case JsonRefusal::kTooManyValues: return "too many values";
    }
    return "";
}

static_assert(kMaxJsonTextBytes == 16777216 && kMaxJsonDepth == 64, "JsonRefusalText names the limits");

JsonRefusal CheckJsonLimits(std::string_view text, std::size_t maxBytes, std::size_t maxValues) {
    if (text.size() > maxBytes) return JsonRefusal::kTooLarge;
    // Outside strings every bracket is structure; inside, a backslash hides the next byte, so
    // an escaped quote cannot end the string. For text the parser accepts, this depth is the
    // tree's; for any other text the parser stops at the first fault, whatever the count.
    // Values are counted the same way: the root, then one per comma and one for the first
    // element of every container that is not empty.
    int depth = 0;
    std::size_t values = 1;
    bool inString = false;
    bool opened = false; // the last structural byte opened a container
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\0') break; // where the parser's text ends (or, in a string, where it fails)
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (opened && c != ']' && c != '}' && ++values > maxValues) return JsonRefusal::kTooManyValues;
        opened = false;
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > kMaxJsonDepth) return JsonRefusal::kTooDeep;
            opened = true;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        case ',':
            if (++values > maxValues) return JsonRefusal::kTooManyValues;
            break;
        default: break;
        }
    }
    return JsonRefusal::kNone;
}

nlohmann::json ParseJsonLimited(std::string_view text, JsonRefusal* refusal, std::size_t maxBytes,
                                std::size_t maxValues) {
    JsonRefusal why = CheckJsonLimits(text, maxBytes, maxValues);
    nlohmann::json value(nlohmann::json::value_t::discarded);
    if (why == JsonRefusal::kNone) {
        value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
        if (value.is_discarded()) why = JsonRefusal::kNotJson;
    }
    if (refusal != nullptr) *refusal = why;
    return value;
}

std::string JsonLimitText(JsonRefusal refusal, std::size_t maxValues) {
    if (refusal == JsonRefusal::kTooManyValues && maxValues != kAnyJsonValueCount)
        return "more than " + std::to_string(maxValues) + " values";
    return refusal == JsonRefusal::kNotJson ? "" : JsonRefusalText(refusal);
}

std::string JsonParseErrorText(const std::string& source, JsonRefusal refusal, std::size_t maxValues) {
    std::string text = "Failed to parse JSON: " + source;
    if (const std::string limit = JsonLimitText(refusal, maxValues); !limit.empty()) text += " (" + limit + ")";
    return text;
}

} // namespace hlv
