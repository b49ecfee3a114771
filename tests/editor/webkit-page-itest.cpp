// The embedded page in a real WebKitGTK view under a private Xvfb display: the page asks for
// its initial state, the native side answers, and the page renders what it was sent.
#include "tests/editor/webkit-page-helpers.h"
#include "tests/plugin/halvora-helpers.h"

#include "core/base64.h"
#include "core/logger.h"
#include "editor/web-protocol.h"
#include "platform/webview-webkit.h"
#include "ui/embedded-page.h"
#include "app/screenshot.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

// GTK and fontconfig keep their caches until exit; this test checks behaviour, not their leaks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace hlv {
namespace {

namespace fs = std::filesystem;
using test::Clock;
using test::Evaluate;
using test::kWaitLimit;
using test::ObservedView;
using test::PageWindow;
using test::RunUntil;

[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new test::Display);

std::string LogText() {
    std::ifstream in(Logger::Instance().Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The JSON after the last "Viewport: " in the log, or null.
nlohmann::json LastViewportProbe() {
    const std::string log = LogText();
    const auto at = log.rfind("Viewport: ");
    if (at == std::string::npos) return nullptr;
    const auto start = at + std::string("Viewport: ").size();
    const auto end = log.find('\n', start);
    return nlohmann::json::parse(log.substr(start, end - start), nullptr, false);
}

// The decoded payload of a tagged message the page posted with `tag`, or none. (Unused where
// the build carries the stand-in page, which has no scope.)
[[maybe_unused]] std::optional<std::string> TaggedText(const std::string& json, int tag) {
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object() || j.value("msg", "") != "SAMFUI" || j.value("msgTag", 0) != tag) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!Base64Decode(j.value("data", ""), bytes)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

bool IsRequestInit(const std::string& json) {
    const auto j = nlohmann::json::parse(json, nullptr, false);
    return j.is_object() && j.value("msg", "") == "SAMFUI" && j.value("msgTag", 0) == 222;
}

class WebKitPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display and no Xvfb";
        static const bool gtk = gtk_init_check(nullptr, nullptr);
        if (!gtk) GTEST_SKIP() << "GTK cannot open the display";
        mFixture = std::make_unique<test::HalvoraFixture>();
        mPage = std::make_unique<PageWindow>();
        mView = &mPage->View();
    }
    void TearDown() override {
        if (mFixture) mFixture->Plugin().DetachWebView();
        mPage.reset();
        mView = nullptr;
        mFixture.reset();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    std::unique_ptr<test::HalvoraFixture> mFixture;
    std::unique_ptr<PageWindow> mPage;
    ObservedView* mView = nullptr;
};

TEST_F(WebKitPage, PageAsksForItsStateAndRendersWhatItWasSent) {
    Halvora& plugin = mFixture->Plugin();
    plugin.SetParamFromUi(0, 0.25);    // Master away from its default, so the read-out shows the push
    plugin.AttachWebView(mView); // loads the page

    // The page's handshake reaches the native side through window.webkit.messageHandlers.callback.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& m : mView->Posted()) {
            if (IsRequestInit(m)) return true;
        }
        return false;
    })) << "the page never sent RequestInit";
    ASSERT_TRUE(RunUntil([] { return LogText().find("OnWebContentLoaded") != std::string::npos; }));

    // The push ends with the viewport probe, whose result comes back into the log.
    ASSERT_TRUE(RunUntil([] { return LastViewportProbe().is_object(); })) << LogText();
    const nlohmann::json probe = LastViewportProbe();
    RecordProperty("viewport", probe.dump());
    EXPECT_GT(probe.value("iw", 0), 0) << probe.dump();
    EXPECT_GT(probe.value("ih", 0), 0) << probe.dump();
    EXPECT_TRUE(probe["err"].is_null()) << probe.dump();
    EXPECT_GE(probe.value("rootKids", -1), 0) << probe.dump();
    EXPECT_NE(probe.value("ua", ""), "");

