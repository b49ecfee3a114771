#include "presets/bank-state.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "presets/patch-migrate.h"
#include "tests/presets/param-stand-in.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace hlv {
namespace {

using test::ParamStandIn;

// Keys of applied are decimal index strings such as "30", and std::stoi throws on any other key.
std::set<int> AppliedIndices(const nlohmann::json& applied) {
    std::set<int> out;
    for (const auto& [key, value] : applied.items())
        out.insert(std::stoi(key));
    return out;
}

// Every parameter a patch document carries: 78 patch keys and 55 per tone.
std::set<int> DocumentIndices() {
    std::set<int> out;
    for (const auto& e : kPatchParamKeys)
        out.insert(e.index);
    // 17..114 are both tones' 49 rows (upper from 17, lower from 66). 181..196 adds the tone sync
    // rows 181..184 and range rows 189..196. The rows 185..188 are already patch keys, so the set
    // totals 78 + 110 = 188.
    for (const int i : test::IndexRange(17, 114))
        out.insert(i);
    for (const int i : test::IndexRange(181, 196))
        out.insert(i);
    return out;
}

void Randomize(ParamStandIn& target, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < kNumParams; ++i)
        target.At(i).SetNormalized(unit(rng));
    // The chain lock is zeroed because a set lock makes the load skip the effect rows 117..161, as
    // the chain-lock test shows.
    target.At(kEffectChainLockParam).SetNormalized(0.0);
}

nlohmann::json PatchWithParams(nlohmann::json params) {
    return {{"params", std::move(params)}};
}

TEST(PatchDocument, BuildThenApplyReproducesEverySoundParameter) {
    ParamStandIn source;
    Randomize(source, 7);
    const nlohmann::json doc = BuildPatchDocument(source);
    EXPECT_EQ(doc["format"], kPatchFormat);
    EXPECT_EQ(doc["kind"], "patch");
    EXPECT_EQ(doc["createdWith"]["version"], "1.0.28");
    EXPECT_FALSE(doc.contains("meta"));
    EXPECT_EQ(doc["patch"]["params"].size(), 78u);
    EXPECT_EQ(doc["patch"]["toneB"]["params"].size(), 55u);

    // Through text, as a file carries it.
    const PatchReadResult reread = ParsePatchDocument(doc.dump(2), "x.hvp");
    ASSERT_TRUE(reread.ok) << reread.error;
    ParamStandIn target;
    nlohmann::json applied = nlohmann::json::object();
    // ApplyPatchDocument takes the "patch" object, not the whole document.
    ApplyPatchDocument(target, reread.document["patch"], applied);

    const std::set<int> carried = DocumentIndices();
    EXPECT_EQ(carried.size(), 78u + 2u * 55u);
    for (int i = 0; i < kNumParams; ++i) {
        if (carried.count(i) != 0) {
            // Both the normalized and the plain value must match, so the target's conversion
            // agrees with the source's.
            EXPECT_DOUBLE_EQ(target.At(i).GetNormalized(), source.At(i).GetNormalized()) << i;
            EXPECT_EQ(target.At(i).Value(), source.At(i).Value()) << i;
        } else {
            // Master, oversampling, polyphony, chain lock, bypasses, master bypass, CC map.
            EXPECT_EQ(target.At(i).Value(), target.At(i).DefaultValue()) << i;
        }
    }
    // applied must list exactly the carried indices, with nothing extra such as the indices left
    // at defaults.
    EXPECT_EQ(AppliedIndices(applied), carried);
}

TEST(PatchDocument, WrittenValuesAreClampedDoubles) {
    ParamStandIn source;
    const nlohmann::json params =
        ParamsToJson(source, kToneParamKeys, kToneParamKeyCount, kLowerToneKeyOffset);
    // The tone table has 49 rows. The sync and range keys live in separate tables, which is how a
    // tone reaches 55.
    ASSERT_EQ(params.size(), 49u);
    for (const auto& [key, value] : params.items()) {
        EXPECT_TRUE(value.is_number_float()) << key;
        EXPECT_GE(value.get<double>(), 0.0);
        EXPECT_LE(value.get<double>(), 1.0);
    }
    // Row 13 of the tone table is vcf.resonance, so the upper index is 17 + 13 = 30 and the lower
    // one is 66 + 13 = 79.
    EXPECT_DOUBLE_EQ(params["vcf.resonance"].get<double>(), source.At(66 + 13).GetNormalized());
}

