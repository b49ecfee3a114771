// The limits of JSON taken from outside (files, host state chunks, page messages) and the one
// parser every reader of such JSON uses. Deep nesting is refused before a tree is built: the
// JSON library copies, compares and writes trees recursively, so a few thousand levels would
// overflow a host thread's stack. A reader of one kind of document may also cap the count of
// values, since a tree costs tens of bytes per value however few bytes of text each takes.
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
// No cap on the count of values (the default).
inline constexpr std::size_t kAnyJsonValueCount = SIZE_MAX;

enum class JsonRefusal {
    kNone,
    kNotJson,       // not valid JSON (comments count as invalid)
    kTooLarge,      // longer than the size limit (kMaxJsonTextBytes unless a reader gives its own)
    kTooDeep,       // nested deeper than kMaxJsonDepth
    kTooManyValues, // more values (scalars, arrays and objects, not member names) than the reader takes
};

// "not valid JSON", "larger than 16777216 bytes" (the default size limit), "nested deeper than
// 64 levels", "too many values"; empty for kNone.
const char* JsonRefusalText(JsonRefusal refusal);

// Size, nesting and value count of a text, by one pass over it that skips strings; nothing is
// built. Never kNotJson: a text within the limits may still fail to parse. A reader of our own
// larger files (the summary cache) passes its own size limit, a reader of one kind of document
// its own value cap; the depth limit holds for every text. The parser ends a text at a NUL byte
// (outside a string; inside one it is an error), so the pass ends there too.
JsonRefusal CheckJsonLimits(std::string_view text, std::size_t maxBytes = kMaxJsonTextBytes,
                            std::size_t maxValues = kAnyJsonValueCount);

// Parses without exceptions and without comments. A text over the limits or not valid JSON
// gives a discarded value, and `refusal` (when given) says why.
nlohmann::json ParseJsonLimited(std::string_view text, JsonRefusal* refusal = nullptr,
                                std::size_t maxBytes = kMaxJsonTextBytes,
                                std::size_t maxValues = kAnyJsonValueCount);
inline nlohmann::json ParseJsonLimited(const std::vector<std::uint8_t>& bytes, JsonRefusal* refusal = nullptr,
                                       std::size_t maxBytes = kMaxJsonTextBytes,
                                       std::size_t maxValues = kAnyJsonValueCount) {
    return ParseJsonLimited(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            refusal, maxBytes, maxValues);
}

// The limit a text passed, as error texts name it: "larger than 16777216 bytes", "nested deeper
// than 64 levels", "more than <maxValues> values" ("too many values" without a cap); empty for
// kNone and kNotJson.
std::string JsonLimitText(JsonRefusal refusal, std::size_t maxValues = kAnyJsonValueCount);

// "Failed to parse JSON: " + source, then the limit in parentheses when the text was over the
// limits (a text that is merely invalid keeps the short form).
std::string JsonParseErrorText(const std::string& source, JsonRefusal refusal,
                               std::size_t maxValues = kAnyJsonValueCount);

} // namespace hlv
