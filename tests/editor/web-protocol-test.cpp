/*
 * Tests the wire format between native code and the page: SAMFD scripts with base64 payloads,
 * parsing of the page's JSON messages and their refusal texts, the key pass-through check,
 * operation status objects, UTF-8 repair in JSON text, packed parameter-value records and the
 * resize payload. Every function here is called directly on literal input, with no view or plug-in
 * involved.
 */
#include "editor/web-protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace hlv {
namespace {

TEST(SamfdScript, CarriesBase64WithLengthPlusOneOrNothing) {
    const std::uint8_t four[] = {1, 2, 3, 4};
    // Four bytes encode to eight base64 characters, and the length field is that count plus one:
    // 9.
    EXPECT_EQ(BuildSamfdScript(203, 4, four), "SAMFD(203, 9, 'AQIDBA==')");
    // A size of zero gives length 0 and an empty literal, whether the data pointer is null or not,
    // and a negative tag is written as given.
    EXPECT_EQ(BuildSamfdScript(210, 0, nullptr), "SAMFD(210, 0, '')");
    EXPECT_EQ(BuildSamfdScript(-1, 0, four), "SAMFD(-1, 0, '')");
    // Quotes and script in a payload can only ever appear base64-encoded.
    const char* evil = "');alert(1);//";
    // Because the payload is base64-encoded, only the two enclosing quotes remain, so the payload
    // cannot end the string literal early.
    const std::string s = BuildSamfdScript(217, static_cast<int>(std::strlen(evil)), evil);
    EXPECT_EQ(s.find("alert"), std::string::npos);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\''), 2);
}

TEST(PageMessage, ParsesEachKindAndRejectsBrokenOnes) {
    struct Case {
        const char* text;
        PageMessage::Kind kind;
    };
    using K = PageMessage::Kind;
    // SAMFUI counts as tagged with or without "data". A missing "value", a string "paramIdx" or a
    // missing "msgTag" each make a message invalid, as do unknown kinds, text that is not JSON,
    // and an array.
    for (const Case c : {Case{R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})", K::kSetParam},
                         Case{R"({"msg":"BPCFUI","paramIdx":3})", K::kBeginGesture},
                         Case{R"({"msg":"EPCFUI","paramIdx":3})", K::kEndGesture},
                         Case{R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})", K::kMidi},
                         Case{R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""})", K::kTagged},
                         Case{R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1})", K::kTagged},
                         Case{R"({"msg":"SPVFUI","paramIdx":3})", K::kInvalid},
                         Case{R"({"msg":"SPVFUI","paramIdx":"3","value":0.5})", K::kInvalid},
                         Case{R"({"msg":"SAMFUI","ctrlTag":-1,"data":""})", K::kInvalid},
                         Case{R"({"msg":"XYZ"})", K::kInvalid}, Case{"not json", K::kInvalid},
                         Case{"[1,2]", K::kInvalid}}) {
        EXPECT_EQ(ParsePageMessage(c.text).kind, c.kind) << c.text;
    }
    const auto m = ParsePageMessage(R"({"msg":"SPVFUI","paramIdx":7,"value":0.5})");
    EXPECT_EQ(m.paramIdx, 7);
    EXPECT_DOUBLE_EQ(m.value, 0.5);
}

TEST(PageMessage, RefusalsSayWhy) {
    struct Case {
        std::string text;
        std::string refusal;
    };
    // 65 nested arrays inside the object go one level past the 64-level limit.
    const std::string deep = R"({"msg":"SPVFUI","paramIdx":3,"value":0.5,"x":)" + std::string(65, '[') + std::string(65, ']') + "}";
    // Blanks pad a message to the limit at the least cost to the parser.
    const std::string tagged = R"({"msg":"SAMFUI","msgTag":205,"data":"e30="})";
    // Spaces pad the message to one byte over kMaxPageMessageBytes, which the refusal text states
    // as 16777216.
    const std::string large = tagged + std::string(kMaxPageMessageBytes + 1 - tagged.size(), ' ');
    const Case cases[] = {
        {"not json", "8 bytes, not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"msg":7})", R"(no "msg")"},
        {R"({"msg":"XYZ"})", "unknown kind"},
        {deep, std::to_string(deep.size()) + " bytes, nested deeper than 64 levels"},
        {large, std::to_string(large.size()) + " bytes, larger than 16777216 bytes"},
        {R"({"msg":"SPVFUI","paramIdx":3})", R"(SPVFUI: "value" is not a number)"},
        {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60})", R"(SMMFUI: "dataByte2" is not an integer in 0..127)"},
        {R"({"msg":"SAMFUI","ctrlTag":-1,"data":""})", R"(SAMFUI: "msgTag" is not an integer in -2147483648..2147483647)"},
    };
    for (const auto& c : cases) {
        const PageMessage m = ParsePageMessage(c.text);
        EXPECT_EQ(m.kind, PageMessage::Kind::kInvalid) << c.text.substr(0, 80);
        EXPECT_EQ(m.refusal, c.refusal) << c.text.substr(0, 80);
    }
    // At the limit itself a message is taken.
    const PageMessage atLimit = ParsePageMessage(std::string_view(large).substr(0, kMaxPageMessageBytes));
    EXPECT_EQ(atLimit.kind, PageMessage::Kind::kTagged);
    EXPECT_EQ(std::string(atLimit.data.begin(), atLimit.data.end()), "{}");
}

