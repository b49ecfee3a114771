// Limited JSON parsing; see json-limits.h.
#include "core/json-limits.h"

namespace hlv {

const char* JsonRefusalText(JsonRefusal refusal) {
    switch (refusal) {
    case JsonRefusal::kNone: return "";
    case JsonRefusal::kNotJson: return "not valid JSON";
    case JsonRefusal::kTooLarge: return "larger than 16777216 bytes";
    case JsonRefusal::kTooDeep: return "nested deeper than 64 levels";
    }
    return "";
}

static_assert(kMaxJsonTextBytes == 16777216 && kMaxJsonDepth == 64, "JsonRefusalText names the limits");

JsonRefusal CheckJsonLimits(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes) return JsonRefusal::kTooLarge;
    // Outside strings every bracket is structure; inside, a backslash hides the next byte, so
    // an escaped quote cannot end the string. For text the parser accepts, this depth is the
    // tree's; for any other text the parser stops at the first fault, whatever the count.
    int depth = 0;
    bool inString = false;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > kMaxJsonDepth) return JsonRefusal::kTooDeep;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return JsonRefusal::kNone;
}

nlohmann::json ParseJsonLimited(std::string_view text, JsonRefusal* refusal, std::size_t maxBytes) {
    JsonRefusal why = CheckJsonLimits(text, maxBytes);
    nlohmann::json value(nlohmann::json::value_t::discarded);
    if (why == JsonRefusal::kNone) {
        value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
        if (value.is_discarded()) why = JsonRefusal::kNotJson;
    }
    if (refusal != nullptr) *refusal = why;
    return value;
}

std::string JsonParseErrorText(const std::string& source, JsonRefusal refusal) {
    std::string text = "Failed to parse JSON: " + source;
    if (refusal == JsonRefusal::kTooLarge || refusal == JsonRefusal::kTooDeep) {
        text += " (";
        text += JsonRefusalText(refusal);
        text += ')';
    }
    return text;
}

} // namespace hlv
