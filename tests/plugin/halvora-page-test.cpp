/*
 * Tests how the editor page reaches the web view and what state the native side pushes once the
 * page reports it has loaded. A global environment points TMPDIR at a fresh folder before any test
 * runs, and LogText reads the logger's file back so tests can check its lines. Classify turns each
 * script the recording view evaluated into a Call: SAMFD with its base64 payload decoded, SPVFD
 * with index and value text, or other. Calls, Outline, FindTag and RoomsTold reduce that list to
 * what tests compare. The fixtures open the editor, drive FinishLoading or idle ticks, and
 * RoomWindow stands in for a host window whose size, scale and screen room a test changes.
 */
#include "tests/plugin/halvora-helpers.h"

#include "core/base64.h"
#include "core/files.h"
#include "core/logger.h"
#include "editor/page-cache.h"
#include "editor/page-init.h"
#include "editor/web-protocol.h"
#include "kit/param-schema.h"
#include "ui/embedded-page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <regex>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// The log goes to a folder of this test program, so parallel test programs never share it.
class LogFolder : public ::testing::Environment {
public:
    // Runs once before any test; mkdtemp fills in the X's of name in place, so name then holds the
    // created folder, and setenv's third argument 1 overwrites any TMPDIR already set.
    void SetUp() override {
        char name[] = "/tmp/hlv-page-log-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mPath = name;
        setenv("TMPDIR", name, 1);
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(mPath, ec);
    }

private:
    fs::path mPath;
};
// gtest takes ownership of the environment; the pointer is kept only so the registration happens
// at static initialization, before main runs the tests.
[[maybe_unused]] const auto* const kLogFolder = ::testing::AddGlobalTestEnvironment(new LogFolder);

