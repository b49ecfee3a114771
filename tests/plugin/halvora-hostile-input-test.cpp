// The instance as a hostile host, page or file would probe it: JSON nested far deeper than any
// document of ours at every entry point that takes JSON from outside, page numbers out of their
// ranges, and page messages larger than the files they end up in may be.
#include "tests/support/log-capture.h"
#include "tests/plugin/render-test-support.h"

#include "core/files.h"
#include "editor/page-cache.h"
#include "editor/web-protocol.h"
#include "midi/midi-map-file.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "presets/patch-summary.h"
#include "presets/patch-tags.h"
#include "presets/summary-cache.h"
#include "ui/embedded-page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <pthread.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// Builds depth opening brackets followed by as many closing ones, e.g. Nested(3) is "[[[]]]",
// which is valid JSON, so depth is the only reason an entry point has to refuse it.
std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Reads in binary so the text compares byte for byte with what was written; the two iterators copy
// the whole stream into the returned string.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `body` on a thread with a 256 KB stack, smaller than any host gives its threads.
void OnSmallStack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 * 1024 is 262144 bytes; a parse that recursed once per level could not fit a million
    // levels in that space, so the rows must refuse by depth rather than by running out of stack.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // takes; body travels through the void* argument, and the join below keeps it alive until the
    // thread returns.
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A host state chunk with the instance's current values and the given bank state and state JSON.
kit::ByteChunk ChunkWith(const Halvora& h, const std::string& bank, const std::string& stateJson) {
    // 362 doubles come first: k 0..180 are parameters 0..180, and k 181..361 map to kCcMapBase + 0
    // .. kCcMapBase + 180. Then come the bank string, two empty strings and the state JSON, in the
    // order LoadState reads them.
    kit::ByteChunk chunk;
    for (int k = 0; k < 362; ++k)
        chunk.PutDouble(h.GetParam(k < 181 ? k : kCcMapBase + k - 181)->Value());
    chunk.WriteString(bank);
    chunk.WriteString("");
    chunk.WriteString("");
    chunk.WriteString(stateJson);
    return chunk;
}

// Each test gets a fresh render fixture and log capture, so log lines and instance state never
// carry over between tests.
struct Hostile : ::testing::Test {
    test::RenderFixture f;
    test::LogCapture log;

    // The first log line since the last call that begins with `prefix`, or "(no line)".
    std::string LogLine(const std::string& prefix) {
        const auto lines = log.Lines();
        // Clearing here means the next call sees only lines logged after this one.
        log.Clear();
        for (const auto& line : lines) {
            if (line.rfind(prefix, 0) == 0) return line;
        }
        return "(no line)";
    }

    // 4800 samples is 0.1 s at 48 kHz with note 60 held. The following 48000-sample block releases
    // it, so the next check starts from silence. Only the first block's RMS is tested against
    // 1e-3.
    bool Plays() {
        const auto out = f.Render(4800, {test::NoteOn(60)});
        f.Render(48000, {test::NoteOff(60)}); // let it ring out
        return test::Rms(out) > 1e-3;
    }
};

