// The dump documents: valid JSON with byte-wise sorted keys and the expected counts, numbers
// independent of the locale, and failed writes reported.
#include "params/param-dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "params/param-declarations.h"
#include "tests/params/declared-params.h"
#include "params/param-layout.h"
#include "params/param-table.h"

namespace hlv {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Parses keeping the written key order, and checks every object's keys are sorted.
OrderedJson ParseSorted(const std::string& text) {
    // Parses without throwing: bad JSON yields a discarded value, which the next check reports as
    // a failure.
    OrderedJson doc = OrderedJson::parse(text, nullptr, false);
    EXPECT_FALSE(doc.is_discarded());
    // Walks the tree with an explicit stack, pushing every object member and array element, so
    // nesting depth does not matter.
    std::vector<const OrderedJson*> pending = {&doc};
    while (!pending.empty()) {
        const OrderedJson* node = pending.back();
        pending.pop_back();
        if (node->is_object()) {
            std::vector<std::string> keys;
            for (const auto& item : node->items()) {
                keys.push_back(item.key());
                pending.push_back(&item.value());
            }
            // std::string compares characters as unsigned bytes, so this checks the byte order of
            // the keys as written, which ordered_json preserves.
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << node->dump();
        } else if (node->is_array()) {
            for (const auto& element : *node) {
                pending.push_back(&element);
            }
        }
    }
    return doc;
}

std::size_t LineCount(const std::string& text) {
    // Counts newline characters, so a final line without one is not counted.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ParamDump, SchemaHasOneSortedEntryPerParameterPerLine) {
    const std::string text = ParamSchemaDocument(test::DeclaredParams());
    // Expects 396 entry lines plus one opening line and one closing line for the array.
    EXPECT_EQ(LineCount(text), 398u);
    const OrderedJson doc = ParseSorted(text);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 396u);
    const OrderedJson& master = doc[0];
    EXPECT_EQ(master["id"], 0);
    EXPECT_EQ(master["name"], "Master");
    EXPECT_EQ(master["type"], "float");
    EXPECT_EQ(master["min"], -30.0);
    EXPECT_EQ(master["max"], 0.0);
    EXPECT_EQ(master["default"], -12.0);
    EXPECT_EQ(master["rate"], "control");
    // Master runs -30..0 dB with a default of -12, so the normalized default is (-12 + 30) / 30 =
    // 0.6.
    EXPECT_DOUBLE_EQ(master["default_normalized"].get<double>(), 0.6);
    EXPECT_EQ(doc[3]["type"], "enum");
    // Display types 1 and 6 match the declarations of Upper VCF Cutoff and Upper ENV1 Attack in
    // the layout test.
    EXPECT_EQ(doc[29]["display_type"], 1);
    EXPECT_EQ(doc[38]["display_type"], 6);
    EXPECT_EQ(doc[217]["name"], "CC Map: Upper VCO Key Follow Sel");
    // Index 112 is Lower Dynamics Time: Upper Dynamics Time at 63 moved from the upper base 17 to
    // the lower base 66. Its default of 0 lies in the curve's flat start and is written as
    // normalized 0.
    EXPECT_DOUBLE_EQ(doc[63 - 17 + 66]["default_normalized"].get<double>(), 0.0);
    // Numbers are written with six decimals, so the 20352.1 maximum appears as 20352.100000.
    EXPECT_NE(text.find("\"max\":20352.100000"), std::string::npos);
}

