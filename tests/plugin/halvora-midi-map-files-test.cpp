// MIDI map files through the page's learn requests and the scripted file dialogs: save, load
// and set-default round trips, damaged files that change nothing or only what is valid, and
// the default map at construction.
#include "core/files.h"
#include "midi/midi-map-file.h"
#include "tests/plugin/preset-actions-fixture.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// Matches the text anywhere in any line, for lines whose paths or error details vary around the
// fixed part.
bool Logged(const test::LogCapture& log, const std::string& text) {
    for (const auto& line : log.Lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class MidiMapFiles : public test::PresetActionsFixture {
protected:
    // One learn request; its tag-220 reply (null when there is none).
    nlohmann::json Op(const std::string& op) {
        // Clearing first makes the reply count refer to this request alone; zero or several
        // replies give null, which fails any field comparison.
        view.ClearScripts();
        f.Tagged(kUiMidiLearnRequest, R"({"op":")" + op + "\"}");
        const auto replies = test::PageMessages(view, kUiMidiLearnActionResult);
        return replies.size() == 1 ? replies[0].Json() : nlohmann::json();
    }
    void Assign(int target, int cc) {
        f.Tagged(kUiMidiLearnRequest, R"({"op":"assign","paramIdx":)" + std::to_string(target) +
                                          R"(,"cc":)" + std::to_string(cc) + "}");
    }
    // Parameters with a controller, and the actions as 10000 and 10001.
    std::map<int, int> Map() {
        // A value of -1 from ParamCc or ActionCc means no controller, so only assigned targets
        // enter the map; action a is keyed kMidiLearnPatchPrev + a.
        std::map<int, int> m;
        for (int i = 0; i < kNumSoundParams; ++i)
            if (f.Plugin().ParamCc(i) >= 0) m[i] = f.Plugin().ParamCc(i);
        for (int a = 0; a < 2; ++a)
            if (f.Plugin().ActionCc(a) >= 0) m[kMidiLearnPatchPrev + a] = f.Plugin().ActionCc(a);
        return m;
    }
    nlohmann::json ReadBack(const fs::path& path) {
        std::ifstream in(path);
        // Parsing with exceptions off yields a discarded value for an unreadable file instead of
        // throwing.
        return nlohmann::json::parse(in, nullptr, false);
    }
};

TEST_F(MidiMapFiles, SaveThenLoadRestoresTheMapAndSortsTheDocument) {
    Assign(1, 10);
    Assign(130, 11);
    Assign(kMidiLearnPatchNext, 12);
    // The chosen name has no extension; the saved file is Live.hvm.
    dialogs.Choose(Root() / "Live");
    const auto saved = Op("save");
    const fs::path file = Root() / "Live.hvm";
    EXPECT_EQ(saved, (nlohmann::json{{"op", "save"}, {"status", "ok"}, {"filePath", PathToUtf8(file)}}));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].request.kind, platform::kDialogMidiMap);
    EXPECT_EQ(dialogs.Calls()[0].request.defaultName, "MidiMap");
    const nlohmann::json doc = ReadBack(file);
    EXPECT_EQ(doc["format"], "com.halvora.midi-map");
    EXPECT_EQ(doc["kind"], "midi-map");
    EXPECT_EQ(doc["version"], 1);
    // Rows come out with parameters by index first and the action last; a parameter row carries
    // the plugin's parameter name and an action row its own label.
    ASSERT_EQ(doc["assignments"].size(), 3u);
    EXPECT_EQ(doc["assignments"][0], (nlohmann::json{{"paramIdx", 1}, {"cc", 10}, {"paramName", f.Plugin().GetParam(1)->Name()}}));
    EXPECT_EQ(doc["assignments"][1]["paramIdx"], 130);
    EXPECT_EQ(doc["assignments"][2], (nlohmann::json{{"action", "patchNext"}, {"cc", 12}, {"paramName", "Patch Next"}}));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The text on disk has its keys in sorted order and ends with a newline.
    EXPECT_LT(text.find("\"assignments\""), text.find("\"format\"")) << "keys are sorted";
    EXPECT_EQ(text.back(), '\n');

    f.Tagged(kUiMidiLearnRequest, R"({"op":"clearAll"})");
    // 5 to 50 is set after clearing, and its absence after the load shows the file replaced the
    // map.
    Assign(5, 50); // loading replaces, never merges
    dialogs.Choose(file);
    EXPECT_EQ(Op("load"), (nlohmann::json{{"op", "load"}, {"status", "ok"}, {"filePath", PathToUtf8(file)}}));
    EXPECT_EQ(Map(), (std::map<int, int>{{1, 10}, {130, 11}, {kMidiLearnPatchNext, 12}}));
    // The page is sent the new map with targets as string keys, the action under 10001.
    EXPECT_EQ(test::LastJsonOnTag(view, kUiMidiLearnState)["assignments"],
              (nlohmann::json{{"1", 10}, {"130", 11}, {"10001", 12}}));
}

