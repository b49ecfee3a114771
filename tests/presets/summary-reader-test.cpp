// The streaming summary reader against the parsed document it stands in for, its memory on a
// library of patches as large as the reader takes, and files that turn out to be FIFOs.
#include "presets/summary-reader.h"

#include "core/json-limits.h"
#include "presets/library-scan.h"
#include "presets/patch-document.h"
#include "presets/patch-tags.h"
#include "tests/presets/library-fixture.h"
#include "tests/support/fifo.h"
#include "tests/support/resident-peak.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstring>
#include <fstream>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What the whole-document reader gives for a text, under the limits the loader takes.
std::optional<PatchSummary> SummaryFromTree(std::string_view text) {
    const json document = ParsePatchJson(text);
    if (!IsPatchDocument(document)) return std::nullopt;
    return ExtractPatchSummary(document);
}

constexpr const char* kReaderHead = R"({"format":"com.halvora.patch",)";

std::string Repeated(const std::string& part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

TEST(SummaryReader, GivesWhatTheParsedDocumentGives) {
    const std::string wideTags = [] {
        std::string t = R"(["dup","dup",)";
        for (int i = 0; i < 40; ++i)
            t += "\"t" + std::to_string(i) + "\",";
        return t + "\"" + std::string(64, 'x') + "\",\"" + std::string(65, 'y') + "\",\"\",7,null]";
    }();
    const std::string deep64 = std::string(63, '[') + std::string(63, ']');
    // Values: the root, "format" and "x" are three; the rest are zeros in x.
    const auto withValues = [](std::size_t values) {
        std::string zeros = "0";
        for (std::size_t n = 4; n < values; ++n)
            zeros += ",0";
        return std::string(kReaderHead) + R"("x":[)" + zeros + "]}";
    };
    const std::string longNumber = "0." + std::string(2000, '1');
    const std::string hugeInteger = "1" + std::string(400, '0');
    const std::string nearMax = "1797693134862315" + std::string(293, '0'); // 1.797e308: a double
    const std::string pastMax = "1797693134862316" + std::string(293, '0'); // past DBL_MAX
    const std::string texts[] = {
        // Plain documents.
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":0.5,"patch.assignMode":0.1667}}})",
        std::string(kReaderHead) +
            R"("meta":{"tags":["Bass","Warm"]},"patch":{"params":{"patch.keyMode":1}}})",
        std::string(kReaderHead) + R"("meta":{"tags":[]}})",
        std::string(kReaderHead) + R"("meta":{"tags":)" + wideTags + "}}",
        // Values that are not what a summary takes.
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":"0.5","patch.assignMode":[1]}}})",
        std::string(kReaderHead) + R"("patch":{"params":[0.5]},"meta":"tags"})",
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":-3e5,"patch.assignMode":0.125}}})",
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":1e-500,"patch.assignMode":-0.0}}})",
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":)" + longNumber + "}}}",
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":)" + hugeInteger + "}}}",
        std::string(kReaderHead) + R"("x":)" + nearMax + "}",
        std::string(kReaderHead) + R"("x":)" + pastMax + "}",
        std::string(kReaderHead) + R"("x":1e309})",
        std::string(kReaderHead) + R"("x":)" + hugeInteger + "e-100}",
        // A member given twice counts the last time, at every level.
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":1}},"patch":{}})",
        std::string(kReaderHead) +
            R"("patch":{"params":{"patch.keyMode":1},"params":{"patch.assignMode":1}}})",
        std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":1,"patch.keyMode":"x"}}})",
        std::string(kReaderHead) + R"("meta":{"tags":["A"]},"meta":{"tags":["B"],"tags":7}})",
        R"({"format":"com.halvora.patch","format":"other"})",
        R"({"format":"other","format":"com.halvora.patch"})",
        // Escapes and UTF-8, in names and values.
        R"({"form\u0061t":"com.halvora.p\u0061tch","m\u0065ta":{"tags":["\u00e4","\ud83c\udfb9","a\"b","\/"]}})",
        std::string(kReaderHead) + "\"meta\":{\"tags\":[\"\xC3\xA4\",\"\xF0\x9F\x8E\xB9\"]}}",
        std::string(kReaderHead) + R"("x":"\ud83c"})",
        std::string(kReaderHead) + R"("x":"\udfb9"})",
        std::string(kReaderHead) + R"("x":"\u12G4"})",
        std::string(kReaderHead) + "\"x\":\"\xC3\x28\"}",
        std::string(kReaderHead) + "\"x\":\"\xED\xA0\x80\"}",
        std::string(kReaderHead) + "\"x\":\"\xF4\x90\x80\x80\"}",
        std::string(kReaderHead) + "\"x\":\"tab\there\"}",
        std::string(kReaderHead) + R"("x":"\q"})",
        // Not patch documents, or not JSON.
        R"({"format":"com.halvora.patchx"})",
        R"({"format":"com.halvora.patc"})",
        R"(["format","com.halvora.patch"])",
        R"("com.halvora.patch")",
        "",
        "   ",
        std::string(kReaderHead) + "}",
        std::string(kReaderHead) + R"("x":1,})",
        std::string(kReaderHead) + R"("x":[1,]})",
        std::string(kReaderHead) + R"("x":01})",
        std::string(kReaderHead) + R"("x":1.})",
        std::string(kReaderHead) + R"("x":.5})",
        std::string(kReaderHead) + R"("x":+1})",
        std::string(kReaderHead) + R"("x":1e})",
        std::string(kReaderHead) + R"("x":-})",
        std::string(kReaderHead) + R"("x":tru})",
        std::string(kReaderHead) + R"("x":nul})",
        std::string(kReaderHead) + R"("x":1} x)",
        std::string(kReaderHead) + R"("x":1}{})",
        std::string(kReaderHead) + R"("x":1} /* c */)",
        std::string(kReaderHead) + "\"x\":1}\n\t \r",
        // A NUL byte ends the text, as it ends a file that a crash left padded with zeros.
        std::string(kReaderHead) + R"("x":1})" + std::string(64, '\0'),
        std::string(kReaderHead) + R"("x":1} )" + std::string(1, '\0') + "{}",
        std::string(kReaderHead) + R"("x":1)" + std::string(1, '\0') + "}",
        std::string(1, '\0') + kReaderHead + R"("x":1})",
        std::string(kReaderHead) + R"("x":1})" + std::string(1, '\0') + std::string(70, '[') +
            std::string(70, ']'),
        "\xEF\xBB\xBF" + std::string(kReaderHead) + R"("x":1})",
        "\xEF\xBB" + std::string(kReaderHead) + R"("x":1})",
        " \xEF\xBB\xBF" + std::string(kReaderHead) + R"("x":1})",
        // Depth: 64 levels are taken, 65 are not.
        std::string(kReaderHead) + R"("x":)" + deep64 + "}",
        std::string(kReaderHead) + R"("x":[)" + deep64 + "]}",
        // Values: as many as the patch cap are taken, one more is not; tags count too.
        withValues(kMaxPatchJsonValues),
        withValues(kMaxPatchJsonValues + 1),
        std::string(kReaderHead) + R"("meta":{"tags":["a")" + Repeated(R"(,"a")", kMaxPatchJsonValues - 5) +
            "]}}",
        std::string(kReaderHead) + R"("meta":{"tags":["a")" + Repeated(R"(,"a")", kMaxPatchJsonValues - 4) +
            "]}}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 160));
        EXPECT_EQ(SummaryOfPatchText(text), SummaryFromTree(text));
    }
    EXPECT_EQ(SummaryOfPatchText(texts[0]), (PatchSummary{2, 1, false, {}}));
    EXPECT_EQ(SummaryOfPatchText(texts[3])->tags.size(), kMaxTags);
    const std::size_t n = std::size(texts);
    EXPECT_TRUE(SummaryOfPatchText(texts[n - 4]).has_value());
    EXPECT_FALSE(SummaryOfPatchText(texts[n - 3]).has_value());
    EXPECT_TRUE(SummaryOfPatchText(texts[n - 2]).has_value());
    EXPECT_FALSE(SummaryOfPatchText(texts[n - 1]).has_value());
}