// Reads the whole log file as bytes; a log that cannot be opened yields an empty string, so find
// checks then fail rather than crash.
std::string LogText() {
    std::ifstream in(Logger::Instance().Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One script the native side evaluated, classified.
struct Call {
    std::string kind; // "SAMFD", "SPVFD" or "other"
    int tag = 0;      // SAMFD tag or SPVFD index
    // Decoded bytes for SAMFD, the whole script for other, empty for SPVFD.
    std::string payload;
    std::string value; // SPVFD value text
};

// Example: "SAMFD(211, 9, 'c3ludGg=')" gives comma 9 and open 12, tag "211", base64 from index 15
// up to the closing "')", payload "synth", and a declared length of 9, which is 8 base64
// characters plus one.
Call Classify(const std::string& script) {
    // Parsed by hand: std::regex recurses per character and overflows on the schema's size.
    static const std::regex spvfd(R"(^SPVFD\((\d+), ([^)]*)\)$)");
    std::smatch m;
    Call c;
    // comma is the first ", " (after the tag) and open the first ", '" (after the length), so the
    // length text lies between them.
    const auto comma = script.find(", ");
    const auto open = script.find(", '");
    // size >= open + 5 leaves room for ", '" and "')", so the compare and the substr below stay in
    // range; an empty payload is exactly size == open + 5.
    if (script.rfind("SAMFD(", 0) == 0 && comma != std::string::npos && open != std::string::npos &&
        script.size() >= open + 5 && script.compare(script.size() - 2, 2, "')") == 0) {
        c.kind = "SAMFD";
        // Skips the six characters of "SAMFD(".
        c.tag = std::stoi(script.substr(6, comma - 6));
        const std::string b64 = script.substr(open + 3, script.size() - open - 5);
        std::vector<std::uint8_t> bytes;
        Base64Decode(b64, bytes);
        c.payload.assign(bytes.begin(), bytes.end());
        // n is the base64 length plus one, or 0 without payload.
        const int n = std::stoi(script.substr(comma + 2, open - comma - 2));
        EXPECT_EQ(n, b64.empty() ? 0 : static_cast<int>(b64.size()) + 1) << script.substr(0, 40);
    } else if (std::regex_match(script, m, spvfd)) {
        c.kind = "SPVFD";
        c.tag = std::stoi(m[1]);
        c.value = m[2];
    } else {
        c.kind = "other";
        c.payload = script;
    }
    return c;
}

std::vector<Call> Calls(const platform::RecordingWebView& view) {
    std::vector<Call> calls;
    for (const auto& s : view.Scripts())
        calls.push_back(Classify(s));
    return calls;
}

// The sequence as "SAMFD:tag" / "SPVFD" (one entry per run of SPVFD calls) / "probe".
std::vector<std::string> Outline(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        std::string item = c.kind == "SAMFD"                    ? "SAMFD:" + std::to_string(c.tag)
                           : c.kind == "SPVFD"                  ? "SPVFD"
                           : c.payload == ViewportProbeScript() ? "probe"
                                                                : "other";
        // Only runs of SPVFD collapse; for example SAMFD:-1 followed by 396 SPVFD calls gives two
        // entries, while two SAMFD:207 in a row stay as two.
        if (out.empty() || out.back() != item || item != "SPVFD") out.push_back(item);
    }
    return out;
}

// Returns the first match, pointing into calls, so it is valid only while that vector lives;
// nullptr when the tag never appears.
const Call* FindTag(const std::vector<Call>& calls, int tag) {
    for (const auto& c : calls) {
        if (c.kind == "SAMFD" && c.tag == tag) return &c;
    }
    return nullptr;
}

struct PageLoading : ::testing::Test {
    test::HalvoraFixture f;
    // The path depends on the embedded page's text, so it is taken from the same page the editor
    // loads.
    fs::path CachePath() const { return PageCachePath(SettingsFolder(), FindEmbeddedPage()); }
};

TEST_F(PageLoading, OpeningTheEditorLoadsThePageThroughItsCacheFile) {
    ASSERT_FALSE(FindEmbeddedPage().empty());
    auto& view = f.Host().OpenEditor();
    EXPECT_EQ(view.LoadedHtml(), FindEmbeddedPage());
    // The settings folder lies under the fixture's own directory, so each test starts without a
    // cache.
    EXPECT_EQ(CachePath().parent_path(), f.Dir().Path() / "config" / "Halvora" / "web");
    EXPECT_EQ(ReadWholePageCache(CachePath(), FindEmbeddedPage()), FindEmbeddedPage());
    const std::string log = LogText();
    EXPECT_NE(log.find("LoadIndexHtml[Release]: embedded RCDATA " +
                       std::to_string(FindEmbeddedPage().size()) + " bytes"),
              std::string::npos);
    // The log says what happens: the cache file's text is handed to the web view.
    EXPECT_NE(log.find("LoadIndexHtml[Release]: LoadHtml text of cache file " + CachePath().string() + " (" +
                       std::to_string(FindEmbeddedPage().size()) + " bytes)"),
              std::string::npos);
    // The page is handed over as text, never through a mapped host name.
    EXPECT_EQ(log.find("virtual host"), std::string::npos);
    // Nothing is pushed before the page reports that it has loaded.
    EXPECT_TRUE(view.Scripts().empty());
}

TEST_F(PageLoading, ACacheFileWithOneByteChangedIsRewrittenBeforeLoading) {
    const std::string page(FindEmbeddedPage());
    std::string damaged = page;
    // XOR with 0x20 changes one byte and keeps the size, so the cache must be checked by content,
    // not by length.
    damaged[damaged.size() / 2] ^= 0x20;
    fs::create_directories(CachePath().parent_path());
    std::ofstream(CachePath(), std::ios::binary) << damaged;
    auto& view = f.Host().OpenEditor();
    EXPECT_EQ(view.LoadedHtml(), page);
    EXPECT_EQ(ReadWholePageCache(CachePath(), page), page);
}

TEST_F(PageLoading, AnUnwritableCacheFallsBackToThePageText) {
    // A file where the cache folder belongs: the page cannot be extracted.
    fs::create_directories(SettingsFolder());
    // A regular file named web blocks creating the cache folder, which forces the fallback path.
    std::ofstream(SettingsFolder() / "web") << "not a folder";
    auto& view = f.Host().OpenEditor();
    EXPECT_EQ(view.LoadedHtml(), FindEmbeddedPage());
    const std::string log = LogText();
    EXPECT_NE(log.find("LoadIndexHtml[Release]: disk extract failed ("), std::string::npos);
    EXPECT_NE(log.find("LoadIndexHtml[Release]: fallback LoadHtml text of the embedded page (" +
                       std::to_string(FindEmbeddedPage().size()) + " bytes)"),
              std::string::npos);
}

TEST_F(PageLoading, ReopeningTheEditorReloadsThePage) {
    auto& view = f.Host().OpenEditor();
    f.Host().CloseEditor();
    // Overwrites what the view holds so that only a real reload on reopening restores the page.
    view.LoadHtml("something else");
    f.Host().OpenEditor();
    EXPECT_EQ(view.LoadedHtml(), FindEmbeddedPage());
}

struct InitialState : ::testing::Test {
    test::HalvoraFixture f;
    // Initialized after f because f is declared first; swapping the two members would open an
    // editor on an unbuilt fixture.
    platform::RecordingWebView& view = f.Host().OpenEditor();
};

TEST_F(InitialState, LoadedPageGetsTheWholeStateInOrder) {
    view.FinishLoading();
    const auto calls = Calls(view);
    // The schema goes first, then one run of values, the tagged messages in this fixed order, and
    // the viewport probe last.
    EXPECT_EQ(Outline(calls), (std::vector<std::string>{"SAMFD:-1", "SPVFD", "SAMFD:211", "SAMFD:223",
                                                        "SAMFD:207", "SAMFD:204", "SAMFD:205", "SAMFD:208", "SAMFD:219",
                                                        "probe"}));
    // Step 1: the schema, one entry per parameter, then every normalized value in index order.
    const auto schema = nlohmann::json::parse(calls[0].payload, nullptr, false);
    ASSERT_TRUE(schema.is_object());
    EXPECT_EQ(schema["id"], "params");
    ASSERT_EQ(schema["params"].size(), static_cast<std::size_t>(kNumParams));
    for (int i = 0; i < kNumParams; ++i) {
        const auto& e = schema["params"][static_cast<std::size_t>(i)];
        ASSERT_EQ(e["id"], i);
        std::vector<std::string> keys;
        for (const auto& [key, value] : e.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"default", "default_normalized", "display_type", "id", "max",
                                                  "min", "name", "rate", "type"}));
        EXPECT_DOUBLE_EQ(e["default_normalized"].get<double>(), f.Plugin().GetParam(i)->DefaultNormalized()) << i;
        EXPECT_EQ(e["rate"], "control");
        EXPECT_EQ(e["name"], f.Plugin().GetParam(i)->Name());
        EXPECT_NEAR(e["min"].get<double>(), f.Plugin().GetParam(i)->Min(), 1e-6) << i; // six decimals
        EXPECT_NEAR(e["max"].get<double>(), f.Plugin().GetParam(i)->Max(), 1e-6) << i;
        EXPECT_TRUE(e["type"] == "bool" || e["type"] == "int" || e["type"] == "enum" || e["type"] == "float")
            << e.dump();
        // calls[0] is the schema, so the value of parameter i is at 1 + i.
        const Call& v = calls[static_cast<std::size_t>(1 + i)];
        ASSERT_EQ(v.kind, "SPVFD");
        EXPECT_EQ(v.tag, i);
        EXPECT_EQ(v.value, FormatFixed6(f.Plugin().GetParam(i)->GetNormalized()));
    }
    // Steps 2-3: the variant and the standalone's key mode.
    EXPECT_EQ(FindTag(calls, kUiPluginVariant)->payload, "synth");
    EXPECT_EQ(FindTag(calls, kUiHostKeyMode)->payload, "send");
    // Step 7: the preferences seeded with the language.
    const auto prefs = nlohmann::json::parse(FindTag(calls, kUiPrefs)->payload, nullptr, false);
    EXPECT_TRUE(prefs.contains("lang"));
    // Step 10: the MIDI-learn state, learn mode off with nothing learned.
    EXPECT_EQ(nlohmann::json::parse(FindTag(calls, kUiMidiLearnState)->payload, nullptr, false),
              (nlohmann::json{{"active", false}, {"selectedParamIdx", nullptr}, {"assignments", nlohmann::json::object()}}));
    EXPECT_NE(LogText().find("BankStateRestore skipped (empty)"), std::string::npos);
}

