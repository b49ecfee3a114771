// A patch file of 16 MiB that packs millions of JSON values into nested empty arrays, as a
// hostile library could hold: every way the page reaches a patch by path answers with the
// loader's error (in a plug-in the memory would be the host's), the library lists it without a
// summary, and the instance keeps its sound.
#include "tests/plugin/preset-actions-fixture.h"

#include "core/json-limits.h"
#include "tests/support/resident-peak.h"

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct CrowdedPatch : test::PresetActionsFixture {};

TEST_F(CrowdedPatch, SixteenMebibytesOfNestedArraysAreRefusedOnEveryRouteAndCostLittle) {
    WritePatch("Real.hvp");
    const fs::path file = WriteText("Nested.hvp", [] {
        std::string text = R"({"format":"com.halvora.patch","kind":"patch","patch":{},"x":[)";
        while (text.size() + 11 <= kMaxJsonTextBytes)
            text += "[[]],";
        text += "[[]]]}";
        text.resize(kMaxJsonTextBytes, ' ');
        return text;
    }());
    const std::string refused = "Failed to parse JSON: " + PathToUtf8(file) + " (more than 16384 values)";
    const std::vector<double> before = Normalized();

    const test::ResidentPeak peak;
    EXPECT_EQ(Reply(R"({"operation":"loadPatch","path":"Nested.hvp"})"),
              (json{{"message", refused}, {"operation", "loadPatch"}, {"status", "error"}}));
    const std::uint64_t growth = peak.Growth();
    EXPECT_EQ(Reply(R"({"operation":"loadTone","slot":"lower","path":"Nested.hvp"})"),
              (json{{"message", refused}, {"operation", "loadTone"}, {"status", "error"}}));
    EXPECT_EQ(Normalized(), before);

    const json documents = Reply(R"({"operation":"readPatchDocuments","paths":["Nested.hvp","Real.hvp"]})");
    ASSERT_EQ(documents["documents"].size(), 2u);
    EXPECT_EQ(documents["documents"][0]["path"], "Nested.hvp");
    EXPECT_TRUE(documents["documents"][0]["document"].is_null()); // alone: printed, it would fill the log
    EXPECT_TRUE(documents["documents"][1]["document"].is_object());
    EXPECT_EQ(Reply(R"({"operation":"setTags","path":"Nested.hvp","tags":["Bass"]})")["status"], "error");
    EXPECT_EQ(fs::file_size(file), kMaxJsonTextBytes);

    json listed;
    for (const auto& message : Only(Act(R"({"operation":"refreshLibrary"})"), kUiPresetLibrary)) {
        const json snapshot = message.Json();
        for (const auto& entry : snapshot["patches"])
            if (entry["path"] == "Nested.hvp") listed = entry;
    }
    EXPECT_EQ(listed, (json{{"isWhole", false}, {"name", "Nested"}, {"path", "Nested.hvp"}}));

    RecordProperty("loadPatchPeakResidentGrowthKiB", std::to_string(growth >> 10));
    EXPECT_LT(growth, std::uint64_t{100} << 20) << "peak resident growth " << (growth >> 20) << " MB";
}

} // namespace
} // namespace hlv
