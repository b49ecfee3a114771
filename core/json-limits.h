// The limits of JSON taken from outside (files, host state chunks, page messages) and the one
// parser every reader of such JSON uses. Deep nesting is refused before a tree is built: the
// JSON library copies, compares and writes trees recursively, so a few thousand levels would
// overflow a host thread's stack.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

// Nested arrays and objects; none of our documents comes near it (a patch document has 4).
inline constexpr int kMaxJsonDepth = 64;
// The largest JSON text we accept or keep: a file's document, a page message, a preferences or
// bank-state text. A page message of this size carries at most 12 MiB of base64 payload, so
// whatever the page can send is accepted again when read back.
inline constexpr std::size_t kMaxJsonTextBytes = std::size_t{16} << 20;

enum class JsonRefusal {
    kNone,
    kNotJson,  // not valid JSON (comments count as invalid)
    kTooLarge, // longer than the size limit (kMaxJsonTextBytes unless a reader gives its own)
    kTooDeep,  // nested deeper than kMaxJsonDepth
};

// "not valid JSON", "larger than 16777216 bytes" (the default size limit), "nested deeper than
// 64 levels"; empty for kNone.
const char* JsonRefusalText(JsonRefusal refusal);

// Size and nesting of a text, by one pass over it that skips strings; nothing is built. Never
// kNotJson: a text within the limits may still fail to parse. A reader of our own larger files
// (the summary cache) passes its own size limit; the depth limit holds for every text.
JsonRefusal CheckJsonLimits(std::string_view text, std::size_t maxBytes = kMaxJsonTextBytes);

// Parses without exceptions and without comments. A text over the limits or not valid JSON
// gives a discarded value, and `refusal` (when given) says why.
nlohmann::json ParseJsonLimited(std::string_view text, JsonRefusal* refusal = nullptr,
                                std::size_t maxBytes = kMaxJsonTextBytes);
inline nlohmann::json ParseJsonLimited(const std::vector<std::uint8_t>& bytes, JsonRefusal* refusal = nullptr,
                                       std::size_t maxBytes = kMaxJsonTextBytes) {
    return ParseJsonLimited(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), refusal,
                            maxBytes);
}

// "Failed to parse JSON: " + source, then the reason in parentheses when the text was over the
// limits (a text that is merely invalid keeps the short form).
std::string JsonParseErrorText(const std::string& source, JsonRefusal refusal);

} // namespace hlv