TEST(PatchDocument, KeyModeOnlyDocumentMigratesAndDefaultsTheRest) {
    ParamStandIn target;
    Randomize(target, 11);
    const double upperTone = target.At(40).GetNormalized();
    nlohmann::json applied = nlohmann::json::object();
    // With only patch.keyMode present, the load migrates. Each common setting from 6 on is copied
    // to the same offset from 170, and the sync and range rows 181..196 fall back to defaults.
    ApplyPatchDocument(target, PatchWithParams({{"patch.keyMode", 0.5}}), applied);

    EXPECT_DOUBLE_EQ(target.At(3).GetNormalized(), 0.5);
    for (int i = 0; i < kCommonParamCount; ++i) {
        EXPECT_DOUBLE_EQ(target.At(170 + i).GetNormalized(), target.At(6 + i).GetNormalized()) << i;
    }
    for (const int i : test::IndexRange(181, 196))
        EXPECT_EQ(target.At(i).Value(), target.At(i).DefaultValue()) << i;
    EXPECT_DOUBLE_EQ(target.At(40).GetNormalized(), upperTone); // tone keys absent: unchanged
    // A full patch load without the chain lock resets effects once and arms a 0.040 s mute. It
    // silences the upper engine, then the lower, in that order.
    EXPECT_EQ(target.effectResets, 1);
    EXPECT_EQ(target.dips, std::vector<double>{0.040});
    EXPECT_EQ(target.silenced, (std::vector<ToneSide>{ToneSide::kUpper, ToneSide::kLower}));

    // Index 3 is the only key given, and 170..196 come from the migrated copies and the defaults.
    std::set<int> expected = {3};
    for (const int i : test::IndexRange(170, 196))
        expected.insert(i);
    EXPECT_EQ(AppliedIndices(applied), expected);
}

TEST(PatchDocument, ChainLockKeepsTheEffectsAndTheirSettings) {
    ParamStandIn source;
    Randomize(source, 3);
    const nlohmann::json doc = BuildPatchDocument(source);

    ParamStandIn target;
    // Set takes a plain value, unlike SetNormalized.
    target.At(kEffectChainLockParam).Set(1.0);
    target.At(117).Set(4.0); // Delay in slot 1
    nlohmann::json applied = nlohmann::json::object();
    ApplyPatchDocument(target, doc["patch"], applied);

    // With the lock set, no effect reset is requested. Slot 1 keeps its type, and 118..161 keep
    // their defaults even though the document carries randomized values.
    EXPECT_EQ(target.effectResets, 0);
    EXPECT_EQ(target.At(117).Value(), 4.0);
    for (const int i : test::IndexRange(118, 161))
        EXPECT_EQ(target.At(i).Value(), target.At(i).DefaultValue()) << i;
    for (const int i : AppliedIndices(applied))
        EXPECT_TRUE(i < 117 || i > 161) << i;
    // Only the effect rows are held back. Rows before them in the table still load.
    EXPECT_DOUBLE_EQ(target.At(3).GetNormalized(), source.At(3).GetNormalized()); // the rest applies
}

TEST(PatchDocument, MissingToneLeavesThatEngineButDefaultsItsSyncAndRange) {
    ParamStandIn source;
    Randomize(source, 5);
    nlohmann::json patch = BuildPatchDocument(source)["patch"];
    // Without toneB the lower engine's 49 rows 66..114 keep the target's values. Its sync rows
    // 183..184 and range rows 193..196 still return to defaults.
    patch.erase("toneB");

    ParamStandIn target;
    Randomize(target, 9);
    // before gets the target's seed, so it holds the target's values as they were before the load.
    ParamStandIn before;
    Randomize(before, 9);
    nlohmann::json applied = nlohmann::json::object();
    ApplyPatchDocument(target, patch, applied);
    for (const int i : test::IndexRange(66, 114))
        EXPECT_EQ(target.At(i).Value(), before.At(i).Value()) << i;
    for (const int i : {183, 184, 193, 194, 195, 196})
        EXPECT_EQ(target.At(i).Value(), target.At(i).DefaultValue()) << i;
    for (const int i : test::IndexRange(17, 65))
        EXPECT_EQ(target.At(i).Value(), source.At(i).Value()) << i;
}