#ifndef HLV_PAGE_IS_STANDIN
    // The editor took the schema and the values: it drops its waiting note, marks its first full
    // render, and the output volume shows Master's plain value from the real-value records.
    const char* rendered = "(function(){return window.__hlvRendered===true&&"
                           "!document.querySelector('[data-testid=\"schema-state\"]')?'yes':'no';})()";
    const char* testIds = "(function(){return Array.from(document.querySelectorAll('[data-testid]')).slice(0,8)"
                        ".map(function(e){return e.getAttribute('data-testid');}).join(' ');})()";
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, rendered) == std::optional<std::string>("yes"); }))
        << Evaluate(*mView, testIds).value_or("(none)");
    const char* master = "(function(){var e=document.querySelector('[data-testid=\"readout-0\"]');"
                         "return e?e.textContent:'';})()";
    // The read-out rounds to one decimal in the page.
    const double expected = plugin.GetParam(0)->Value();
    const auto readout = [&] {
        const std::string text = Evaluate(*mView, master).value_or("");
        double shown = 0.0;
        return std::sscanf(text.c_str(), "%lf dB", &shown) == 1 &&
               std::abs(shown - expected) <= 0.05 + 1e-9;
    };
    EXPECT_TRUE(RunUntil(readout)) << Evaluate(*mView, master).value_or("(none)") << " expected " << expected;
    // Once answered the page stops asking: no RequestInit arrives for the next second.
    const auto before = mView->Posted().size();
    const auto end = Clock::now() + std::chrono::seconds(1);
    RunUntil([&] { return Clock::now() >= end; });
    for (std::size_t i = before; i < mView->Posted().size(); ++i)
        EXPECT_FALSE(IsRequestInit(mView->Posted()[i]));
#else
    // The stand-in page of C++-only builds shows its one paragraph.
    EXPECT_EQ(Evaluate(*mView, "String(document.getElementById('root').childNodes.length)"), "1");
#endif
}