TEST(SummaryReader, ReadsAFileInPiecesAsItReadsTheSameText) {
    test::TempDir dir;
    // Names and values that straddle the reader's piece boundaries.
    std::string text = std::string(kReaderHead) + R"("pad":")";
    text +=
        std::string(kSummaryReadBytes - text.size() - 3, 'p') + R"(","patch":{"params":{"patch.keyMode":)";
    text += "0." + std::string(kSummaryReadBytes, '4') + R"(}},"meta":{"tags":["T\u00e4g"]}})";
    test::WriteText(dir / "p.hvp", text);
    const auto expected = SummaryFromTree(text);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(ComputePatchSummary(dir / "p.hvp"), expected);
    EXPECT_EQ(*expected, (PatchSummary{1, -1, true, {"T\xC3\xA4g"}}));

    test::WriteText(dir / "big.hvp",
                    std::string(kReaderHead) + R"("x":")" + std::string(kMaxJsonTextBytes, 'x') + "\"}");
    EXPECT_EQ(ComputePatchSummary(dir / "big.hvp"), std::nullopt) << "over the JSON size limit";
}

// The largest patch the reader takes, its bulk as many long strings as the patch value cap
// leaves room for: as a document tree each such file costs twice its size, eight of them 256 MB.
std::string LargestPatchText() {
    std::string text = std::string(kReaderHead) + R"("patch":{"params":{"patch.keyMode":0.5}},"bulk":[)";
    // The root, "format", "patch", "params", the key mode and "bulk" are six values.
    const std::size_t strings = kMaxPatchJsonValues - 6;
    const std::size_t each = (kMaxJsonTextBytes - text.size() - 2) / strings - 3; // quotes and comma
    text.reserve(kMaxJsonTextBytes);
    for (std::size_t i = 0; i < strings; ++i) {
        if (i > 0) text += ',';
        text += '"';
        text.append(each, 's');
        text += '"';
    }
    return text + "]}";
}

