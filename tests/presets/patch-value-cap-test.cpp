// Patch files holding far more JSON values than any patch: refused before their document tree
// is built (16 MiB of nested empty arrays made a tree of half a gigabyte), and refused alike by
// every reader of patch files, so the library lists a file exactly when it loads.
#include "presets/patch-document.h"

#include "core/files.h"
#include "presets/factory-presets.h"
#include "presets/patch-summary.h"
#include "presets/patch-tags.h"
#include "tests/presets/library-fixture.h"
#include "tests/support/alloc-counter.h"
#include "tests/support/resident-peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kCapTestHead = R"({"format":"com.halvora.patch","kind":"patch","patch":{},"x":[)";

// A patch of 16 MiB whose bulk is "[[]]" over and over: 6.7 million values in its tree.
std::string CapTestNestedArrays() {
    std::string text = kCapTestHead;
    text.reserve(kMaxJsonTextBytes);
    while (text.size() + 11 <= kMaxJsonTextBytes)
        text += "[[]],";
    text += "[[]]]}";
    text.resize(kMaxJsonTextBytes, ' ');
    return text;
}

// A patch of exactly `values` JSON values: the root, "format", "kind", "patch" and "x" are five,
// the rest zeros in x.
std::string CapTestPatchWithValues(std::size_t values) {
    std::string text = std::string(kCapTestHead) + "0";
    for (std::size_t n = 7; n <= values; ++n)
        text += ",0";
    return text + "]}";
}

std::size_t CapTestValueCount(const json& value) {
    std::size_t n = 1;
    if (value.is_structured()) {
        for (const auto& child : value)
            n += CapTestValueCount(child);
    }
    return n;
}

TEST(PatchValueCap, EveryReaderOfPatchFilesTakesAndRefusesTheSameFiles) {
    // The factory patch with the most values sets the scale: the cap lies far past it.
    const FactoryPresetFile* largest = nullptr;
    std::size_t mostValues = 0;
    for (const auto& row : kFactoryPresets) {
        if (!HasPatchExtension(fs::u8path(row.path), kPatchFileKind)) continue;
        const std::size_t values = CapTestValueCount(json::parse(row.text));
        if (values > mostValues) {
            mostValues = values;
            largest = &row;
        }
    }
    ASSERT_NE(largest, nullptr);
    EXPECT_LT(mostValues * 64, kMaxPatchJsonValues);

    struct Row {
        const char* name;
        std::string text;
        const char* refusal;  // the reason in the loader's error text; null when the file loads
        const char* untagged; // the reason a tag edit is refused; null when it is made
    };
    const char* kPastCap = "more than 16384 values";
    const Row rows[] = {
        {"the largest factory patch", largest->text, nullptr, nullptr},
        {"one value short of the cap", CapTestPatchWithValues(kMaxPatchJsonValues - 3), nullptr, nullptr},
        // Three more values for the tags would make a file that no longer loads.
        {"values at the cap", CapTestPatchWithValues(kMaxPatchJsonValues), nullptr, kPastCap},
        {"one value more", CapTestPatchWithValues(kMaxPatchJsonValues + 1), kPastCap, kPastCap},
        {"16 MiB of nested empty arrays", CapTestNestedArrays(), kPastCap, kPastCap},
        {"a patch, a NUL byte and 70 levels",
         std::string(largest->text) + '\0' + std::string(70, '[') + std::string(70, ']'), nullptr, nullptr},
    };
    test::TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = dir / "p.hvp";
        test::WriteText(file, row.text);
        const auto failed = [](const char* what, const std::string& source, const char* reason) {
            return reason == nullptr ? "" : what + source + " (" + reason + ")";
        };
        EXPECT_EQ(ParsePatchDocument(row.text, "p.hvp").error,
                  failed("Failed to parse JSON: ", "p.hvp", row.refusal));
        EXPECT_EQ(ReadPatchDocumentFile(file).error,
                  failed("Failed to parse JSON: ", PathToUtf8(file), row.refusal));
        EXPECT_EQ(ComputePatchSummary(file).has_value(), row.refusal == nullptr);
        std::string error;
        EXPECT_EQ(SetPatchTags(file, TagList{"Tagged"}, error), row.untagged == nullptr);
        if (row.refusal == nullptr) {
            EXPECT_EQ(error, failed("Failed to write file: ", PathToUtf8(file), row.untagged));
            EXPECT_EQ(ComputePatchSummary(file).has_value(), true) << "tagged or not, the file still loads";
        }
    }
}

TEST(PatchValueCap, SixteenMebibytesOfNestedArraysAreRefusedBeforeAnyTreeIsBuilt) {
    test::TempDir dir;
    const fs::path file = dir / "Nested.hvp";
    test::WriteText(file, CapTestNestedArrays());
    ASSERT_EQ(fs::file_size(file), kMaxJsonTextBytes);

    const test::ResidentPeak peak;
    PatchReadResult read;
    std::size_t allocations = 0;
    {
        // A tree would take millions of allocations; the file's bytes and the error text a few.
        const test::AllocationScope counting;
        read = ReadPatchDocumentFile(file);
        allocations = counting.Count();
    }
    EXPECT_FALSE(ComputePatchSummary(file).has_value());
    const std::uint64_t growth = peak.Growth();

    EXPECT_EQ(read.error, "Failed to parse JSON: " + PathToUtf8(file) + " (more than 16384 values)");
    EXPECT_LT(allocations, 100u);
    RecordProperty("peakResidentGrowthKiB", std::to_string(growth >> 10));
    EXPECT_LT(growth, std::uint64_t{100} << 20) << "peak resident growth " << (growth >> 20) << " MB";
}

} // namespace
} // namespace hlv