#ifndef HLV_PAGE_IS_STANDIN
// A held note through the whole chain: the page asks for the scope, the idle tick sends real
// frames, and the page reads the note out.
TEST_F(WebKitPage, TheScopeShowsTheNoteOfRealFrames) {
    Halvora& plugin = mFixture->Plugin();
    const std::string prefs = R"({"lang":"en","scope":{"view":"scope"}})";
    ASSERT_TRUE(mFixture->Tagged(kUiPrefs, prefs)); // the page starts on the scope face
    mFixture->Host().Prepare(48000.0, 256);
    plugin.AttachWebView(mView);

    const auto asked = [&] {
        for (const auto& m : mView->Posted()) {
            const auto text = TaggedText(m, kUiScopeConfig);
            if (text && nlohmann::json::parse(*text, nullptr, false).value("active", false)) return true;
        }
        return false;
    };
    ASSERT_TRUE(RunUntil(asked)) << "the page never switched the scope on";
    EXPECT_TRUE(plugin.ScopeActive());

    // A held note, played in 20 ms slices with an idle tick after each, until the read-out
    // names a note: "A3 ±0¢  220.0 Hz".
    mFixture->Host().Render(960, {kit::MidiMsg{0, 0x90, 57, 100}});
    const char* readout = "(function(){var e=document.querySelector('[data-testid=\"scope-readout\"]');"
                          "return e?e.textContent:'';})()";
    static const std::regex note(R"(^[A-G]#?-?[0-9]+ (±0|[+-][0-9]+)¢  ([0-9.]+)(k?) Hz$)");
    std::string shown;
    std::smatch m;
    const auto end = Clock::now() + kWaitLimit;
    while (Clock::now() < end) {
        mFixture->Host().Render(960);
        mFixture->Host().Idle(20);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        shown = Evaluate(*mView, readout).value_or("");
        if (std::regex_match(shown, m, note)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    RecordProperty("readout", shown);
    EXPECT_GT(mView->ScopeFramesSent(), 0);
    ASSERT_TRUE(std::regex_match(shown, m, note)) << "read-out: " << shown;
    // The frequency shown is the followed oscillator's.
    const ToneEngine& upper = plugin.UpperTone();
    ASSERT_GE(upper.NewestVoice(), 0);
    const Vco* osc = ScopeTriggerOscillator(upper.VoiceAt(upper.NewestVoice()));
    ASSERT_NE(osc, nullptr);
    const double hz = osc->Increment() * upper.SampleRate();
    const double read = std::stod(m[2].str()) * (m[3].str() == "k" ? 1000.0 : 1.0);
    EXPECT_NEAR(read, hz, hz * 0.01) << shown;

    mFixture->Host().CloseEditor();
    EXPECT_FALSE(plugin.ScopeActive()) << "closing the editor switches the scope off";
}

// A fresh settings folder: the factory library is installed on the first start, the browser
// lists all of it, and a click on a row loads that patch into the instrument and its name into
// the patch bar. With HLV_TEST_SHOTS set the browser and the patch bar are written as PNGs there.
TEST_F(WebKitPage, AFreshLibraryListsEveryFactoryPatchAndAClickLoadsOne) {
    Halvora& plugin = mFixture->Plugin();
    plugin.AttachWebView(mView);
    const auto text = [&](const std::string& testId) { return test::TestIdText(*mView, testId); };
    const auto shot = [&](const char* name) {
        const char* dir = std::getenv("HLV_TEST_SHOTS");
        if (dir == nullptr) return;
        std::string error;
        EXPECT_TRUE(CaptureWindowPng(mPage->Widget(), fs::path(dir) / name, error)) << error;
    };
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(window.__hlvRendered===true)") == "true"; }));
    ASSERT_TRUE(test::ClickTestId(*mView, "preset-browser-open"));

    // 531 factory patches and the built-in Init.
    EXPECT_TRUE(RunUntil([&] { return text("preset-browser-count") == "532 / 532"; }))
        << text("preset-browser-count");
    shot("browser.png");

    // The first factory row in view (not the built-in Init).
    const char* pick = "(function(){var r=Array.from(document.querySelectorAll('.hlv-pb-row'))"
                       ".find(function(e){return e.dataset.path&&e.dataset.path.indexOf('builtin:')!==0;});"
                       "if(!r)return '';r.click();"
                       "return r.dataset.path+'\\n'+r.querySelector('.hlv-pb-name').textContent;})()";
    const std::string picked = Evaluate(*mView, pick).value_or("");
    const auto split = picked.find('\n');
    ASSERT_NE(split, std::string::npos) << "no factory row in view";
    const std::string path = picked.substr(0, split);
    const std::string shownRest = picked.substr(split + 1);

    EXPECT_TRUE(RunUntil([&] { return plugin.CurrentPatchPath() == path; })) << plugin.CurrentPatchPath();
    // The row shows the name without its prefix; the patch bar shows the whole name.
    EXPECT_TRUE(RunUntil([&] {
        const std::string shown = text("patch-name");
        return !shownRest.empty() && shown.size() >= shownRest.size() &&
               shown.compare(shown.size() - shownRest.size(), shownRest.size(), shownRest) == 0;
    })) << text("patch-name") << " for " << path;
    const std::string stem = fs::path(path).stem().string();
    EXPECT_EQ(text("patch-name"), stem);
    ASSERT_TRUE(test::ClickTestId(*mView, "preset-browser-close"));
    RunUntil([&] { return Evaluate(*mView, "String(!document.querySelector('[data-testid=\"preset-browser\"]'))") == "true"; });
    shot("patch-bar.png");
}

// The face as WebKit draws it, the programs' engine: at the default and the minimum size, in
// English and Japanese, nothing is cut, wrapped or outside the window, by the same checks the
// browser tests run in Chromium; at the minimum size no panel text draws below 9 px; and a hint
// opens right under its caption at both sizes.
TEST_F(WebKitPage, EveryCaptionAndReadOutIsWholeAtTheDefaultAndTheMinimumSizeInBothLanguages) {
    std::ifstream file(fs::path(HLV_UI_BROWSER_TESTS) / "fit-faults.js", std::ios::binary);
    const std::string checks{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_NE(checks.find("function FitFaults"), std::string::npos);
    mFixture->Plugin().AttachWebView(mView);
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(window.__hlvRendered===true)") == "true"; }));
    GtkWidget* window = gtk_widget_get_toplevel(mPage->Widget());
    for (const auto& [width, height] : {std::pair{1180, 760}, std::pair{910, 650}}) {
        gtk_window_resize(GTK_WINDOW(window), width, height);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "window.innerWidth+'x'+window.innerHeight") == size; }))
            << Evaluate(*mView, "window.innerWidth+'x'+window.innerHeight").value_or("");
        for (const char* lang : {"ja", "en"}) {
            const std::string choose = std::string("(function(){var b=document.querySelector("
                                                   "'[data-testid=\"hint-language\"] [aria-label=\"") +
                                       (lang[0] == 'e' ? "EN" : "JA") + "\"]');if(!b)return 'no';b.click();return 'ok';})()";
            ASSERT_EQ(Evaluate(*mView, choose), std::optional<std::string>("ok"));
            // Texts are fitted a frame or two after a change.
            std::string faults;
            RunUntil([&] {
                faults = Evaluate(*mView, checks + "\nJSON.stringify(FitFaults())").value_or("(no result)");
                return faults == "[]" && Evaluate(*mView, "document.documentElement.lang") == lang;
            });
            EXPECT_EQ(faults, "[]") << size << " " << lang;
            if (width == 910) {
                const std::string least = Evaluate(*mView, checks + "\nJSON.stringify(LeastDrawnText())").value_or("");
                const auto j = nlohmann::json::parse(least, nullptr, false);
                EXPECT_GE(j.is_object() ? j.value("px", 0.0) : 0.0, 8.99) << least;
            }
        }
        // A hint opens right under its caption, also where the face is scaled to the window.
        const char* open = "(function(){var c=document.querySelector('[data-testid=\"param-29\"] [data-hint-caption]');"
                           "if(!c)return 'no caption';c.click();return 'ok';})()";
        ASSERT_EQ(Evaluate(*mView, open), std::optional<std::string>("ok"));
        const char* gap = "(function(){var p=document.querySelector('[data-testid=\"hint-popover\"]');if(!p)return '';"
                          "var c=document.querySelector('[data-testid=\"param-29\"] [data-hint-caption]').getBoundingClientRect();"
                          "var r=p.getBoundingClientRect();return JSON.stringify([r.left-c.left,r.top-c.bottom]);})()";
        std::string offset;
        ASSERT_TRUE(RunUntil([&] { return !(offset = Evaluate(*mView, gap).value_or("")).empty(); }));
        const auto o = nlohmann::json::parse(offset, nullptr, false);
        ASSERT_TRUE(o.is_array() && o.size() == 2) << offset;
        EXPECT_LE(std::abs(o[0].get<double>()), 2.0) << size << " popover left of caption: " << offset;
        EXPECT_LE(std::abs(o[1].get<double>()), 2.0) << size << " popover below caption: " << offset;
        Evaluate(*mView, "document.querySelector('[data-testid=\"hint-popover\"]').click(),'closed'");
        RunUntil([&] { return Evaluate(*mView, "String(!document.querySelector('[data-testid=\"hint-popover\"]'))") == "true"; });
    }
}