TEST(PatchDocument, ValuesAreClampedAndOtherTypesSkipped) {
    struct Case {
        nlohmann::json value;
        bool applied;
        double normalized;
    };
    // Numbers, integers included, are clamped into 0..1, so 1.5 becomes 1.0 and -3 becomes 0.0.
    // Strings, booleans, null and arrays are skipped: the parameter keeps its value and no key is
    // added to applied.
    const Case cases[] = {
        {1.5, true, 1.0},      {-3, true, 0.0},
        {1, true, 1.0},        {0.25, true, 0.25},
        {"0.5", false, 0.0},   {true, false, 0.0},
        {nullptr, false, 0.0}, {nlohmann::json::array({0.5}), false, 0.0},
    };
    for (const auto& c : cases) {
        ParamStandIn target;
        const double before = target.At(30).GetNormalized(); // Upper VCF resonance
        nlohmann::json applied = nlohmann::json::object();
        // Offset 0 targets the upper tone, so vcf.resonance lands on index 30 and is recorded
        // under the key "30".
        const int n = ApplyParamsJson(target, {{"vcf.resonance", c.value}}, kToneParamKeys,
                                      kToneParamKeyCount, 0, applied);
        EXPECT_EQ(n, c.applied ? 1 : 0) << c.value;
        EXPECT_DOUBLE_EQ(target.At(30).GetNormalized(), c.applied ? c.normalized : before) << c.value;
        EXPECT_EQ(applied.contains("30"), c.applied) << c.value;
        if (c.applied) {
            EXPECT_DOUBLE_EQ(applied["30"].get<double>(), c.normalized);
        }
    }
    ParamStandIn target;
    nlohmann::json applied = nlohmann::json::object();
    EXPECT_EQ(
        ApplyParamsJson(target, nlohmann::json::array(), kToneParamKeys, kToneParamKeyCount, 0, applied), 0);
    // Defaults fill every row when the params are no object at all.
    EXPECT_EQ(ApplyMissingParamDefaults(target, "x", kToneRangeKeys, kToneRangeKeyCount, 4, applied), 4);
    EXPECT_EQ(AppliedIndices(applied), test::IndexRange(193, 196));
}

TEST(PatchDocument, DocumentsWithLowerCommonSettingsAreNotMigrated) {
    // A patch.lower.octaveShift key of any type marks a document that already carries the lower
    // common settings. MigrateLegacyPatch then writes nothing and returns 0.
    for (const nlohmann::json& marker : {nlohmann::json(0.25), nlohmann::json("text")}) {
        ParamStandIn target;
        target.At(171).SetNormalized(0.0);
        nlohmann::json applied = nlohmann::json::object();
        const nlohmann::json params = {{"patch.assignMode", 1.0}, {"patch.lower.octaveShift", marker}};
        EXPECT_EQ(MigrateLegacyPatch(target, params, applied), 0);
        EXPECT_TRUE(applied.empty());
    }
    ParamStandIn target;
    nlohmann::json applied = nlohmann::json::object();
    // With no such marker the document migrates. Each common setting is copied 164 indices up (6 +
    // i to 170 + i), so the portamento time also lands on 174 and is reported in applied.
    ApplyPatchDocument(target, PatchWithParams({{"patch.assignMode", 0.0}, {"patch.portamentoTime", 0.6}}),
                       applied);
    EXPECT_EQ(target.At(171).Value(), 0.0); // Solo, copied from the Upper part
    EXPECT_DOUBLE_EQ(target.At(174).GetNormalized(), 0.6);
    EXPECT_DOUBLE_EQ(applied["174"].get<double>(), 0.6);
}