TEST_F(Hostile, DeeplyNestedJsonIsRefusedAtEveryEntryPointOnASmallStack) {
    f.Prepare(48000.0);
    auto& view = f.Host().OpenEditor();
    Halvora& h = f.Plugin();
    const std::string page(FindEmbeddedPage());
    // The cache path for the embedded page, used by the last row to plant a deep cache file.
    const fs::path cache = PageCachePath(SettingsFolder(), page);
    // The refusal reason every row expects, so the limit is 64 levels at each entry point.
    constexpr const char* kDeep = "nested deeper than 64 levels";

    // 100 is just past the limit; 10000 and 1000000 are deep enough to exhaust the small stack if
    // anything recursed per level.
    for (const int depth : {100, 10000, 1000000}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const std::string deep = Nested(depth);
        const std::string patchDoc =
            R"({"format":"com.halvora.patch","kind":"patch","patch":{"params":{"patch.keyMode":)" + deep +
            "}}}";
        const std::string prefs = R"({"scope":)" + deep + "}";
        // The data is empty and the deep value sits under an extra key, so only the outer page
        // message is too deep, before any tag is dispatched.
        const std::string deepMessage =
            R"({"msg":"SAMFUI","msgTag":200,"ctrlTag":-1,"data":"","x":)" + deep + "}";
        // Known bank state and preferences are set first, and the preferences file is read, so
        // rows can show that a refusal left both unchanged.
        std::string bankBefore = R"({"expandedTones":false})";
        view.PostFromPage(test::SamfuiMessage(kUiBankState, bankBefore));
        view.PostFromPage(test::SamfuiMessage(kUiPrefs, R"({"knobMode":"jump"})"));
        const std::string prefsFile = ReadText(h.UiPrefs().Path());
        log.Clear();

        struct Row {
            const char* name;
            std::function<std::string()> run; // what the entry point answered
            std::string expected;
        };
        // Written once per depth; the patch file, summary and tags rows all read this same file.
        const fs::path patchFile = f.Dir() / "Deep.hvp";
        std::ofstream(patchFile, std::ios::binary) << patchDoc;
        const Row rows[] = {
            {"patch document text", [&] { return ParsePatchDocument(patchDoc, "Deep.hvp").error; },
             "Failed to parse JSON: Deep.hvp (" + std::string(kDeep) + ")"},
            {"patch file", [&] { return ReadPatchDocumentFile(patchFile).error; },
             "Failed to parse JSON: " + patchFile.string() + " (" + kDeep + ")"},
            {"state chunk, state JSON",
             [&] {
                 const auto chunk = ChunkWith(h, "", R"({"v":2,"params":{"upper.lfo1.sync":)" + deep + "}}");
                 // LoadState returns where reading stopped; "1" means the whole chunk was consumed
                 // even though its state JSON was refused.
                 const int end = f.Host().LoadState(chunk);
                 return std::to_string(end == static_cast<int>(chunk.Size())) + " " +
                        LogLine("ReadStateChunk:");
             },
             "1 ReadStateChunk: state JSON refused (" + std::string(kDeep) + "), using defaults"},
            {"state chunk, bank state",
             [&] {
                 f.Host().LoadState(ChunkWith(h, R"({"expandedTones":true,"x":)" + deep + "}", "{}"));
                 // The refused bank state is cleared, so BankStateJson() prints nothing inside the
                 // brackets.
                 return LogLine("ReadStateChunk:") + " [" + h.BankStateJson() + "]";
             },
             "ReadStateChunk: bank state refused (" + std::string(kDeep) + "), cleared []"},
            {"page tag 200",
             [&] {
                 // Resetting to bankBefore first shows that the deep message left the earlier bank
                 // state in place.
                 view.PostFromPage(test::SamfuiMessage(kUiBankState, bankBefore));
                 view.PostFromPage(
                     test::SamfuiMessage(kUiBankState, R"({"expandedTones":true,"x":)" + deep + "}"));
                 return LogLine("OnMessage[BankState]") + " " + h.BankStateJson();
             },
             "OnMessage[BankState]: refused (" + std::string(kDeep) + ") " + bankBefore},
            {"page tag 205",
             [&] {
                 view.PostFromPage(test::SamfuiMessage(kUiPrefs, prefs));
                 // "1" means the preferences file on disk still equals what was saved before the
                 // rows ran.
                 return LogLine("UIPrefs:") + " " + std::to_string(ReadText(h.UiPrefs().Path()) == prefsFile);
             },
             "UIPrefs: ignoring malformed payload (" + std::to_string(prefs.size()) + " bytes, " + kDeep +
                 ") 1"},
            {"page tag 202",
             [&] {
                 // Clearing scripts makes LastJsonOnTag find only the reply to this request; its
                 // operation reads "unknown" instead of "loadPatch".
                 view.ClearScripts();
                 view.PostFromPage(
                     test::SamfuiMessage(kUiPresetAction, R"({"operation":"loadPatch","x":)" + deep + "}"));
                 return test::LastJsonOnTag(view, kUiPresetActionResult).value("operation", "(none)");
             },
             "unknown"},
            {"page tag 218",
             [&] {
                 view.PostFromPage(test::SamfuiMessage(
                     kUiMidiLearnRequest, R"({"op":"selectTarget","paramIdx":5,"x":)" + deep + "}"));
                 // The target stays -1 instead of the 5 named in the deep request.
                 return std::to_string(h.LearnTarget());
             },
             "-1"},
            {"MIDI map file",
             [&] {
                 const fs::path map = f.Dir() / "Deep.hvm";
                 std::ofstream(map, std::ios::binary) << R"({"format":"com.halvora.midi-map","assignments":)" << deep
                                                      << "}";
                 nlohmann::json document;
                 std::string error;
                 ReadMidiMapFile(map, document, error);
                 return error;
             },
             "Failed to parse JSON: " + (f.Dir() / "Deep.hvm").string() + " (" + kDeep + ")"},
            {"page message itself",
             [&] {
                 // The logged size is the byte length of the whole message text.
                 view.PostFromPage(deepMessage);
                 return LogLine("OnMessage:");
             },
             "OnMessage: refused page message (" + std::to_string(deepMessage.size()) + " bytes, " + kDeep +
                 ")"},
            {"preferences file",
             [&] {
                 // The file now holds deep preferences; the init request makes the instance load
                 // it. 19 is the length of {"knobMode":"jump"}, posted before the rows.
                 std::ofstream(h.UiPrefs().Path(), std::ios::binary) << prefs;
                 view.PostFromPage(test::SamfuiMessage(kUiRequestInit, ""));
                 return LogLine("UIPrefs: load") + " " + std::to_string(h.KnobMode());
             },
             "UIPrefs: load failed, keeping 19 bytes in memory (" + h.UiPrefs().Path().string() + ") 0"},
            {"library summary of a patch file",
             [&] { return std::to_string(ComputePatchSummary(patchFile).has_value()); }, "0"},
            {"tags set on a patch file",
             [&] {
                 std::string error;
                 // A deep file is reported as not a patch file, so no tags are written into it.
                 SetPatchTags(patchFile, TagList{"Deep"}, error);
                 return error;
             },
             kNotAPatchFileError},
            {"summary cache file",
             [&] {
                 // A cache holding the summary of a good patch, with a deep member beside it: a
                 // cache that were read would spare reading the patch again.
                 const fs::path good = f.Dir() / "Good.hvp";
                 std::ofstream(good) << R"({"format":"com.halvora.patch","kind":"patch"})";
                 const auto stamp = QueryFileStamp(good);
                 const std::vector<SummaryFile> files = {{good, stamp->size, stamp->writeTime, true}};
                 PresetSummaryCache writer;
                 std::error_code ec;
                 // Building over one file makes the writer read Good.hvp, so the written cache
                 // holds its summary.
                 writer.Build(files, 1);
                 // A file per depth keeps each depth's cache apart.
                 const fs::path cacheFile = f.Dir() / ("cache-" + std::to_string(depth) + ".json");
                 writer.Write(cacheFile, files, ec);
                 std::string text = ReadText(cacheFile);
                 // rfind('}') finds the closing brace of the outer object, so the deep member
                 // becomes its last member and the rest of the cache stays valid.
                 text.insert(text.rfind('}'), R"(,"x":)" + deep);
                 std::ofstream(cacheFile, std::ios::binary) << text;
                 PresetSummaryCache reader;
                 reader.Read(cacheFile);
                 std::uint64_t filesRead = 0;
                 // filesRead is 1 because the reader dropped the deep cache and read Good.hvp
                 // again; an accepted cache would leave it at 0.
                 reader.Build(files, 1, &filesRead);
                 return std::to_string(filesRead);
             },
             "1"},
            {"page cache",
             [&] {
                 // The editor is closed so reopening reads the planted cache. Expected: the
                 // embedded page loads, and the cache file is rewritten with that page.
                 f.Host().CloseEditor();
                 std::ofstream(cache, std::ios::binary) << R"({"page":)" << deep << "}";
                 auto& reopened = f.Host().OpenEditor();
                 return std::to_string(reopened.LoadedHtml() == page && ReadText(cache) == page);
             },
             "1"},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // Cleared per row so LogLine sees only that row's lines.
            log.Clear();
            std::string outcome;
            OnSmallStack([&] { outcome = row.run(); });
            EXPECT_EQ(outcome, row.expected);
        }
        // After every refusal at this depth the instrument still sounds.
        EXPECT_TRUE(Plays());
    }
}

