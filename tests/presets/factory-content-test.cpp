// The factory library as compiled in: its layout, every patch document's values, tags and
// names, the two MIDI maps as the map reader takes them, and that the generator still writes
// exactly this tree. How the patches sound, and how far apart, the factory render test hears.
#include "midi/midi-map-file.h"
#include "params/param-table.h"
#include "presets/factory-presets.h"
#include "presets/patch-document.h"
#include "presets/patch-keys.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// The size check comes first because compare throws when its start position passes the end, and
// s.size() - suffix.size() would wrap around for a string shorter than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns the table's .hvp rows in table order and leaves out the .hvm map files. The layout test
// below expects 531 of the 533 rows here.
std::vector<std::string> PatchPaths() {
    std::vector<std::string> paths;
    for (const auto& row : kFactoryPresets)
        if (EndsWith(row.path, ".hvp")) paths.emplace_back(row.path);
    return paths;
}

// Checks the table's order, the folder shape and the file counts of each top folder.
TEST(FactoryContent, LayoutOfTheTable) {
    // Byte order, no duplicates.
    for (std::size_t i = 1; i < kFactoryPresets.size(); ++i)
        EXPECT_LT(std::strcmp(kFactoryPresets[i - 1].path, kFactoryPresets[i].path), 0) << kFactoryPresets[i].path;

    std::map<std::string, int> top;     // first path element -> files
    std::set<std::string> folders;      // every folder on the way to a file
    std::map<std::string, int> nested;  // top folder -> files one level further down
    for (const auto& row : kFactoryPresets) {
        // Copies the row's C string so that find, rfind and substr can be used on it.
        const std::string path = row.path;
        ASSERT_TRUE(EndsWith(path, ".hvp") || EndsWith(path, ".hvm")) << path;
        // Every file must sit inside a folder, so a bare file name fails here.
        const auto slash = path.find('/');
        ASSERT_NE(slash, std::string::npos) << path;
        const std::string first = path.substr(0, slash);
        ++top[first];
        const auto last = path.rfind('/');
        // Adds the prefix before each slash, so "A/B/c.hvp" adds "A" and "A/B". The set merges the
        // repeats that other files in the same folders produce.
        for (auto at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
            folders.insert(path.substr(0, at));
        // A second slash is allowed only if it is the last one. With "A/B/C/d.hvp" the next slash
        // after the first one is the middle slash, which is not the last, so the check fails.
        if (last != slash) {
            EXPECT_EQ(path.find('/', slash + 1), last) << "two folder levels at most: " << path;
            ++nested[first];
        }
    }
    const std::map<std::string, int> categories = {
        {"Bass", 28}, {"Brass & Poly", 16}, {"Keyboard", 16}, {"Lead", 21}, {"Mallet & Bell", 16},
        {"Pad & Strings", 29}, {"SE & Percussions", 24}, {"Woodwinds", 6}};
    std::vector<int> contributors;
    for (const auto& [name, files] : top) {
        // Top folders whose names start with "- " are checked only by their file counts. Every
        // other top folder must be one of the eight categories and hold exactly its listed count.
        if (name.rfind("- ", 0) == 0) {
            contributors.push_back(files);
        } else {
            ASSERT_TRUE(categories.count(name)) << name;
            EXPECT_EQ(files, categories.at(name)) << name;
        }
    }
    std::sort(contributors.begin(), contributors.end());
    // Sorting lets the check ignore which contributor folder holds which count.
    EXPECT_EQ(contributors, (std::vector<int>{32, 90, 110, 145}));
    // Eight categories plus four contributor folders make the 12 top folders.
    EXPECT_EQ(top.size(), 12u);
    // With 12 top folders this leaves 12 second-level folders. Since only one top folder has
    // nested files, all 12 are inside that one folder.
    EXPECT_EQ(folders.size(), 24u);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested.begin()->second, 143);

    // The 531 patches plus the 2 maps make up the 533 rows.
    EXPECT_EQ(PatchPaths().size(), 531u);
    EXPECT_EQ(kFactoryPresets.size(), 533u);
}