TEST(PageMessage, DecodesTaggedPayloadsAndStopsAtForeignCharacters) {
    auto m = ParsePageMessage(R"({"msg":"SAMFUI","msgTag":205,"ctrlTag":-1,"data":"eyJhIjoxfQ=="})");
    EXPECT_EQ(std::string(m.data.begin(), m.data.end()), R"({"a":1})");
    // Decoding stops at the first character outside base64: "YWJj" gives "abc" and everything
    // after "!" is dropped; a number in "data" yields no bytes.
    m = ParsePageMessage(R"({"msg":"SAMFUI","msgTag":205,"ctrlTag":-1,"data":"YWJj!ZGVm"})");
    EXPECT_EQ(std::string(m.data.begin(), m.data.end()), "abc");
    m = ParsePageMessage(R"({"msg":"SAMFUI","msgTag":205,"ctrlTag":-1,"data":42})");
    EXPECT_TRUE(m.data.empty());
}

TEST(PageMessage, OnlyARealKeyMessageIsPassedThrough) {
    EXPECT_TRUE(IsKeyPassThroughMessage(R"({"msg":"SKPFUI","keyCode":65})"));
    // Only the "msg" field decides: "SKPFUI" in another field does not count, nor does text that
    // is not JSON.
    EXPECT_FALSE(IsKeyPassThroughMessage(R"({"msg":"SAMFUI","msgTag":202,"data":"","name":"SKPFUI"})"));
    EXPECT_FALSE(IsKeyPassThroughMessage("SKPFUI not json"));
    EXPECT_FALSE(IsKeyPassThroughMessage(R"({"msg":"SPVFUI","paramIdx":1,"value":0})"));
}

TEST(OperationStatus, OmitsAnEmptyMessage) {
    // Keys come out sorted, and "message" appears only when it is non-empty.
    EXPECT_EQ(JsonToUiText(MakeOperationStatus("unknown", "error", "Preset action payload is empty")),
              R"({"message":"Preset action payload is empty","operation":"unknown","status":"error"})");
    EXPECT_EQ(JsonToUiText(MakeOperationStatus("savePatch", "ok")), R"({"operation":"savePatch","status":"ok"})");
}

TEST(JsonToUiText, KeepsUtf8AndReplacesInvalidBytes) {
    EXPECT_EQ(JsonToUiText({{"n", "Flöte"}}), "{\"n\":\"Flöte\"}");
    // "\xC3" opens a two-byte sequence, but "(" is not a continuation byte, so only "\xC3" becomes
    // U+FFFD (EF BF BD) and "(b" is kept.
    EXPECT_EQ(JsonToUiText({{"n", std::string("a\xC3(b")}}), "{\"n\":\"a\xEF\xBF\xBD(b\"}");
}

TEST(ParamRealValue, RecordsArePackedLittleEndian) {
    // Each record is 12 bytes: a little-endian 4-byte index and then a little-endian double. 1.0
    // is 0x3FF0000000000000, so its last two bytes are F0 3F, and 395 is 0x018B, so the second
    // record starts 8B 01.
    const auto bytes = EncodeParamRealValues({{1, 1.0}, {395, -2.5}});
    ASSERT_EQ(bytes.size(), 24u);
    const std::vector<std::uint8_t> first{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12), first);
    EXPECT_EQ(bytes[12], 0x8B);
    EXPECT_EQ(bytes[13], 0x01);
}

TEST(ResizeEditorPayload, NeedsEightBytes) {
    // Two little-endian 32-bit integers: 0x049C is 1180 wide and 0x02F8 is 760 high; seven bytes
    // or a null pointer give no size.
    const std::uint8_t p[] = {0x9C, 0x04, 0, 0, 0xF8, 0x02, 0, 0};
    const auto size = DecodeResizeEditorPayload(p, 8);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, std::make_pair(1180, 760));
    EXPECT_FALSE(DecodeResizeEditorPayload(p, 7).has_value());
    EXPECT_FALSE(DecodeResizeEditorPayload(nullptr, 8).has_value());
}

} // namespace
} // namespace hlv