TEST_F(Hostile, PageNumbersOutOfRangeAreRefusedNotWrapped) {
    f.Prepare(48000.0);
    auto& view = f.Host().OpenEditor();
    Halvora& h = f.Plugin();
    const std::string bank = R"({"expandedTones":false})";
    struct Row {
        std::string message;
        std::string refusal; // the log line's reason; empty for the controls that are accepted
    };
    // The three fields are pasted in as raw JSON text, so strings, fractions and numbers past 32
    // bits can be sent.
    const auto midi = [](const std::string& s, const std::string& d1, const std::string& d2) {
        return R"({"msg":"SMMFUI","statusByte":)" + s + R"(,"dataByte1":)" + d1 + R"(,"dataByte2":)" + d2 +
               "}";
    };
    // 128..239 is 0x80..0xEF, the channel-message status bytes.
    const std::string status = R"(SMMFUI: "statusByte" is not an integer in 128..239)";
    const std::string data1 = R"(SMMFUI: "dataByte1" is not an integer in 0..127)";
    const std::string data2 = R"(SMMFUI: "dataByte2" is not an integer in 0..127)";
    // 0..395 is the range of parameter indices the page may name.
    const std::string param = R"(SPVFUI: "paramIdx" is not an integer in 0..395)";
    const std::string tag = R"(SAMFUI: "msgTag" is not an integer in -2147483648..2147483647)";
    const Row rows[] = {
        {midi("400", "60", "100"), status},
        {midi("-112", "60", "100"), status},
        {midi("240", "60", "100"), status},        // 0xF0: no channel message
        {midi("127", "60", "100"), status},        // a data byte, not a status
        {midi("4294967440", "60", "100"), status}, // 2^32 + 0x90
        {midi("144.5", "60", "100"), status},
        {midi("144.0", "60", "100"), status},
        {midi(R"("144")", "60", "100"), status},
        {midi("144", "128", "100"), data1},
        {midi("144", "-1", "100"), data1},
        {midi("144", "60.7", "100"), data1},
        {midi("144", "60", "200"), data2},
        {midi("144", "60", "4294967396"), data2},
        {R"({"msg":"SPVFUI","paramIdx":396,"value":0.5})", param},
        {R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})", param},
        {R"({"msg":"SPVFUI","paramIdx":3.7,"value":0.5})", param},
        {R"({"msg":"SPVFUI","paramIdx":4294967299,"value":0.5})", param}, // 2^32 + 3
        {R"({"msg":"SPVFUI","paramIdx":"3","value":0.5})", param},
        {R"({"msg":"SPVFUI","paramIdx":1e300,"value":0.5})", param},
        {R"({"msg":"BPCFUI","paramIdx":4294967299})", R"(BPCFUI: "paramIdx" is not an integer in 0..395)"},
        {R"({"msg":"EPCFUI","paramIdx":-4294967293})", R"(EPCFUI: "paramIdx" is not an integer in 0..395)"},
        {R"({"msg":"SAMFUI","msgTag":4294967496,"ctrlTag":-1,"data":"e30="})", tag}, // 2^32 + 200
        {R"({"msg":"SAMFUI","msgTag":200.5,"ctrlTag":-1,"data":"e30="})", tag},
        {R"({"msg":"SAMFUI","msgTag":200,"ctrlTag":1e10,"data":"e30="})",
         R"(SAMFUI: "ctrlTag" is not an integer in -2147483648..2147483647)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // The bank state is reset before each row so the last check shows that no tag was
        // dispatched.
        view.PostFromPage(test::SamfuiMessage(kUiBankState, bank));
        f.Host().ClearReports();
        log.Clear();
        view.PostFromPage(row.message);
        // A block of audio is processed so any MIDI the message queued would reach MidiOut.
        f.Host().Process(256);
        EXPECT_EQ(LogLine("OnMessage"), "OnMessage: refused page message (" + row.refusal + ")");
        EXPECT_TRUE(f.Host().MidiOut().empty());      // nothing played (the instrument echoes what it plays)
        EXPECT_TRUE(f.Host().ParamReports().empty()); // nothing set
        EXPECT_EQ(h.GetParam(3)->GetNormalized(), 0.0); // Key Mode stays Whole
        EXPECT_EQ(h.BankStateJson(), bank);             // no tag dispatched
    }

    // The same messages in range do what they say, so the checks above can fail.
    f.Host().ClearReports();
    // Note on, channel 1 (0x90), plus a Key Mode change; each should show up below.
    view.PostFromPage(midi("144", "60", "100"));
    view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":3,"value":1.0})");
    f.Host().Process(256);
    ASSERT_EQ(f.Host().MidiOut().size(), 1u);
    EXPECT_EQ(f.Host().MidiOut()[0].status, 0x90);
    EXPECT_EQ(h.GetParam(3)->GetNormalized(), 1.0);

    // A learn target that does not fit an int selects nothing instead of target 5.
    view.PostFromPage(test::SamfuiMessage(kUiMidiLearnRequest, R"({"op":"selectTarget","paramIdx":7})"));
    EXPECT_EQ(h.LearnTarget(), 7);
    log.Clear();
    // 4294967301 is 2^32 + 5; keeping only its low 32 bits would select 5.
    view.PostFromPage(
        test::SamfuiMessage(kUiMidiLearnRequest, R"({"op":"selectTarget","paramIdx":4294967301})"));
    EXPECT_EQ(h.LearnTarget(), -1);
    EXPECT_EQ(LogLine("OnMessage[MidiLearnRequest]"),
              R"(OnMessage[MidiLearnRequest]: refused "paramIdx" (out of range))");

    // An editor size that is not positive is refused, not clamped into a resize.
    for (const auto& [w, h2] : {std::pair{0, 800}, {1200, -5}, {-1200, -800}}) {
        // Two int32 values make the 8-byte payload OnMessage is given directly, without going
        // through the page.
        const std::int32_t size[2] = {w, h2};
        EXPECT_FALSE(h.OnMessage(kUiResizeEditor, -1, 8, size));
        EXPECT_EQ(LogLine("OnMessage[ResizeEditor]"),
                  "OnMessage[ResizeEditor]: refused size " + std::to_string(w) + "x" + std::to_string(h2));
    }
    // None of the three sizes turned into a resize request to the host.
    EXPECT_TRUE(f.Host().ResizeRequests().empty());
}