TEST(ParamDump, CurvesSampleEveryParameterAtTwentyOneNormalizedValues) {
    const std::string text = ParamCurvesDocument(test::DeclaredParams());
    // Three lines open the document and three close it, around one line per parameter.
    EXPECT_EQ(LineCount(text), 3u + 396u + 3u);
    const OrderedJson doc = ParseSorted(text);
    EXPECT_EQ(doc["samples_per_param"], 21);
    ASSERT_EQ(doc["norm_values"].size(), 21u);
    // norm_values holds k/20 for k from 0 to 20, so entry 4 is 0.2.
    EXPECT_EQ(doc["norm_values"][4].get<double>(), 0.2);
    ASSERT_EQ(doc["params"].size(), 396u);
    for (int i = 0; i < kNumParams; ++i) {
        const OrderedJson& entry = doc["params"][static_cast<std::size_t>(i)];
        ASSERT_EQ(entry["id"], i);
        ASSERT_EQ(entry["real"].size(), 21u);
        for (int k = 0; k < 21; ++k) {
            // 17 significant digits bring back the exact double.
            EXPECT_EQ(entry["real"][static_cast<std::size_t>(k)].get<double>(),
                      test::DeclaredParams()[static_cast<std::size_t>(i)].ValueFromNormalized(k / 20.0))
                << i << "/" << k;
        }
    }
    // Parameter 29 is Upper VCF Cutoff, whose centre sample (k = 10) is 548.75 Hz.
    EXPECT_DOUBLE_EQ(doc["params"][29]["real"][10].get<double>(), 548.75);
    // Key Mode has choices 0..3, and each sample is the normalized value times 3, rounded to the
    // nearest choice.
    const std::vector<double> keyMode = doc["params"][3]["real"];
    EXPECT_EQ(keyMode[3], 0.0);   // 3 x 0.15 = 0.45 rounds to 0
    EXPECT_EQ(keyMode[4], 1.0);   // 0.6
    EXPECT_EQ(keyMode[10], 2.0);  // 1.5 rounds away from zero
    EXPECT_EQ(doc["params"][0]["name"], "Master");
}

TEST(ParamDump, FxLayoutListsThirteenTypesIndentedByTwo) {
    const std::string text = FxLayoutDocument();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const OrderedJson doc = ParseSorted(text);
    // Comparing against doc.dump(2) plus a newline pins the file to exactly the library's
    // two-space pretty print of the parsed document.
    EXPECT_EQ(text, doc.dump(2) + "\n");
    EXPECT_EQ(doc["numTypes"], 13);
    ASSERT_EQ(doc["layouts"].size(), 13u);
    EXPECT_TRUE(doc["layouts"][0]["knobs"].empty());
    // Layout 8 starts with offset 5, and a knob without a condition carries no visibleWhen member
    // at all.
    EXPECT_EQ(doc["layouts"][8]["knobs"][0], OrderedJson({{"offset", 5}}));
    // The delay division knob carries its visibility condition, matching slot 2 of layout 4 in the
    // effect-layout test.
    EXPECT_EQ(doc["layouts"][4]["knobs"][2],
              OrderedJson::parse(R"({"offset":2,"visibleWhen":{"enumCount":2,"enumIdx":1,
                                  "paramOffset":0}})"));
    for (std::size_t t = 0; t < 13; ++t) {
        EXPECT_EQ(doc["layouts"][t]["type"], t);
    }
    EXPECT_EQ(doc["layouts"][3]["knobs"].size(), 7u);
}

TEST(ParamDump, DocumentsDoNotDependOnTheLocale) {
    const std::string schema = ParamSchemaDocument(test::DeclaredParams());
    const std::string curves = ParamCurvesDocument(test::DeclaredParams());
    const std::string layout = FxLayoutDocument();
    // setlocale fails when the German locale is not installed. cLocale records whether the switch
    // happened, so the C locale is restored only in that case.
    const bool cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // Installs a global C++ locale whose numbers use a comma as decimal point and dots to group
    // thousands; std::locale takes ownership of the facet. Any document formatted through the
    // global locale would then differ from the ones made before.
    const std::locale previous = std::locale::global(std::locale(std::locale(), new Comma));
    const std::string schemaThere = ParamSchemaDocument(test::DeclaredParams());
    const std::string curvesThere = ParamCurvesDocument(test::DeclaredParams());
    const std::string layoutThere = FxLayoutDocument();
    // Both locales are restored before comparing, so a failed expectation cannot leave them
    // changed for later tests.
    std::locale::global(previous);
    if (cLocale) {
        std::setlocale(LC_ALL, "C");
    }
    EXPECT_EQ(schemaThere, schema);
    EXPECT_EQ(curvesThere, curves);
    EXPECT_EQ(layoutThere, layout);
}