// Keeps the calling thread, and the threads it starts meanwhile, on the one core it runs on.
class SummaryTestOnOneCore {
  public:
    SummaryTestOnOneCore() {
        const int cpu = ::sched_getcpu();
        if (cpu < 0 || ::sched_getaffinity(0, sizeof mWas, &mWas) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        mPinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~SummaryTestOnOneCore() {
        if (mPinned) ::sched_setaffinity(0, sizeof mWas, &mWas);
    }
    SummaryTestOnOneCore(const SummaryTestOnOneCore&) = delete;
    SummaryTestOnOneCore& operator=(const SummaryTestOnOneCore&) = delete;

  private:
    cpu_set_t mWas{};
    bool mPinned = false;
};

TEST(SummaryReader, ARefreshOfEightOfTheLargestPatchesStaysSmall) {
    // The eight summary threads run on one core. They still each hold a large file at once,
    // which is the peak measured here; spread over cores, the fuzzing build's coverage counters,
    // which every thread bumps at every branch of the reader, passed from core to core all the
    // time: 160 s of CPU on two cores and 1,000 s on eight, against 11 s on one.
    const SummaryTestOnOneCore oneCore;
    test::TempDir lib, cache;
    {
        const std::string text = LargestPatchText();
        ASSERT_LE(text.size(), kMaxJsonTextBytes);
        // At the top, so the scan finds them first and every summary thread takes one at once.
        for (int i = 0; i < 8; ++i)
            test::WriteText(lib / ("Large " + std::to_string(i) + ".hvp"), text);
    }
    for (int i = 0; i < 256; ++i)
        test::WritePatch(lib / "Small" / ("p" + std::to_string(i) + ".hvp"));

    const test::ResidentPeak peak;
    PresetSummaryCache summaries;
    FactoryPathSet factory;
    LibraryScanStats stats;
    const json listing =
        BuildLibraryListing(lib.Path(), {summaries, cache / "cache.json", 8, factory}, &stats);
    const std::uint64_t growth = peak.Growth();

    ASSERT_EQ(listing.size(), 264u);
    EXPECT_EQ(stats.filesRead, 264u);
    EXPECT_EQ(listing[0]["keyMode"], 2) << "the large ones are summarised, not refused";
    RecordProperty("peakResidentGrowthKiB", std::to_string(growth >> 10));
    EXPECT_LT(growth, std::uint64_t{200} << 20) << "peak resident growth " << (growth >> 20) << " MB";
}

TEST(SummaryReader, AListedFileThatBecomesAFifoBeforeItsSummaryIsReadIsPassedOver) {
    test::TempDir lib;
    test::WritePatch(lib / "Kept.hvp", 1.0);
    test::WritePatch(lib / "Turned.hvp");
    const std::vector<LibraryScanEntry> scanned = ScanPresetFolders(lib.Path());
    ASSERT_EQ(scanned.size(), 2u);
    // Between the scan and the summaries, one file is replaced by a FIFO.
    fs::remove(lib / "Turned.hvp");
    test::Fifo fifo(lib / "Turned.hvp");
    ASSERT_TRUE(fifo.Made());
    std::vector<SummaryFile> files;
    for (const auto& entry : scanned)
        files.push_back({entry.path, entry.size, entry.writeTime, entry.statOk});

    PresetSummaryCache summaries;
    PatchSummaries result;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] { result = summaries.Build(files, 8); }));
    ASSERT_EQ(result.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        if (files[i].path.filename() == "Kept.hvp") {
            EXPECT_EQ(result[i], (PatchSummary{3, 0, false, {}}));
        } else {
            EXPECT_EQ(result[i], std::nullopt);
        }
    }
    // A FIFO already there when the library is listed is no patch file.
    PresetSummaryCache again;
    FactoryPathSet factory;
    json listing;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] {
        listing = BuildLibraryListing(lib.Path(), {again, lib / "cache.json", 8, factory});
    }));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["path"], "Kept.hvp");
}

} // namespace
} // namespace hlv