TEST_F(InitialState, RealValuesCarryEveryParametersPlainValue) {
    // Two values moved off their defaults, so a push of default values alone would fail.
    f.Plugin().SetParamFromUi(0, 0.25);
    f.Plugin().SetParamFromUi(116, 1.0);
    // Drops the echoes of the two changes so FindTag finds the push's own message.
    view.ClearScripts();
    view.FinishLoading();
    const auto calls = Calls(view);
    const Call* real = FindTag(calls, kUiParamRealValue);
    ASSERT_NE(real, nullptr);
    // Each record is 12 bytes: a 4-byte index followed by an 8-byte double.
    ASSERT_EQ(real->payload.size(), 396u * 12u);
    for (int i = 0; i < kNumParams; ++i) {
        std::int32_t index = 0;
        double value = 0.0;
        // memcpy avoids unaligned reads from the string's bytes and reads in host byte order.
        std::memcpy(&index, real->payload.data() + i * 12, 4);
        std::memcpy(&value, real->payload.data() + i * 12 + 4, 8);
        ASSERT_EQ(index, i);
        EXPECT_EQ(value, f.Plugin().GetParam(i)->Value()) << i;
    }
}

TEST_F(InitialState, NumbersKeepTheirPointUnderACommaLocale) {
    f.Plugin().SetParamFromUi(0, 0.5);
    view.ClearScripts(); // the change's own echo to the page
    // This locale formats decimals with a comma, which the push must not pick up.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the bootstrap generates this locale";
    view.FinishLoading();
    // Restored right after the push so no later code in this test or others runs under the comma
    // locale.
    std::setlocale(LC_ALL, "C");
    const auto calls = Calls(view);
    EXPECT_EQ(calls[1].value, "0.500000");
    const auto schema = nlohmann::json::parse(calls[0].payload, nullptr, false);
    ASSERT_TRUE(schema.is_object()) << calls[0].payload.substr(0, 200);
    // Every SPVFD value must have a point and exactly six decimals, e.g. "0.500000".
    const std::regex pointDecimal(R"(^SPVFD\(\d+, \d+\.\d{6}\)$)");
    for (const auto& s : view.Scripts()) {
        if (s.rfind("SPVFD(", 0) == 0) {
            EXPECT_TRUE(std::regex_match(s, pointDecimal)) << s;
        }
    }
}

