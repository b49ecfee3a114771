// Every factory patch plays its family's test phrase through the headless host: finite, not
// silent, not clipping, silent again within 8 s of the last note-off (a patch left on Hold or
// an endless feedback loop fails), and at the loudness the level table set. A case per thirty
// patches of a folder, so each stays short and ctest can share them out.
#include "presets/factory-presets.h"
#include "tools/offline-render/patch-phrase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace hlv {
namespace {

// The band around the level table's target, -20 dBFS RMS over the phrase. A patch may sit
// below it only where its level is at a limit: its peak at the -1.5 dBFS the table allows (a
// struck bell's crest), or its gain at the +12 dB top of "patch.volume"; and even then not far.
constexpr double kLoudest = -19.0;
constexpr double kQuietest = -21.0;
constexpr double kQuietestAtALimit = -25.0;
constexpr double kPeakLimited = -2.0;
constexpr double kTopGain = 12.0;
constexpr double kCeiling = -1.0;
constexpr double kAudible = -40.0;

struct LevelRow {
    std::string family; // whose phrase measures the patch
    double gainDb = 0.0;
};

// path -> its row of the level table.
const std::map<std::string, LevelRow>& Families() {
    static const std::map<std::string, LevelRow> families = [] {
        std::map<std::string, LevelRow> rows;
        std::ifstream in(HLV_FACTORY_LEVELS);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto tab1 = line.find('\t');
            const auto tab2 = line.find('\t', tab1 + 1);
            if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
            rows[line.substr(tab2 + 1)] = {line.substr(tab1 + 1, tab2 - tab1 - 1), std::stod(line.substr(0, tab1))};
        }
        return rows;
    }();
    return families;
}

// A case is one folder's patches, thirty at a time: "FOLDER#K" holds the K-th thirty.
constexpr std::size_t kPatchesPerCase = 30;

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::vector<std::string> Cases() {
    std::map<std::string, std::size_t> counts;
    for (const auto& row : kFactoryPresets)
        if (std::string_view(row.path).ends_with(".hvp")) ++counts[Folder(row.path)];
    std::vector<std::string> cases;
    for (const auto& [folder, count] : counts)
        for (std::size_t k = 0; k * kPatchesPerCase < count; ++k) cases.push_back(folder + "#" + std::to_string(k));
    return cases;
}

TEST(FactoryRender, TheLevelTableNamesEveryPatchWithAFamilyThatHasAPhrase) {
    std::size_t patches = 0;
    for (const auto& row : kFactoryPresets) {
        const std::string path = row.path;
        if (!path.ends_with(".hvp")) continue;
        ++patches;
        const auto found = Families().find(path);
        ASSERT_NE(found, Families().end()) << path;
        EXPECT_FALSE(tools::PhraseFor(found->second.family).empty()) << path << ": " << found->second.family;
    }
    EXPECT_EQ(Families().size(), patches);
}

class FactoryFolder : public ::testing::TestWithParam<std::string> {};

TEST_P(FactoryFolder, EveryPatchPlaysItsPhraseCleanlyAtTheLibraryLevel) {
    const std::string folder = GetParam().substr(0, GetParam().rfind('#'));
    const std::size_t chunk = std::stoul(GetParam().substr(GetParam().rfind('#') + 1));
    int played = 0;
    int belowAtALimit = 0;
    std::size_t n = 0;
    for (const auto& row : kFactoryPresets) {
        const std::string path = row.path;
        if (Folder(path) != folder || !path.ends_with(".hvp")) continue;
        if (n++ / kPatchesPerCase != chunk) continue;
        const auto family = Families().find(path);
        ASSERT_NE(family, Families().end()) << path;
        const tools::PhraseMeasure m =
            tools::MeasurePhrase(nlohmann::json::parse(row.text), tools::PhraseFor(family->second.family));
        ++played;
        SCOPED_TRACE(path + " (" + family->second.family + ")");
        EXPECT_TRUE(m.finite);
        EXPECT_GT(m.peakDbfs, kAudible);
        EXPECT_LE(m.peakDbfs, kCeiling);
        EXPECT_GE(m.silentAfter, 0.0) << "still sounding " << tools::kTailLimitSeconds << " s after the last note-off";
        EXPECT_LE(m.rmsDbfs, kLoudest);
        if (m.peakDbfs < kPeakLimited && family->second.gainDb < kTopGain) {
            EXPECT_GE(m.rmsDbfs, kQuietest);
        } else if (m.rmsDbfs < kQuietest) {
            EXPECT_GE(m.rmsDbfs, kQuietestAtALimit);
            ++belowAtALimit;
        }
    }
    EXPECT_GT(played, 0);
    if (belowAtALimit > 0) std::printf("%d patches below the level, held by their peak or the top gain\n", belowAtALimit);
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& folder) {
    std::string name;
    for (const char c : folder.param)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (c == '/' || c == '#') name += '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Library, FactoryFolder, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
} // namespace hlv