class ParamDumpFiles : public testing::Test {
protected:
    void SetUp() override {
        // Uses one directory per process id under the test temp dir, so parallel test processes do
        // not share files. TearDown removes the directory with everything in it.
        mDir = std::filesystem::path(testing::TempDir()) /
               ("hlv-param-dump-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    std::string PathOf(const char* name) const { return (mDir / name).string(); }
    // Reads the whole file as bytes; a missing file gives an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::filesystem::path mDir;
};

TEST_F(ParamDumpFiles, WritesEachRequestedDocument) {
    DumpRequest request;
    request.schemaPath = PathOf("schema.json");
    request.curvesPath = PathOf("curves.json");
    request.fxLayoutPath = PathOf("fx-layout.json");
    std::string errors;
    ASSERT_TRUE(WriteParamDumps(request, test::DeclaredParams(), errors)) << errors;
    EXPECT_TRUE(errors.empty());
    // Each file must match its in-memory document byte for byte.
    EXPECT_EQ(Read(*request.schemaPath), ParamSchemaDocument(test::DeclaredParams()));
    EXPECT_EQ(Read(*request.curvesPath), ParamCurvesDocument(test::DeclaredParams()));
    EXPECT_EQ(Read(*request.fxLayoutPath), FxLayoutDocument());
}

TEST_F(ParamDumpFiles, OnlyTheRequestedDocumentIsWritten) {
    const std::map<std::string, std::string> env = {{"HLV_DUMP_FX_LAYOUT_PATH",
                                                     PathOf("only.json")},
                                                    {"HLV_DUMP_SCHEMA_PATH", ""}};
    // ReadDumpRequest takes a getenv-like lookup. Here it sees one variable that is set, one set
    // to the empty string, and none for curves. The empty value counts as not requested, just like
    // the absent one.
    const DumpRequest request = ReadDumpRequest([&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
    EXPECT_FALSE(request.schemaPath.has_value());
    EXPECT_FALSE(request.curvesPath.has_value());
    ASSERT_TRUE(request.fxLayoutPath.has_value());
    std::string report;
    EXPECT_EQ(RunParamDumps(request, report), 0) << report;
    // Exactly one file ends up in the directory: the schema path that was set to empty created
    // nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDir),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(Read(PathOf("only.json")), FxLayoutDocument());
}

TEST_F(ParamDumpFiles, UnwritablePathIsReportedAndFailsTheRunButOthersAreWritten) {
    DumpRequest request;
    request.schemaPath = PathOf("missing-folder/schema.json");
    request.fxLayoutPath = PathOf("fx-layout.json");
    std::string report;
    // A failed write makes the run return 1. The report names the document and the path, and the
    // layout file is still written.
    EXPECT_EQ(RunParamDumps(request, report), 1);
    EXPECT_NE(report.find("ParamDump[schema]: cannot write '" + *request.schemaPath + "'"),
              std::string::npos)
        << report;
    EXPECT_EQ(Read(*request.fxLayoutPath), FxLayoutDocument());
}

TEST_F(ParamDumpFiles, FullDeviceFailsTheWrite) {
    // /dev/full lets the file open, but every write to it fails for lack of space, so the failure
    // has to be noticed after opening.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    DumpRequest request;
    request.curvesPath = "/dev/full";
    std::string errors;
    EXPECT_FALSE(WriteParamDumps(request, test::DeclaredParams(), errors));
    EXPECT_NE(errors.find("ParamDump[curves]"), std::string::npos);
}

TEST(ParamDumpRun, NothingRequestedIsAnError) {
    std::string report;
    // The run returns 0 when everything was written, 1 when a write failed, and 2 when nothing was
    // requested. In the last case the report names the environment variable to set.
    EXPECT_EQ(RunParamDumps(DumpRequest{}, report), 2);
    EXPECT_NE(report.find("HLV_DUMP_SCHEMA_PATH"), std::string::npos);
}

} // namespace
} // namespace hlv