TEST(ToneLoad, ToneBLandsInTheRequestedEngineOnly) {
    ParamStandIn source;
    Randomize(source, 21);
    const nlohmann::json doc = BuildPatchDocument(source);
    struct Case {
        ToneSide from, to;
        int sourceBase, targetBase, syncBase, rangeBase;
    };
    // Each row gives the source base in the built document, then the target engine's tone, sync
    // and range bases. The first row, for example, reads 66..114 and writes 17..65, 181..182 and
    // 189..192.
    const Case cases[] = {
        {ToneSide::kLower, ToneSide::kUpper, 66, 17, 181, 189},
        {ToneSide::kLower, ToneSide::kLower, 66, 66, 183, 193},
        {ToneSide::kUpper, ToneSide::kLower, 17, 66, 183, 193},
    };
    for (const auto& c : cases) {
        ParamStandIn target;
        Randomize(target, 33);
        ParamStandIn before;
        Randomize(before, 33);
        nlohmann::json applied = nlohmann::json::object();
        // Unlike ApplyPatchDocument, this takes the whole document and picks the tone by side.
        ApplyToneFromDocument(target, doc, c.from, c.to, applied);

        // The set holds 49 tone rows, 2 sync rows and 4 range rows, 55 indices in all.
        std::set<int> touched = test::IndexRange(c.targetBase, c.targetBase + 48);
        for (const int i : {c.syncBase, c.syncBase + 1})
            touched.insert(i);
        for (int k = 0; k < 4; ++k)
            touched.insert(c.rangeBase + k);
        EXPECT_EQ(AppliedIndices(applied), touched);
        for (int k = 0; k < 49; ++k) {
            EXPECT_EQ(target.At(c.targetBase + k).Value(), source.At(c.sourceBase + k).Value()) << k;
        }
        // Every index outside the loaded tone must keep the value it had before the load.
        for (int i = 0; i < kNumParams; ++i) {
            if (touched.count(i) == 0) {
                EXPECT_EQ(target.At(i).Value(), before.At(i).Value()) << i;
            }
        }
        // A tone load arms a shorter 0.020 s mute and silences only the target engine. It never
        // resets effects.
        EXPECT_EQ(target.dips, std::vector<double>{0.020});
        EXPECT_EQ(target.silenced, std::vector<ToneSide>{c.to});
        EXPECT_EQ(target.effectResets, 0);
    }
}

TEST(BankState, PatchReferencesReplaceOnlyInObjects) {
    const auto refs = [](std::string_view text) {
        return BankStateWithPatchRefs(text, BuiltinInitEntry(),
                                      EmbeddedToneEntry("Init", BuiltinInitEntry(), "upper"),
                                      EmbeddedToneEntry("Init", BuiltinInitEntry(), "lower"));
    };
    // Empty text, a top-level array and unparsable text all give no value.
    EXPECT_FALSE(refs("").has_value());
    EXPECT_FALSE(refs("[]").has_value());
    EXPECT_FALSE(refs("{broken").has_value());
    const auto updated = refs(R"({"expandedTones":true,"patch":{"path":"old.hvp"},"slots":[1]})");
    ASSERT_TRUE(updated.has_value());
    const auto j = nlohmann::json::parse(*updated);
    // The patch reference is replaced and lowerTone is set from the embedded entry. Unrelated keys
    // such as slots pass through unchanged.
    EXPECT_EQ(j["patch"]["path"], "builtin:init");
    EXPECT_EQ(j["lowerTone"]["path"], "embedded:builtin:init#lower");
    EXPECT_EQ(j["slots"], nlohmann::json::array({1}));
    // The rewritten text has no line breaks.
    EXPECT_EQ(updated->find('\n'), std::string::npos); // compact
    EXPECT_TRUE(BankStateHasExpandedTones(*updated));
    EXPECT_EQ(BankStatePatchPath(*updated), "builtin:init");
    // A non-string path, or a patch that is a string instead of an object, gives an empty path.
    EXPECT_EQ(BankStatePatchPath(R"({"patch":{"path":7}})"), "");
    EXPECT_EQ(BankStatePatchPath(R"({"patch":"Bass.hvp"})"), "");
}

} // namespace
} // namespace hlv