// The page's posted messages about parameter `index` (begin, value, end), in order.
std::vector<nlohmann::json> ParamMessages(const std::vector<std::string>& posted, int index) {
    std::vector<nlohmann::json> out;
    for (const auto& text : posted) {
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_object() || j.value("paramIdx", -1) != index) continue;
        const std::string msg = j.value("msg", "");
        if (msg == "BPCFUI" || msg == "SPVFUI" || msg == "EPCFUI") out.push_back(std::move(j));
    }
    return out;
}

// A pointer drag down the volume fader, as WebKit delivers it to the page: the parameter moves
// in the plug-in object, and the read-out shows the real value the native side echoed back.
TEST_F(WebKitPage, ADragMovesTheParameterAndTheEchoUpdatesTheReadout) {
    Halvora& plugin = mFixture->Plugin();
    plugin.SetParamFromUi(0, 0.5);
    plugin.AttachWebView(mView);
    const char* rendered = "(function(){return window.__hlvRendered===true?'yes':'no';})()";
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, rendered) == std::optional<std::string>("yes"); }));

    // Pointer events on the fader's track: down at its centre, four moves of 8 px down, up.
    const char* drag = R"((function(){
      var t=document.querySelector('[data-testid="param-0"] [role="slider"]');
      if(!t)return 'no fader';
      var r=t.getBoundingClientRect(),x=r.left+r.width/2,y=r.top+r.height/2;
      function send(target,type,dy,buttons){
        target.dispatchEvent(new PointerEvent(type,{bubbles:true,cancelable:true,pointerId:1,
          pointerType:'mouse',isPrimary:true,button:0,buttons:buttons,clientX:x,clientY:y+dy}));
      }
      send(t,'pointerdown',0,1);
      for(var k=1;k<=4;k++)send(t,'pointermove',8*k,1);
      send(t,'pointerup',32,0);
      return 'sent';
    })())";
    const auto postedBefore = mView->Posted().size();
    const int echoesBefore = mView->ParamEchoesSent();
    ASSERT_EQ(Evaluate(*mView, drag), std::optional<std::string>("sent"));

    // The page sends one gesture: begin, the values, end.
    std::vector<nlohmann::json> sent;
    ASSERT_TRUE(RunUntil([&] {
        const std::vector<std::string> since(mView->Posted().begin() + static_cast<std::ptrdiff_t>(postedBefore),
                                             mView->Posted().end());
        sent = ParamMessages(since, 0);
        return !sent.empty() && sent.back().value("msg", "") == "EPCFUI";
    })) << sent.size() << " messages";
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front().value("msg", ""), "BPCFUI");
    const double last = sent[sent.size() - 2].value("value", -1.0);
    EXPECT_LT(last, 0.5);
    EXPECT_GT(last, 0.0);

    // The plug-in object holds the value the page sent last, and echoes the real values with the
    // page's next display frame.
    EXPECT_NEAR(plugin.GetParam(0)->GetNormalized(), last, 1e-6);
    const auto frame = [&] { mFixture->Host().Idle(20); };
    EXPECT_TRUE(RunUntil([&] { return mView->ParamEchoesSent() > echoesBefore; }, frame)) << "no 207 echo after the drag";

    // The read-out shows the plug-in's value in dB (the page rounds to one decimal).
    const double expected = plugin.GetParam(0)->Value();
    const char* master = "(function(){var e=document.querySelector('[data-testid=\"readout-0\"]');"
                         "return e?e.textContent:'';})()";
    const auto readout = [&] {
        const std::string text = Evaluate(*mView, master).value_or("");
        double shown = 0.0;
        return std::sscanf(text.c_str(), "%lf dB", &shown) == 1 && std::abs(shown - expected) <= 0.05 + 1e-9;
    };
    EXPECT_TRUE(RunUntil(readout, frame)) << Evaluate(*mView, master).value_or("(none)") << " expected " << expected;
}