// Both maps sit at the top of the contributor folder with subfolders, read back through the map
// reader with every entry kept, and give a player a panel area on controllers that leave bank
// select, modulation, volume, the bank LSB, sustain and the channel-mode messages alone.
TEST(FactoryContent, TheTwoMidiMapsReadBackThroughTheMapReader) {
    // These are the controller numbers the maps must leave alone, as listed in the comment above.
    static const std::set<int> kReserved = {0, 1, 7, 31, 32, 64};
    std::vector<const FactoryPresetFile*> maps;
    for (const auto& row : kFactoryPresets)
        if (EndsWith(row.path, ".hvm")) maps.push_back(&row);
    ASSERT_EQ(maps.size(), 2u);
    test::TempDir dir;
    std::set<int> allParams;
    for (const FactoryPresetFile* map : maps) {
        const std::string path = map->path;
        SCOPED_TRACE(path);
        const auto slash = path.find('/');
        EXPECT_EQ(path.rfind('/'), slash) << "at a folder's top";
        std::size_t inFolder = 0;
        for (const auto& row : kFactoryPresets)
            if (std::string(row.path).rfind(path.substr(0, slash + 1), 0) == 0) ++inFolder;
        EXPECT_EQ(inFolder, 145u);

        // The reader takes a path, so the text is written to a temporary file under its file name
        // alone. u8path keeps non-ASCII names intact.
        const fs::path file = dir.Path() / fs::u8path(path).filename();
        std::ofstream(file, std::ios::binary) << map->text;
        nlohmann::json document;
        std::string error;
        ASSERT_TRUE(ReadMidiMapFile(file, document, error)) << error;
        ASSERT_TRUE(IsMidiMapDocument(document));
        EXPECT_EQ(document["format"], kMidiMapFormat);
        EXPECT_EQ(document["kind"], kMidiMapKind);

        // The reader drops nothing the file holds.
        const auto params = ReadMidiMapParams(document);
        const auto actions = ReadMidiMapActions(document);
        // If the reader skips any entry, the parameters and actions it returns add up to less than
        // the assignments array.
        EXPECT_EQ(params.size() + actions.size(), document["assignments"].size());
        EXPECT_GE(params.size(), 8u) << "a panel area, not a token map";

        std::set<int> ccs;
        for (const auto& entry : params) {
            // insert returns false in .second on a repeat, so a CC used twice within one map
            // fails.
            EXPECT_TRUE(ccs.insert(entry.cc).second) << "cc " << entry.cc << " twice";
            // allParams lives outside the loop over maps, so the same parameter assigned in both
            // maps fails here.
            EXPECT_TRUE(allParams.insert(entry.paramIdx).second) << "parameter " << entry.paramIdx << " in both maps";
        }
        ASSERT_EQ(actions.size(), 2u);
        std::set<int> actionKinds;
        for (const auto& entry : actions) {
            actionKinds.insert(entry.action);
            // Actions go into the same set as the parameters, so an action cannot reuse a
            // parameter's CC.
            EXPECT_TRUE(ccs.insert(entry.cc).second) << "cc " << entry.cc << " twice";
        }
        EXPECT_EQ(actionKinds, (std::set<int>{0, 1})) << "Patch Prev and Patch Next";
        for (const int cc : ccs) {
            // Requiring at most 119 keeps 120 to 127 free.
            EXPECT_LE(cc, 119) << "channel-mode range";
            EXPECT_EQ(kReserved.count(cc), 0u) << "cc " << cc;
        }
    }
}

// Every step of a choice, and whole notes of the split point.
int StepsOf(int index) {
    // Notes 21 to 108 are 87 whole-note steps apart (108 - 21).
    if (index == 4) return 87; // split point, MIDI notes 21..108
    const ParamSpec& spec = ParamSpecFor(index);
    // A stepped spec with count items has count - 1 gaps. For example, count 4 allows 0, 1/3, 2/3
    // and 1. Unstepped parameters get 0, which skips the grid check.
    return spec.stepped != 0 ? spec.count - 1 : 0;
}