TEST_F(InitialState, RequestInitRepeatsTheWholePush) {
    view.FinishLoading();
    const std::vector<std::string> first = view.Scripts();
    view.ClearScripts();
    // The raw message a page would post is expected to reproduce the first push script for script.
    view.PostFromPage(R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""})");
    EXPECT_EQ(view.Scripts(), first);
    EXPECT_TRUE(f.Tagged(kUiRequestInit, ""));
    // The tagged request repeats the push once more, so the view then holds two copies.
    EXPECT_EQ(view.Scripts().size(), 2 * first.size());
    EXPECT_NE(LogText().find("OnMessage[RequestInit]: re-sending initial state to UI"), std::string::npos);
}

TEST_F(InitialState, StoredBankStateIsRestoredAfterTheRealValues) {
    // The non-ASCII character checks that the text is passed on byte for byte; the logged size
    // counts bytes, so it includes both UTF-8 bytes of that character.
    const std::string bank = R"({"expandedTones":true,"slots":["ä",1]})";
    f.Tagged(kUiBankState, bank);
    view.ClearScripts();
    view.FinishLoading();
    const auto calls = Calls(view);
    // Unlike the push without a stored bank state, SAMFD:201 appears between 207 and 204.
    EXPECT_EQ(Outline(calls), (std::vector<std::string>{"SAMFD:-1", "SPVFD", "SAMFD:211", "SAMFD:223",
                                                        "SAMFD:207", "SAMFD:201", "SAMFD:204", "SAMFD:205", "SAMFD:208",
                                                        "SAMFD:219", "probe"}));
    EXPECT_EQ(FindTag(calls, kUiBankStateRestore)->payload, bank);
    EXPECT_NE(LogText().find("BankStateRestore sent: " + std::to_string(bank.size()) + " bytes"),
              std::string::npos);
}

TEST_F(InitialState, PreferencesAreReadAgainFromTheFile) {
    // Another instance wrote the file after this one started.
    fs::create_directories(SettingsFolder());
    // Written after the editor opened, so the pushed preferences and the knob mode can only come
    // from rereading the file.
    std::ofstream(SettingsFolder() / "preferences.json") << R"({"knobMode":"jump","lang":"ja","zoom":1.25})";
    view.FinishLoading();
    const auto prefs = nlohmann::json::parse(FindTag(Calls(view), kUiPrefs)->payload, nullptr, false);
    EXPECT_EQ(prefs, nlohmann::json::parse(R"({"knobMode":"jump","lang":"ja","zoom":1.25})"));
    EXPECT_EQ(f.Plugin().KnobMode(), kKnobJump);
    EXPECT_NE(LogText().find("UIPrefs sent: "), std::string::npos);
}

// A plug-in host's window on a screen whose room a test sets.
class RoomWindow : public kit::HostWindow {
public:
    kit::WindowSize client{1180, 760};
    double scale = 1.0;
    // Screen size first, then the room left for windows; the test changes the room's height.
    kit::ScreenRoom screen{{1920, 1080}, {1920, 1026}};
    platform::RecordingWebView view;
    kit::WindowSize ClientSize() const override { return client; }
    double Scale() const override { return scale; }
    kit::ScreenRoom Screen() const override { return screen; }
    // Records the requested size as the new client size, as a host that grants every resize would.
    void RequestResize(int w, int h) override { client = {w, h}; }
    void SetWebViewBounds(int, int) override {}
    platform::WebViewBackend* WebView() override { return &view; }
    const void* NativeHandle() const override { return this; }
};

