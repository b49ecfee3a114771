// Tag 212: a forwarded key reaches the window's key sink with every field the page sent, and
// goes nowhere when the window has none (the standalone, whose accelerators already ran).
#include "tests/plugin/halvora-helpers.h"
#include "tests/support/log-capture.h"

#include "editor/web-protocol.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

struct RecordingKeySink : platform::KeySink {
    std::vector<platform::ForwardedKey> keys;
    bool Send(const platform::ForwardedKey& key) override {
        keys.push_back(key);
        return true;
    }
};

TEST(HalvoraKeyForwarding, KeysReachTheSinkWithTheirFields) {
    test::HalvoraFixture f;
    RecordingKeySink sink;
    f.Host().OpenEditor({{}, nullptr, nullptr, &sink});
    f.Tagged(kUiForwardKeyEvent, R"({"type":"keydown","key":"s","code":"KeyS","keyCode":83,"repeat":true,)"
                                 R"("shiftKey":false,"ctrlKey":true,"altKey":true,"metaKey":false})");
    f.Tagged(kUiForwardKeyEvent, R"({"type":"keyup","code":"ShiftLeft","keyCode":70000,"shiftKey":"yes"})");
    f.Tagged(kUiForwardKeyEvent, "[1]");
    ASSERT_EQ(sink.keys.size(), 2u);
    const auto& a = sink.keys[0];
    EXPECT_EQ(a.type, "keydown");
    EXPECT_EQ(a.code, "KeyS");
    EXPECT_EQ(a.keyCode, 83);
    EXPECT_TRUE(a.repeat);
    EXPECT_FALSE(a.shiftKey);
    EXPECT_TRUE(a.ctrlKey);
    EXPECT_TRUE(a.altKey);
    EXPECT_FALSE(a.metaKey);
    const auto& b = sink.keys[1];
    EXPECT_EQ(b.type, "keyup");
    EXPECT_EQ(b.keyCode, 0); // out of range: not wrapped onto another key
    EXPECT_FALSE(b.shiftKey); // only true counts
}

TEST(HalvoraKeyForwarding, WithoutASinkTheKeyIsOnlyLogged) {
    test::HalvoraFixture f;
    f.Host().OpenEditor();
    test::LogCapture log;
    EXPECT_TRUE(f.Tagged(kUiForwardKeyEvent, R"({"type":"keydown","code":"Comma","ctrlKey":true})"));
    EXPECT_TRUE(log.Has("KeyFwd: host=0 mode=send code=Comma"));
    for (const auto& line : log.Lines()) EXPECT_EQ(line.find("not available"), std::string::npos) << line;
}

} // namespace
} // namespace hlv
