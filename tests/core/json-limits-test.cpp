#include "core/json-limits.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace hlv {
namespace {

std::string NestedArrays(int depth, const std::string& inner = "") {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

std::string NestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += R"({"a":)";
    text += "1";
    text += std::string(static_cast<std::size_t>(depth), '}');
    return text;
}

struct RefusalCase {
    const char* name;
    std::string text;
    JsonRefusal refusal;
};

// Each text parses, or is refused for its reason and gives a discarded value.
void ExpectRefusals(std::span<const RefusalCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonRefusal refusal = JsonRefusal::kNotJson;
        const nlohmann::json j = ParseJsonLimited(c.text, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(j.is_discarded(), c.refusal != JsonRefusal::kNone);
    }
}

TEST(JsonLimits, SixtyFourLevelsParseAndOneMoreIsRefused) {
    const RefusalCase cases[] = {
        {"64 arrays", NestedArrays(64), JsonRefusal::kNone},
        {"65 arrays", NestedArrays(65), JsonRefusal::kTooDeep},
        {"64 objects", NestedObjects(64), JsonRefusal::kNone},
        {"65 objects", NestedObjects(65), JsonRefusal::kTooDeep},
        {"32 arrays around 33 objects", NestedArrays(32, NestedObjects(33)), JsonRefusal::kTooDeep},
        {"siblings never add up", "[" + Repeated(NestedArrays(63) + ",", 500) + "1]", JsonRefusal::kNone},
        {"a million levels", NestedArrays(1000000), JsonRefusal::kTooDeep},
        {"deep but cut short", std::string(1000, '['), JsonRefusal::kTooDeep},
        {"shallow and broken", "[[1,]", JsonRefusal::kNotJson},
        {"comments are not JSON", "[1] // note", JsonRefusal::kNotJson},
        {"empty text", "", JsonRefusal::kNotJson},
    };
    ExpectRefusals(cases);
    EXPECT_EQ(ParseJsonLimited(NestedObjects(64))["a"]["a"]["a"].size(), 1u);
}

TEST(JsonLimits, BracketsInsideStringsAreText) {
    // Quotes hidden by a backslash do not end a string; a backslash hidden by another does not
    // hide the quote after it. Either way only the real brackets count.
    const std::string brackets(200, '[');
    const RefusalCase cases[] = {
        {"plain string", R"({"s":")" + brackets + R"("})", JsonRefusal::kNone},
        {"escaped quote inside", R"({"s":"\")" + brackets + R"(\""})", JsonRefusal::kNone},
        {"escaped backslash ends the string", R"(["\\",)" + NestedArrays(64) + "]", JsonRefusal::kTooDeep},
        {"escaped backslash, 63 after", R"(["\\",)" + NestedArrays(63) + "]", JsonRefusal::kNone},
        {"unicode escapes", R"(["\u005b\u005b\"[", 1])", JsonRefusal::kNone},
        {"key full of braces", R"({"{{{{{{{{":1})", JsonRefusal::kNone},
    };
    ExpectRefusals(cases);
}

// The parser ends a text at a NUL byte: whatever follows one is no part of the document, for
// the limits either. Inside a string a NUL is an error.
TEST(JsonLimits, ANulByteEndsTheTextForTheLimitsAsForTheParser) {
    const std::string nul(1, '\0');
    const RefusalCase cases[] = {
        {"null, NUL, 70 levels", "null" + nul + NestedArrays(70), JsonRefusal::kNone},
        {"a document, NUL, a million levels", "[1]" + nul + std::string(1000000, '['), JsonRefusal::kNone},
        {"NUL inside the brackets", "[[1]" + nul + NestedArrays(70) + "]", JsonRefusal::kNotJson},
        {"NUL in a string", "[\"a" + nul + "\"," + NestedArrays(70) + "]", JsonRefusal::kNotJson},
        {"65 levels before the NUL", NestedArrays(65) + nul, JsonRefusal::kTooDeep},
        {"NUL first", nul + "[1]", JsonRefusal::kNotJson},
    };
    ExpectRefusals(cases);
    EXPECT_EQ(ParseJsonLimited("[1]" + nul + "[[[["), nlohmann::json::array({1}));
}

// A reader's cap on the count of values: every scalar, array and object counts, member names
// do not, and what follows a NUL does not either.
TEST(JsonLimits, AValueCapCountsEveryValueOfTheTreeAndNoMore) {
    struct CapCase {
        const char* name;
        std::string text;
        std::size_t values; // the tree's count, so a cap of one less refuses it
    };
    const CapCase cases[] = {
        {"a scalar in an array", "[7]", 2},
        {"empty containers with blanks", "[ [ ] , { }\n]", 3},
        {"nested empties", "[[[]],[[]]]", 5},
        {"object members, names not counted", R"({"a":1,"b":[true,null],"c":{}})", 6},
        {"brackets and commas in strings", R"(["[,]{,}", "\",["])", 3},
        {"a NUL ends the count", std::string("[1,2]") + '\0' + ",3,4", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonRefusal refusal = JsonRefusal::kNotJson;
        EXPECT_FALSE(ParseJsonLimited(c.text, &refusal, kMaxJsonTextBytes, c.values).is_discarded());
        EXPECT_TRUE(ParseJsonLimited(c.text, &refusal, kMaxJsonTextBytes, c.values - 1).is_discarded());
        EXPECT_EQ(refusal, JsonRefusal::kTooManyValues);
    }
    EXPECT_EQ(CheckJsonLimits("[" + Repeated("[],", 1000000) + "[]]"), JsonRefusal::kNone)
        << "no cap by default";
}

TEST(JsonLimits, TextsLongerThanTheCapAreRefusedUnread) {
    // Padded with blanks, which cost the parser least.
    std::string text = "[1]" + std::string(kMaxJsonTextBytes - 3, ' ');
    EXPECT_EQ(CheckJsonLimits(text), JsonRefusal::kNone);
    EXPECT_EQ(ParseJsonLimited(text), nlohmann::json::array({1}));
    text += ' ';
    JsonRefusal refusal = JsonRefusal::kNone;
    EXPECT_TRUE(ParseJsonLimited(text, &refusal).is_discarded());
    EXPECT_EQ(refusal, JsonRefusal::kTooLarge);
}

TEST(JsonLimits, ErrorTextsNameTheSourceAndAnyLimit) {
    EXPECT_EQ(JsonParseErrorText("a.hvp", JsonRefusal::kNotJson), "Failed to parse JSON: a.hvp");
    EXPECT_EQ(JsonParseErrorText("a.hvp", JsonRefusal::kTooDeep),
              "Failed to parse JSON: a.hvp (nested deeper than 64 levels)");
    EXPECT_EQ(JsonParseErrorText("a.hvp", JsonRefusal::kTooLarge),
              "Failed to parse JSON: a.hvp (larger than 16777216 bytes)");
    EXPECT_EQ(JsonParseErrorText("a.hvp", JsonRefusal::kTooManyValues, 16384),
              "Failed to parse JSON: a.hvp (more than 16384 values)");
}

} // namespace
} // namespace hlv