// What the page was told of the screen's room, in order.
std::vector<std::string> RoomsTold(const platform::RecordingWebView& view) {
    std::vector<std::string> told;
    for (const Call& c : Calls(view)) {
        if (c.kind == "SAMFD" && c.tag == kUiScreenRoom) told.push_back(c.payload);
    }
    return told;
}

TEST(ScreenRoom, TheInstrumentInAHostsWindowTellsThePageBeforeTheBankStateAndEachChangeOnce) {
    // Declared before vst so it is destroyed after the instance.
    RoomWindow window; // outlives the instance that draws in it
    test::HalvoraFixture vst(PluginVariant::kInstrument, kit::KitApi::kVst3);
    vst.Tagged(kUiBankState, R"({"expandedTones":true})");
    vst.Plugin().OpenEditor(&window);
    // Idle ticks before the page has loaded must tell nothing.
    vst.Host().Idle(20);
    EXPECT_TRUE(RoomsTold(window.view).empty()) << "told before the page loaded";
    window.view.FinishLoading();
    // A room height of 1026 at scale 1.0 is told as "1026".
    EXPECT_EQ(RoomsTold(window.view), std::vector<std::string>{"1026"});
    // A restore that asks for expanded tones finds the room known.
    const auto outline = Outline(Calls(window.view));
    const auto at = [&](const std::string& item) { return std::find(outline.begin(), outline.end(), item); };
    // The room message must precede the bank-state restore in the push.
    EXPECT_LT(at("SAMFD:228"), at("SAMFD:201"));

    window.view.ClearScripts();
    vst.Host().Idle(20);
    EXPECT_TRUE(RoomsTold(window.view).empty()) << "told again without a change";
    // From 1026 to 990 at scale 1.0 gives "990"; then scale 1.5 gives 990 / 1.5 = 660, and the
    // extra idle tick shows that an unchanged value is not told again.
    window.screen.room.height = 990; // the window manager drew a taller frame
    vst.Host().Idle(20);
    window.scale = 1.5; // logical pixels: 990 / 1.5
    vst.Host().Idle(20);
    vst.Host().Idle(20);
    EXPECT_EQ(RoomsTold(window.view), (std::vector<std::string>{"990", "660"}));
    vst.Plugin().CloseEditor();
}

TEST(ScreenRoom, NoPageIsToldWithoutAHostsWindowNorTheEffects) {
    {
        test::HalvoraFixture app; // the standalone's page measures its window itself
        auto& view = app.Host().OpenEditor();
        view.FinishLoading();
        EXPECT_TRUE(RoomsTold(view).empty());
    }
    RoomWindow window;
    test::HalvoraFixture fx(PluginVariant::kEffect, kit::KitApi::kVst3);
    // The effect's window gets a different client size from the instrument's default.
    window.client = {900, 200};
    fx.Plugin().OpenEditor(&window);
    window.view.FinishLoading();
    fx.Host().Idle(20);
    EXPECT_TRUE(RoomsTold(window.view).empty()); // the effect has no tones to expand
    fx.Plugin().CloseEditor();
}

TEST(InitialStateVariants, EffectVariantSaysFx) {
    test::HalvoraFixture fx(PluginVariant::kEffect);
    auto& view = fx.Host().OpenEditor();
    view.FinishLoading();
    EXPECT_EQ(FindTag(Calls(view), kUiPluginVariant)->payload, "fx");
}

TEST(InitialStateVariants, PluginHostWithoutANameGetsSend) {
    test::HalvoraFixture vst(PluginVariant::kInstrument, kit::KitApi::kVst3);
    auto& view = vst.Host().OpenEditor();
    view.FinishLoading();
    EXPECT_EQ(FindTag(Calls(view), kUiHostKeyMode)->payload, "send");
}

TEST_F(InitialState, ViewportProbeResultIsLogged) {
    view.FinishLoading();
    // The viewport probe is the one script waiting for a result from the page.
    ASSERT_EQ(view.PendingScriptCount(), 1u);
    // A result is logged verbatim; the second load's probe, completed with no result, is logged as
    // "(null)".
    view.CompletePendingScripts(R"({"iw":1180,"ih":760,"rootKids":1})");
    view.FinishLoading();
    view.CompletePendingScripts(std::nullopt);
    const std::string log = LogText();
    EXPECT_NE(log.find(R"(Viewport: {"iw":1180,"ih":760,"rootKids":1})"), std::string::npos);
    EXPECT_NE(log.find("Viewport: (null)"), std::string::npos);
    EXPECT_NE(log.find("OnWebContentLoaded"), std::string::npos);
}

} // namespace
} // namespace hlv