// The text of a check script shared with the page's browser tests.
std::string SharedChecks(const char* file) {
    std::ifstream in(fs::path(HLV_UI_BROWSER_TESTS) / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Learn mode as WebKit draws it, with effects in the chain and each slot's knobs shown in turn:
// at the minimum size in Japanese every effect type, at the default size in English a chain of
// five: each badge by its own control in its panel, over no slot tile, caption, choice, switch
// or dial, nor another badge (the browser tests' checks, which run every type at every size in
// both languages in Chromium; the faders' thumbs are theirs alone). With HLV_TEST_SHOTS set each
// state is written there as a PNG.
TEST_F(WebKitPage, LearnBadgesLeaveTheEffectChainReadableWithEveryEffectType) {
    const std::string checks = SharedChecks("badge-faults.js");
    ASSERT_NE(checks.find("function BadgeFaults"), std::string::npos);
    mFixture->Plugin().AttachWebView(mView);
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(window.__hlvRendered===true)") == "true"; }));
    ASSERT_TRUE(test::ClickTestId(*mView, "learn-open"));
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(!!document.querySelector('.hlv-learn-badge'))") == "true"; }));
    // Every type (0 Off .. 12 Arpeggiator) in some slot, every knob at one end, the other, the
    // middle (the delay in both its modes).
    const std::vector<std::pair<std::vector<int>, double>> chains = {
        {{1, 4, 10, 11, 0}, 0.0}, {{2, 3, 5, 6, 7}, 1.0}, {{8, 9, 12, 4, 1}, 0.5}};
    // The faults once the badges stand where they stood two frames before (they follow the
    // layout a frame or two after a change).
    const std::string settledFaults =
        checks + "\nwindow.__faults=null;(async function(){var read=function(){return Array.from("
                 "document.querySelectorAll('.hlv-learn-badge')).map(function(e){return JSON.stringify("
                 "e.getBoundingClientRect());}).join();};var frames=function(){return new Promise(function(r){"
                 "requestAnimationFrame(function(){requestAnimationFrame(r);});});};"
                 "for(var last=read(),k=0;k<120;k++){await frames();var now=read();if(now===last)break;last=now;}"
                 "window.__faults=JSON.stringify(BadgeFaults([]));})();'started'";
    const auto faults = [&] {
        Evaluate(*mView, settledFaults);
        std::optional<std::string> found;
        RunUntil([&] { return (found = Evaluate(*mView, "window.__faults")).has_value(); });
        return found;
    };
    GtkWidget* window = gtk_widget_get_toplevel(mPage->Widget());
    for (const auto& [width, height, lang, chainCount] : {std::tuple{1180, 760, "en", 1}, std::tuple{910, 650, "ja", 3}}) {
        gtk_window_resize(GTK_WINDOW(window), width, height);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "window.innerWidth+'x'+window.innerHeight") == size; }));
        const std::string choose = std::string("(function(){var b=document.querySelector("
                                               "'[data-testid=\"hint-language\"] [aria-label=\"") +
                                   (lang[0] == 'e' ? "EN" : "JA") + "\"]');if(!b)return 'no';b.click();return 'ok';})()";
        ASSERT_EQ(Evaluate(*mView, choose), std::optional<std::string>("ok"));
        ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "document.documentElement.lang") == lang; }));
        for (int chain = 0; chain < chainCount; ++chain) {
            const auto& [types, value] = chains[static_cast<std::size_t>(chain)];
            std::string load;
            for (std::size_t slot = 0; slot < types.size(); ++slot) {
                load += "SPVFD(" + std::to_string(117 + 9 * slot) + "," + std::to_string(types[slot] / 15.0) + ");";
                for (int p = 0; p < 8; ++p)
                    load += "SPVFD(" + std::to_string(118 + 9 * slot + p) + "," + std::to_string(value) + ");";
            }
            Evaluate(*mView, load + "'ok'");
            for (std::size_t slot = 0; slot < types.size(); ++slot) {
                const std::string n = std::to_string(slot + 1);
                // The name's keyboard click selects the slot; the learn box over it takes the pointer's.
                Evaluate(*mView, "document.querySelector('[data-testid=\"fx-name-" + std::to_string(slot) +
                                     "\"]').dispatchEvent(new MouseEvent('click',{bubbles:true}));'ok'");
                const std::string shown = "(function(){var k=document.querySelector('[data-testid=\"fx-knobs\"]');"
                                          "return String(!!k&&((k.getAttribute('aria-label')||'').indexOf('Slot " +
                                          n + ":')===0||k.textContent.indexOf('slot " + n + ":')>=0));})()";
                ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, shown) == "true"; })) << "slot " << n;
                EXPECT_EQ(faults(), std::optional<std::string>("[]"))
                    << size << " " << lang << ", type " << types[slot] << " in slot " << n << " shown";
                if (const char* dir = std::getenv("HLV_TEST_SHOTS")) {
                    std::string error;
                    const std::string name = "learn-" + size + "-" + lang + "-chain" + std::to_string(chain + 1) + "-type" +
                                             std::to_string(types[slot]) + ".png";
                    EXPECT_TRUE(CaptureWindowPng(mPage->Widget(), fs::path(dir) / name, error)) << error;
                }
            }
        }
    }
}