TEST_F(Hostile, WhatThePageMaySendIsReadBackAndALargerMessageIsRefusedOnArrival) {
    auto& view = f.Host().OpenEditor();
    const UiPreferences& prefs = f.Plugin().UiPrefs();
    view.PostFromPage(test::SamfuiMessage(kUiPrefs, R"({"knobMode":"jump","lang":"ja"})"));
    // The largest value a page message can carry: its base64 fills the message.
    const std::size_t room = (kMaxPageMessageBytes - 100) / 4 * 3 - 32;
    const std::string message =
        test::SamfuiMessage(kUiPrefs, R"({"big":")" + std::string(room, 'x') + R"("})");
    ASSERT_LE(message.size(), kMaxPageMessageBytes);
    view.PostFromPage(message);
    const std::string saved = ReadText(prefs.Path());
    // Larger than room, so the whole big value reached the file.
    ASSERT_GT(saved.size(), room);

    // The next start reads all of it back.
    UiPreferences again(prefs.Path().parent_path());
    // A separate preferences object over the same folder stands in for the next start.
    again.Load();
    EXPECT_EQ(again.Json(), prefs.Json());

    // One more key that would make a file the next start refuses: it is not written, and the
    // keys already saved stay, on disk and in memory.
    log.Clear();
    // A value this long makes the merged preferences exceed kMaxJsonTextBytes by at least 16
    // bytes.
    const std::size_t over = kMaxJsonTextBytes - saved.size() + 16;
    view.PostFromPage(test::SamfuiMessage(kUiPrefs, R"({"more":")" + std::string(over, 'y') + R"("})"));
    EXPECT_EQ(LogLine("UIPrefs: save failed")
                  .rfind("UIPrefs: save failed (Failed to write file: " + prefs.Path().string() + " (", 0),
              0u);
    // The refused save left the earlier file untouched.
    EXPECT_EQ(ReadText(prefs.Path()), saved);
    EXPECT_EQ(prefs.Json(), again.Json());
    EXPECT_EQ(f.Plugin().KnobMode(), kKnobJump);

    // A message beyond the limit is refused as it arrives (blanks pad it at little cost).
    const std::string oversized =
        test::SamfuiMessage(kUiPrefs, R"({"knobMode":"pickup"})") + std::string(kMaxPageMessageBytes, ' ');
    view.PostFromPage(oversized);
    EXPECT_EQ(LogLine("OnMessage"), "OnMessage: refused page message (" + std::to_string(oversized.size()) +
                                        " bytes, larger than 16777216 bytes)");
    // The pickup mode inside the refused message was never applied, on disk or in memory.
    EXPECT_EQ(f.Plugin().KnobMode(), kKnobJump);
    EXPECT_EQ(ReadText(prefs.Path()), saved);
}

} // namespace
} // namespace hlv
