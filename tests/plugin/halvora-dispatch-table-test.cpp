// Every tag the page can send: what the dispatch returns, logs and answers.
#include "tests/plugin/halvora-helpers.h"
#include "tests/support/log-capture.h"
#include "tests/plugin/page-messages.h"

#include "core/base64.h"
#include "editor/web-protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace hlv {
namespace {

// Sends each page tag once to a fresh instance with an editor open and checks three outcomes: the
// value the dispatch returns, a log line it must write, and whether a tagged reply script was
// sent. TagCase holds one row; an empty log line means none is required, and a reply tag of 0
// means no reply is expected. Further cases check that a read request made without a clipboard is
// answered at once with empty text, that URLs full of shell characters reach the opener as one
// argument while non-http(s) ones are refused, and that a damaged preferences file is logged at
// load and overwritten by the next change.
struct TagCase {
    const char* name;
    int tag;
    std::string payload;
    // What Tagged must return; false marks payloads the dispatch rejects and tags it does not take
    // from the page.
    bool returns;
    std::string logLine; // a line the dispatch must write; empty: none required
    int replyTag;        // 0: no tagged reply
};

TEST(DispatchTable, EveryTagIsParsedAnsweredAndLogged) {
    // Rows pair each tag's good payload with short, empty or malformed ones; the last three rows
    // are tags the page is not meant to send, and each returns false.
    const std::vector<TagCase> cases = {
        {"resize", kUiResizeEditor, test::ResizePayload(1200, 800), true, "", 0},
        {"resize short", kUiResizeEditor, "1234567", false, "OnMessage[ResizeEditor]: bad payload (size=7)", 0},
        {"resize empty", kUiResizeEditor, "", false, "OnMessage[ResizeEditor]: bad payload (size=0)", 0},
        {"bank state", kUiBankState, R"({"expandedTones":false})", true, "", 0},
        {"preset empty", kUiPresetAction, "", true, "", kUiPresetActionResult},
        {"preset", kUiPresetAction, R"({"operation":"savePatch"})", true,
         "HandlePresetAction[savePatch]: file dialog failed (no file dialogs are available here)",
         kUiPresetActionResult},
        {"prefs", kUiPrefs, R"({"knobMode":"jump"})", true, "UIPrefs: knobMode=0", 0},
        {"prefs malformed", kUiPrefs, "[1]", true, "UIPrefs: ignoring malformed payload (3 bytes)", 0},
        {"url rejected", kUiOpenUrl, "ftp://x", true, "OnMessage[OpenUrl]: rejected non-http(s) url", 0},
        {"url empty", kUiOpenUrl, "", true, "", 0},
        {"port select", kUiMidiPortSelect, R"({"direction":"in","name":"x"})", true, "MidiPortSelect[in]: 'x' -> open=0",
         kUiMidiPortList},
        {"port select empty", kUiMidiPortSelect, "", true, "", kUiMidiPortList},
        {"port refresh", kUiMidiPortRefresh, "", true, "", kUiMidiPortList},
        {"key", kUiForwardKeyEvent, R"({"type":"keydown","code":"KeyA"})", true, "KeyFwd: host=0 mode=send code=KeyA", 0},
        {"key broken", kUiForwardKeyEvent, "{", true, "", 0},
        {"clipboard write", kUiClipboardWrite, "text", true, "OnMessage[ClipboardWrite]: no clipboard is available here", 0},
        {"clipboard read", kUiClipboardReadRequest, "", true, "OnMessage[ClipboardReadRequest]: no clipboard is available here", kUiClipboardReadResult},
        {"learn", kUiMidiLearnRequest, R"({"op":"selectTarget","paramIdx":3})", true, "", 0},
        {"manual", kUiOpenManualPdf, "ja-JP", true, "OnMessage[OpenManualPdf]: manual PDF not found (Halvora-Manual-ja.pdf)", 0},
        {"manual short", kUiOpenManualPdf, "j", true, "OnMessage[OpenManualPdf]: manual PDF not found (Halvora-Manual-en.pdf)", 0},
        {"init", kUiRequestInit, "", true, "OnMessage[RequestInit]: re-sending initial state to UI", 0},
        {"focus", kUiKeyFocusRequest, "1", true, "", 0},
        {"scope", kUiScopeConfig, R"({"view":"wave"})", true, "", 0},
        {"restore is ours", kUiBankStateRestore, "x", false, "", 0},
        {"schema is ours", kUiParamSchema, "x", false, "", 0},
        {"unknown", 299, "x", false, "", 0},
    };
    for (const auto& c : cases) {
        // A fresh instance, editor and log capture for each row, so one row's scripts or log lines
        // cannot satisfy another row's checks.
        test::HalvoraFixture f;
        auto& view = f.Host().OpenEditor();
        test::LogCapture log;
        EXPECT_EQ(f.Tagged(c.tag, c.payload), c.returns) << c.name;
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.Has(c.logLine)) << c.name << ": missing log line '" << c.logLine << "'";
        }
        // Replies are scripts of the form SAMFD(tag, ...); for rows with reply tag 0 the prefix
        // becomes "SAMFD(0, ", which no script may carry.
        const std::string replyPrefix = "SAMFD(" + std::to_string(c.replyTag) + ", ";
        bool replied = false;
        // rfind at position 0 tests whether the script begins with the prefix.
        for (const auto& s : view.Scripts()) replied = replied || s.rfind(replyPrefix, 0) == 0;
        EXPECT_EQ(replied, c.replyTag != 0) << c.name;
    }
}