// Hover goes with the pointer. A window that comes over the pointer (a message box, a dialog)
// gives the view a leave at a point inside it, which WebKit took for the pointer still resting
// there: the panel's signal-flow lines and the tooltip stayed until the pointer came back. A
// picture's hover drop clears them with the pointer still on the view, until it moves again.
TEST_F(WebKitPage, HoverGoesWhenAWindowComesOverThePointerAndBeforeAPicture) {
    mFixture->Plugin().AttachWebView(mView);
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(window.__hlvRendered===true)") == "true"; }));
    // The VCF module's copy icon: its tooltip, and the VCF panel's signal-flow lines.
    const auto where = nlohmann::json::parse(
        Evaluate(*mView, "(function(){var r=document.querySelector('[data-testid=\"copy-vcf\"]').getBoundingClientRect();"
                         "return JSON.stringify([r.left+r.width/2,r.top+r.height/2]);})()")
            .value_or(""),
        nullptr, false);
    ASSERT_TRUE(where.is_array() && where.size() == 2);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(mPage->Widget()), &ox, &oy);
    const int x = ox + static_cast<int>(where[0].get<double>());
    const int y = oy + static_cast<int>(where[1].get<double>());
    GdkDisplay* display = gtk_widget_get_display(mPage->Widget());
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // Tooltips shown (a hidden one is one that went at once) and the icon hovered; with the
    // panel's signal-flow lines drawn or not.
    const std::string tipsAndHover =
        "[Array.from(document.querySelectorAll('[role=\"tooltip\"]')).filter(function(t){"
        "return getComputedStyle(t).visibility!=='hidden';}).length+' tips',"
        "document.querySelector('[data-testid=\"copy-vcf\"]').matches(':hover')?'hovered':'not hovered'].join(', ')";
    const std::string hover = "(document.querySelectorAll('[data-flow-line]').length>0?'lines, ':'no lines, ')+" + tipsAndHover;
    const std::string hovered = "lines, 1 tips, hovered";
    const std::string clear = "no lines, 0 tips, not hovered";

    gdk_device_warp(pointer, gdk_display_get_default_screen(display), x, y);
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, hover) == hovered; })) << Evaluate(*mView, hover).value_or("");

    GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(cover), 80, 40);
    gtk_window_move(GTK_WINDOW(cover), x - 40, y - 20);
    gtk_widget_show(cover);
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, hover) == clear; })) << Evaluate(*mView, hover).value_or("");
    gtk_widget_destroy(cover);
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, hover) == hovered; })) << Evaluate(*mView, hover).value_or("");

    mPage->Backend().DropHover();
    // Once the leave has reached the page (its root no longer hovered, what the picture awaits),
    // the tooltip is gone, not fading; the lines go with the page's next render.
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(document.documentElement.matches(':hover'))") == "false"; }));
    EXPECT_EQ(Evaluate(*mView, tipsAndHover), std::optional<std::string>("0 tips, not hovered"));
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, hover) == clear; })) << Evaluate(*mView, hover).value_or("");
    // The pointer moves again: hover as before.
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), x + 1, y);
    EXPECT_TRUE(RunUntil([&] { return Evaluate(*mView, hover) == hovered; })) << Evaluate(*mView, hover).value_or("");
}