TEST_F(MidiMapFiles, SaveNamesCancelAndWriteFailures) {
    Assign(kMidiLearnPatchPrev, 3);
    dialogs.Choose(Root() / "Keep.json");
    // Keep.json is saved as named, without .hvm added.
    EXPECT_EQ(Op("save")["filePath"], PathToUtf8(Root() / "Keep.json")) << "any extension is kept";
    EXPECT_EQ(ReadBack(Root() / "Keep.json")["assignments"],
              (nlohmann::json::array({{{"action", "patchPrev"}, {"cc", 3}, {"paramName", "Patch Prev"}}})));
    // Cancel answers with status cancel and no path, for save and load alike.
    dialogs.Cancel();
    EXPECT_EQ(Op("save"), (nlohmann::json{{"op", "save"}, {"status", "cancel"}}));
    dialogs.Cancel();
    EXPECT_EQ(Op("load"), (nlohmann::json{{"op", "load"}, {"status", "cancel"}}));
    // A folder at the chosen path makes opening for writing fail; the error names the path and no
    // filePath is returned.
    fs::create_directories(Root() / "Folder.hvm");
    dialogs.Choose(Root() / "Folder.hvm");
    const auto failed = Op("save");
    EXPECT_EQ(failed["status"], "error");
    EXPECT_EQ(failed["message"], "Failed to open file for writing: " + PathToUtf8(Root() / "Folder.hvm"));
    EXPECT_FALSE(failed.contains("filePath"));
}

TEST_F(MidiMapFiles, SetDefaultWritesTheSettingsFileThatTheNextInstanceStartsWith) {
    Assign(7, 70);
    Assign(kMidiLearnPatchPrev, 71);
    // setDefault needs no dialog choice: it writes this fixed file in the settings folder.
    const fs::path file = SettingsFolder() / "default-midi-map.hvm";
    test::LogCapture log;
    EXPECT_EQ(Op("setDefault"), (nlohmann::json{{"op", "setDefault"}, {"status", "ok"}, {"filePath", PathToUtf8(file)}}));
    EXPECT_TRUE(Logged(log, "MidiMap: saved default map to " + PathToUtf8(file)));
    // Restart builds a new plugin, which reads the default map at construction and logs how many
    // assignments it applied.
    f.Restart();
    EXPECT_EQ(f.Plugin().ParamCc(7), 70);
    EXPECT_EQ(f.Plugin().ActionCc(0), 71);
    EXPECT_TRUE(Logged(log, "MidiMap: applied default map (2 assignments) from " + PathToUtf8(file)));
    // The effect variant starts without the map although the file is still there.
    f.Restart(PluginVariant::kEffect);
    EXPECT_EQ(f.Plugin().ParamCc(7), -1) << "the effect ignores the default map";
}

TEST_F(MidiMapFiles, ADamagedDefaultMapLogsOnceAndConstructionGoesOn) {
    const fs::path file = SettingsFolder() / "default-midi-map.hvm";
    struct Case {
        const char* text;
        const char* line;
    };
    // A parse failure and a file whose kind is not midi-map each give their own log line.
    const Case cases[] = {
        {"{not json", "MidiMap: default map load failed (Failed to parse JSON: "},
        {R"({"kind":"patch","assignments":[{"paramIdx":1,"cc":2}]})", "is not a MIDI map file, ignoring"},
    };
    for (const Case& c : cases) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << c.text;
        test::LogCapture log;
        // Each damaged file gives exactly one MidiMap line, construction finishes, and no
        // controller is assigned.
        f.Restart();
        int lines = 0;
        for (const auto& l : log.Lines()) lines += l.rfind("MidiMap:", 0) == 0 ? 1 : 0;
        EXPECT_EQ(lines, 1) << c.text;
        EXPECT_TRUE(Logged(log, c.line)) << c.text;
        EXPECT_EQ(Map(), (std::map<int, int>{})) << c.text;
    }
}