TEST(DispatchTable, ClipboardReadWithoutAClipboardAnswersWithNoText) {
    test::HalvoraFixture f;
    auto& view = f.Host().OpenEditor();
    f.Tagged(kUiClipboardReadRequest, "");
    // Even without a clipboard the read is answered at once with length 0 and empty text, so the
    // page never waits on an answer that cannot come.
    EXPECT_EQ(view.Scripts().back(), "SAMFD(217, 0, '')");
}

TEST(DispatchTable, HostileUrlsReachTheLauncherAsOneArgumentOrAreRefused) {
    test::FakeOpener opener;
    test::HalvoraFixture f;
    test::LogCapture log;
    const std::string spaced = "http://example.com/a b;touch pwned";
    const std::string quoted = "https://example.com/'\"$(id)`id`";
    // Another scheme, javascript, an uppercase scheme and a leading space are all refused, so the
    // scheme must match in lowercase starting at the first byte.
    for (const std::string& refused : {std::string("file:///etc/passwd"), std::string("javascript:alert(1)"),
                                       std::string("HTTPS://EXAMPLE.COM"), std::string(" http://x")}) {
        EXPECT_TRUE(f.Tagged(kUiOpenUrl, refused));
    }
    const auto lines = log.Lines();
    // Four refused URLs give four identical log lines, while the tag still returns true for each
    // one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnMessage[OpenUrl]: rejected non-http(s) url"), 4);
    f.Tagged(kUiOpenUrl, spaced);
    f.Tagged(kUiOpenUrl, quoted);
    // Two launches run side by side, so their order is the scheduler's.
    auto args = opener.Args(2);
    std::sort(args.begin(), args.end());
    std::vector<std::string> expected{spaced, "end", quoted, "end"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(args, expected);
    // The spaced URL contains ";touch pwned", so a file named pwned would exist only if the
    // address had been run through a shell.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

} // namespace
} // namespace hlv

namespace hlv {
namespace {

TEST(DispatchTable, ADamagedPreferencesFileIsLoggedAndReplacedAtTheNextChange) {
    test::TempDir dir;
    const auto prefs = dir / "config" / "Halvora" / "preferences.json";
    std::filesystem::create_directories(prefs.parent_path());
    // The file is cut off in the middle of a key, so it cannot parse.
    std::ofstream(prefs) << "{\"lang\": \"ja\", \"knobMo";
    // Pointing XDG_CONFIG_HOME at the temporary folder makes the instance read and write this
    // preferences file.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    test::LogCapture log;
    kit::HeadlessHost host;
    auto& p = static_cast<Halvora&>(
        host.Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); }));
    // The damaged text is not kept: the log reports 0 bytes held in memory, and the in-memory JSON
    // is empty.
    EXPECT_TRUE(log.Has("UIPrefs: load failed, keeping 0 bytes in memory (" + prefs.string() + ")"));
    EXPECT_EQ(p.UiPrefs().Json(), "");
    const std::string change = R"({"knobMode":"pickup"})";
    // A change sent straight to OnMessage, with no editor open, still writes the file.
    p.OnMessage(kUiPrefs, -1, static_cast<int>(change.size()), change.data());
    std::ifstream in(prefs);
    // parse with exceptions off yields a discarded value on failure, so equality proves that the
    // file now parses and holds only the new change, without the damaged lang entry.
    EXPECT_EQ(nlohmann::json::parse(in, nullptr, false), nlohmann::json({{"knobMode", "pickup"}}));
}

} // namespace
} // namespace hlv