// The host automates the Upper VCF cutoff while the editor's window is hidden: the page is sent
// no value, and shown again it reads the last one at once, with no idle tick between.
TEST_F(WebKitPage, AutomationWhileHiddenReachesThePageAsItsLastValueWhenShown) {
    Halvora& plugin = mFixture->Plugin();
    plugin.AttachWebView(mView);
    const char* rendered = "(function(){return window.__hlvRendered===true?'yes':'no';})()";
    ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, rendered) == std::optional<std::string>("yes"); }));
    const auto reported = [&](const std::string& state) {
        for (const auto& m : mView->Posted())
            if (TaggedText(m, kUiPageVisibility) == state) return true;
        return false;
    };
    GtkWidget* window = gtk_widget_get_toplevel(mPage->Widget());
    gtk_widget_hide(window);
    ASSERT_TRUE(RunUntil([&] { return reported("hidden"); })) << "the page never reported itself hidden";

    // A second of automation, every value through the idle tick as from a host's audio thread.
    constexpr int kCutoff = 29;
    const int valuesBefore = mView->ParamValuesSent();
    for (int k = 0; k < 50; ++k) {
        plugin.SetParameterValueFromHost(kCutoff, 0.2 + 0.004 * k);
        mFixture->Host().Idle(20);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    EXPECT_EQ(mView->ParamValuesSent(), valuesBefore);

    // The read-out as the page writes it ("812 Hz", "1.2 kHz"), against the plug-in's value.
    const double expected = plugin.GetParam(kCutoff)->Value();
    const char* text = "(function(){var e=document.querySelector('[data-testid=\"readout-29\"]');"
                       "return e?e.textContent:'';})()";
    const auto shows = [&] {
        const std::string t = Evaluate(*mView, text).value_or("");
        double shown = 0.0;
        char kilo = 0;
        if (std::sscanf(t.c_str(), "%lf %c", &shown, &kilo) < 1) return false;
        return kilo == 'k' ? std::abs(shown * 1000.0 - expected) <= 50.0 : std::abs(shown - expected) <= 0.5;
    };
    ASSERT_FALSE(shows()) << "the hidden page already shows " << Evaluate(*mView, text).value_or("");
    gtk_widget_show(window);
    EXPECT_TRUE(RunUntil([&] { return reported("visible") && shows(); }))
        << Evaluate(*mView, text).value_or("(none)") << " expected " << expected;
    EXPECT_EQ(mView->ParamValuesSent(), valuesBefore + 1) << "one value, for the one parameter automated";
}
#endif

} // namespace
} // namespace hlv