TEST_F(MidiMapFiles, DamagedFilesChangeNothingOrOnlyWhatIsValid) {
    const std::map<int, int> before = {{2, 20}, {kMidiLearnPatchNext, 21}};
    struct Case {
        const char* name;
        std::string text;
        const char* status;
        std::string message;
        std::map<int, int> after;
    };
    const std::string notMap = "Not a Halvora MIDI map file (.hvm)";
    // An error keeps the current map, while an accepted file replaces it with only its valid rows,
    // so an assignments object loads as an empty map. kind alone is enough to accept a file; 3.0
    // counts as a fraction, cc 128, -1 and 4294967297 are refused, unknown or non-string actions
    // are skipped, and 17 and 66 are dropped while 18 loads.
    const Case cases[] = {
        {"not JSON", "{\"format\":", "error", "Failed to parse JSON: ", before},
        {"wrong format and kind", R"({"format":"x","kind":"patch","assignments":[{"paramIdx":1,"cc":1}]})", "error",
         notMap, before},
        {"an array", R"([{"paramIdx":1,"cc":1}])", "error", notMap, before},
        {"kind only", R"({"kind":"midi-map","format":"other","assignments":[{"paramIdx":1,"cc":1}]})", "ok", "",
         {{1, 1}}},
        {"assignments not an array", R"({"format":"com.halvora.midi-map","assignments":{"paramIdx":1,"cc":1}})", "ok",
         "", {}},
        {"strings, fractions and out-of-range numbers",
         R"({"format":"com.halvora.midi-map","assignments":[{"paramIdx":"3","cc":1},{"paramIdx":3,"cc":"1"},
            {"paramIdx":3.0,"cc":1},{"paramIdx":198,"cc":1},{"paramIdx":-1,"cc":1},{"paramIdx":4,"cc":128},
            {"paramIdx":4,"cc":-1},{"paramIdx":4,"cc":4294967297},{"action":"patchNext","cc":200},
            {"action":"other","cc":5},{"action":1,"cc":5},"x",null,{"paramIdx":5,"cc":55}]})",
         "ok", "", {{5, 55}}},
        {"parameters 17 and 66", R"({"format":"com.halvora.midi-map","assignments":[{"paramIdx":17,"cc":1},
            {"paramIdx":66,"cc":2},{"paramIdx":18,"cc":3}]})", "ok", "", {{18, 3}}},
        {"duplicate targets: the later wins", R"({"format":"com.halvora.midi-map","assignments":[
            {"paramIdx":9,"cc":1},{"paramIdx":9,"cc":2},{"action":"patchPrev","cc":3},{"action":"patchPrev","cc":4}]})",
         "ok", "", {{9, 2}, {kMidiLearnPatchPrev, 4}}},
        {"120..127 stay in the hidden parameter only", R"({"kind":"midi-map","assignments":[{"paramIdx":9,"cc":125},
            {"action":"patchNext","cc":121}]})", "ok", "", {}},
    };
    // Each case starts from the same two assignments, so a failed load can be seen to keep them
    // and an accepted one to replace them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.Tagged(kUiMidiLearnRequest, R"({"op":"clearAll"})");
        Assign(2, 20);
        Assign(kMidiLearnPatchNext, 21);
        ASSERT_EQ(Map(), before);
        const fs::path file = WriteText("damaged.hvm", c.text);
        dialogs.Choose(file);
        const auto reply = Op("load");
        EXPECT_EQ(reply["status"], c.status);
        if (c.message.empty()) {
            EXPECT_FALSE(reply.contains("message"));
        } else {
            // Only the start of the message is fixed, because the parse error adds its own detail.
            EXPECT_EQ(reply["message"].get<std::string>().rfind(c.message, 0), 0u) << reply.dump();
        }
        EXPECT_EQ(Map(), c.after);
    }
    // A controller kept in its hidden parameter maps nothing, so the next save drops it.
    EXPECT_NEAR(f.Plugin().GetParam(kCcMapBase + 9)->Value(), 125.0, 1e-9);
    dialogs.Choose(Root() / "Again.hvm");
    Op("save");
    // The saved file has an empty assignments array.
    EXPECT_EQ(ReadBack(Root() / "Again.hvm")["assignments"], nlohmann::json::array());
}

} // namespace
} // namespace hlv