void CheckValues(const std::string& path, const nlohmann::json& params, std::span<const ParamKeyEntry> table) {
    for (const auto& entry : table) {
        const auto it = params.find(entry.key);
        // An ASSERT inside a void helper returns only from CheckValues, so the test goes on with
        // the next table.
        ASSERT_TRUE(it != params.end() && it->is_number()) << path << ": " << entry.key;
        const double v = it->get<double>();
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << path << ": " << entry.key << " = " << v;
        if (const int steps = StepsOf(entry.index); steps > 0) {
            // The value must land within 1e-9 of a step. For example, 0.5 with 3 steps gives 1.5,
            // which is 0.5 off, so it fails.
            EXPECT_NEAR(v * steps, std::round(v * steps), 1e-9) << path << ": " << entry.key << " off its steps";
        }
    }
}

TEST(FactoryContent, EveryPatchIsCompleteWithVocabularyTags) {
    static const std::set<std::string> kVocabulary = {"Bass",          "Brass & Poly",  "Keyboard",
                                                      "Lead",          "Mallet & Bell", "Pad & Strings",
                                                      "SE & Perc",     "Seq & Arp",     "Woodwinds"};
    // This is called before CheckValues, which reaches ParamSpecFor through StepsOf.
    BuildParamSpecTable();
    int tagged = 0;
    std::set<std::string> names;
    for (const auto& row : kFactoryPresets) {
        const std::string path = row.path;
        if (!EndsWith(path, ".hvp")) continue;
        const PatchReadResult read = ParsePatchDocument(row.text, path);
        ASSERT_TRUE(read.ok) << path << ": " << read.error;
        const nlohmann::json& patch = read.document.at("patch");
        CheckValues(path, patch.at("params"), kPatchParamKeys);
        for (const char* tone : {"toneA", "toneB"}) {
            const nlohmann::json& params = patch.at(tone).at("params");
            // Each tone must hold exactly 55 keys, so a key outside the three checked tables still
            // changes the count.
            EXPECT_EQ(params.size(), 55u) << path;
            CheckValues(path, params, kToneParamKeys);
            CheckValues(path, params, kToneLfoSyncKeys);
            CheckValues(path, params, kToneRangeKeys);
        }
        EXPECT_EQ(patch.at("params").size(), 78u) << path;
        // Only patches that have a meta block count as tagged, and 27 are expected. Each one needs
        // a non-empty tags array whose entries all come from the vocabulary.
        if (read.document.contains("meta")) {
            ++tagged;
            const nlohmann::json& tags = read.document["meta"].at("tags");
            ASSERT_TRUE(tags.is_array() && !tags.empty()) << path;
            for (const auto& tag : tags) EXPECT_TRUE(kVocabulary.count(tag.get<std::string>())) << path << ": " << tag;
        }
        // Display names must be unique across the whole library, not just within one folder.
        EXPECT_TRUE(names.insert(PatchDisplayName(fs::u8path(path))).second) << "name used twice: " << path;
    }
    EXPECT_EQ(tagged, 27);
}

TEST(FactoryContent, GeneratorWritesTheCompiledTreeByteForByte) {
    test::TempDir out;
    // The generator path comes from HLV_FACTORY_GEN. It and the output folder are single-quoted
    // for the shell, and stdout is discarded.
    const std::string command = std::string("'") + HLV_FACTORY_GEN + "' '" + out.Path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::size_t files = 0;
    // This counts every regular file the generator wrote, including files that match no row.
    for (const auto& entry : fs::recursive_directory_iterator(out.Path()))
        if (entry.is_regular_file()) ++files;
    for (const auto& row : kFactoryPresets) {
        // The file is opened in binary mode so that the text compares byte for byte with the
        // compiled row.
        std::ifstream in(out.Path() / fs::u8path(row.path), std::ios::binary);
        ASSERT_TRUE(in) << row.path << " not written";
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), row.text) << row.path;
    }
    // This catches extra files that the loop over the rows alone would miss.
    EXPECT_EQ(files, kFactoryPresets.size());
}

} // namespace
} // namespace hlv
