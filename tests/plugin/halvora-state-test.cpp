/*
 * Checks how the Halvora plug-in saves and restores its state chunk. The chunk holds 362 plain
 * parameter values as doubles, then four length-prefixed strings: the bank state, the input and
 * output port names, and a state JSON with the remaining parameters and controller assignments.
 * Each test builds plug-ins in headless hosts and either saves a chunk from one and loads it into
 * another, or assembles chunks by hand with MakeChunk and Cut. It then reads back parameters, bank
 * state, pending port names and editor limits. The fixture points the configuration and data
 * folders at a temporary directory in SetUp, before any test body creates an instance.
 */
#include "plugin/halvora.h"
#include "core/json-limits.h"
#include "editor/web-protocol.h"
#include "kit/headless-host.h"
#include "params/tone-params.h"
#include "tests/plugin/render-test-support.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace hlv {
namespace {

// Size of the value block: 362 doubles of 8 bytes each, 2896 bytes, after which the bank state's
// length prefix starts.
constexpr int kValueBytes = 362 * 8;

// Maps a position in the value block to a parameter index: positions 0 to 180 are parameters 0 to
// 180, and positions 181 to 361 are parameters 198 to 378, so 181 gives 198 and 361 gives 378. The
// tests below find parameters 181 to 197 in the state JSON's params and their learned controllers,
// from 379 on, in its ccMap.
int ChunkIndex(int k) {
    return k < 181 ? k : 198 + (k - 181);
}

// A plug-in in a headless host, with its settings in a folder of its own.
class StateChunkTest : public ::testing::Test {
  protected:
    // Keeps the preferences and files that instances read or write inside this test's own
    // directory, apart from the user's folders and from other tests; mDir exists before SetUp
    // runs.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
    }

    // Creates an instance of the chosen variant in host and returns it as Halvora; the cast relies
    // on the factory building through MakeHalvora.
    Halvora& Create(kit::HeadlessHost& host, PluginVariant variant = PluginVariant::kInstrument) {
        return static_cast<Halvora&>(
            host.Create([variant](const kit::InstanceInfo& info) -> std::unique_ptr<kit::PluginBase> {
                return MakeHalvora(info, variant);
            }));
    }

    static void SetBankState(Halvora& h, const std::string& text) {
        // The text goes in as a kUiBankState message through OnMessage, with its byte count as the
        // size.
        h.OnMessage(kUiBankState, 0, static_cast<int>(text.size()), text.data());
    }

    // Every sound parameter and every learned CC set to something other than its default.
    static void Randomize(Halvora& h, unsigned seed) {
        // A fixed seed makes each test's random state reproducible, so a failure repeats.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // -1 stands for no controller, as the restore tests expect of unset CC parameters; 0 to
        // 127 are controller numbers.
        std::uniform_int_distribution<int> cc(-1, 127);
        for (int i = 0; i < kNumSoundParams; ++i)
            h.SetParamNormalized(i, unit(rng));
        for (int i = kCcMapBase; i < kNumParams; ++i)
            h.GetParam(i)->Set(cc(rng));
        // The CC parameters were set directly above, so the controller map is rebuilt from them
        // before anything compares ParamCc.
        h.RebuildCcMap(true);
    }

    // Values, then the four length-prefixed strings.
    static kit::ByteChunk MakeChunk(const std::vector<double>& values,
                                    const std::vector<std::string>& strings) {
        // An empty strings vector gives a chunk that ends right after the values.
        kit::ByteChunk c;
        for (const double v : values)
            c.PutDouble(v);
        for (const auto& s : strings)
            c.WriteString(s);
        return c;
    }

    static std::vector<double> DefaultValues(Halvora& h) {
        // Default plain values in chunk order, through ChunkIndex, so a test can change single
        // positions and leave every other position at its default.
        std::vector<double> v;
        for (int k = 0; k < 362; ++k)
            v.push_back(h.GetParam(ChunkIndex(k))->DefaultValue());
        return v;
    }

    static kit::ByteChunk Cut(const kit::ByteChunk& c, std::size_t size) {
        // Copies the first size bytes of c; size must not exceed c.Size().
        kit::ByteChunk out;
        out.Assign(c.Data(), size);
        return out;
    }

    test::TempDir mDir;
};

TEST_F(StateChunkTest, SaveLoadSaveIsByteIdentical) {
    kit::HeadlessHost a;
    Halvora& source = Create(a);
    Randomize(source, 1);
    SetBankState(source, R"({"expandedTones":true,"patch":{"name":"Deep","path":"Bass/Deep.hvp"}})");
    const kit::ByteChunk saved = a.SaveState();

    kit::HeadlessHost b;
    Halvora& restored = Create(b);
    // LoadState reports the number of bytes it consumed, here the whole chunk.
    EXPECT_EQ(b.LoadState(saved), static_cast<int>(saved.Size()));
    // Saving the restored instance must give the same bytes, so nothing is lost or reordered in
    // the round trip.
    EXPECT_EQ(b.SaveState().Bytes(), saved.Bytes());
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(restored.GetParam(i)->Value(), source.GetParam(i)->Value()) << i;
    EXPECT_EQ(restored.BankStateJson(), source.BankStateJson());
    EXPECT_TRUE(restored.TonesExpanded());
    // Expanded tones in the bank state raise the editor's minimum height to 1000; without them it
    // is 650, as the values-only test shows.
    EXPECT_EQ(restored.Limits().minHeight, 1000);
    for (int i = 0; i < kNumSoundParams; ++i)
        EXPECT_EQ(restored.ParamCc(i), source.ParamCc(i)) << i;
}

TEST_F(StateChunkTest, ChunkHoldsPlainValuesThenBankStatePortsAndOrderedStateJson) {
    kit::HeadlessHost host;
    Halvora& h = Create(host);
    Randomize(h, 2);
    h.GetParam(198 + 181)->Set(64.0); // Upper LFO1 sync learned on CC 64
    // The next parameter's controller set to -1, so the check below sees that an unassigned
    // controller is left out of ccMap.
    h.GetParam(198 + 182)->Set(-1.0);
    SetBankState(h, "{}");
    const kit::ByteChunk c = host.SaveState();

    int pos = 0;
    for (int k = 0; k < 362; ++k) {
        double v = 0.0;
        // GetDouble fills v and returns the offset after it; ReadString below does the same for
        // strings.
        pos = c.GetDouble(v, pos);
        ASSERT_EQ(v, h.GetParam(ChunkIndex(k))->Value()) << k;
    }
    // The value block ends exactly at kValueBytes, where the bank state's length prefix begins.
    ASSERT_EQ(pos, kValueBytes);
    std::string bank, in, out, stateJson;
    pos = c.ReadString(bank, pos);
    pos = c.ReadString(in, pos);
    pos = c.ReadString(out, pos);
    pos = c.ReadString(stateJson, pos);
    EXPECT_EQ(pos, static_cast<int>(c.Size()));
    EXPECT_EQ(bank, "{}");
    // No ports were set on this instance, so both names are saved as empty strings.
    EXPECT_TRUE(in.empty());
    EXPECT_TRUE(out.empty());
    // The key order is fixed, not sorted: the version first, then params starting with parameter
    // 181, then ccMap.
    EXPECT_EQ(stateJson.rfind(R"({"v":2,"params":{"upper.lfo1.sync":)", 0), 0u) << stateJson;
    EXPECT_LT(stateJson.find("\"params\""), stateJson.find("\"ccMap\""));
    const auto state = nlohmann::json::parse(stateJson);
    // 17 entries: parameters 181 to 197, the ones the value block skips.
    EXPECT_EQ(state["params"].size(), 17u);
    EXPECT_EQ(state["ccMap"]["upper.lfo1.sync"], 64);
    EXPECT_FALSE(state["ccMap"].contains("upper.lfo1.syncDiv"));
    // No action controllers were learned, so the ccActions key is left out rather than written
    // empty.
    EXPECT_FALSE(state.contains("ccActions"));
    // Parameter 197 is stored in params as its normalized value, not its plain value.
    const IParam* bypass = h.GetParam(197);
    EXPECT_EQ(state["params"]["settings.fxMasterBypass"].get<double>(),
              bypass->NormalizedFromValue(bypass->Value()));
}

TEST_F(StateChunkTest, ValuesOnlyChunkEmptiesBankStateKeepsPortsAndDefaultsTheLateParameters) {
    kit::HeadlessHost host;
    Halvora& h = Create(host);
    std::vector<double> values = DefaultValues(h);
    // Position 3 set off its default, so the values-only load below can be seen to take the
    // chunk's values.
    values[3] = 2.0;
    // A full chunk first gives the late parameters, the bank state and the ports values that the
    // values-only load below must reset or keep.
    ASSERT_GE(host.LoadState(MakeChunk(
                  values, {R"({"expandedTones":true})", "MKS In", "MKS Out",
                           R"({"params":{"upper.lfo1.sync":1},"ccMap":{"lower.vco2.rangeSemi":5}})"})),
              0);
    // upper.lfo1.sync is parameter 181; the learned controller of lower.vco2.rangeSemi is
    // parameter 394 (198 + 196).
    EXPECT_EQ(h.GetParam(181)->Value(), 1.0);
    EXPECT_EQ(h.GetParam(198 + 196)->Value(), 5.0);

    // A chunk of only values consumes exactly 2896 bytes.
    EXPECT_EQ(host.LoadState(MakeChunk(values, {})), kValueBytes);
    EXPECT_EQ(h.GetParam(3)->Value(), 2.0);
    EXPECT_EQ(h.BankStateJson(), "");
    EXPECT_FALSE(h.TonesExpanded());
    // With the bank state cleared, the tones collapse and the minimum height falls from 1000 to
    // 650.
    EXPECT_EQ(h.Limits().minHeight, 650);
    EXPECT_EQ(h.GetParam(181)->Value(), h.GetParam(181)->DefaultValue());
    EXPECT_EQ(h.GetParam(198 + 196)->Value(), -1.0);
    std::string in, out;
    ASSERT_TRUE(h.TakePendingPortRestore(in, out)); // still pending from the earlier restore
    EXPECT_EQ(in, "MKS In");
    EXPECT_EQ(out, "MKS Out");
    // Taking the port restore clears it, so a second take finds nothing.
    EXPECT_FALSE(h.TakePendingPortRestore(in, out));
}

// A chunk cut inside any of its parts is refused whole: the host reports a failed load, so the
// sound stays as it was. One that ends where a part would start, as older chunks do, loads and
// the missing parts take defaults.
TEST_F(StateChunkTest, ChunkCutAtEveryByteChangesNothingInsideAPartAndDefaultsWhatAnOlderChunkLacks) {
    kit::HeadlessHost a;
    Halvora& source = Create(a);
    Randomize(source, 3);
    for (int i = 181; i <= 197; ++i)
        source.GetParam(i)->Set(source.GetParam(i)->Max());
    // Parameter 190 gets learned controller 12.
    source.GetParam(198 + 190)->Set(12.0);
    const std::string bank = R"({"expandedTones":true})";
    SetBankState(source, bank);
    std::vector<double> values;
    for (int k = 0; k < 362; ++k)
        values.push_back(source.GetParam(ChunkIndex(k))->Value());
    // Built by hand with the state JSON the source would save, so the offset where each part ends
    // is known.
    const kit::ByteChunk full = MakeChunk(values, {bank, "In", "Out", source.SerializeMidiMapState()});
    // Each string adds a 4-byte length, then its bytes: the 22-byte bank ends at 2896 + 4 + 22 =
    // 2922, In ends at 2928 and Out at 2935.
    const std::size_t bankEnd = kValueBytes + 4 + bank.size();
    const std::size_t inEnd = bankEnd + 4 + 2;
    const std::size_t outEnd = inEnd + 4 + 3;
    // The only sizes the chunk may be cut to and still load are the end of each part, the full
    // size included; size 0 is not one of them.
    const std::size_t ends[] = {kValueBytes, bankEnd, inEnd, outEnd, full.Size()};

    kit::HeadlessHost b;
    Halvora& h = Create(b);
    const std::string baselineBank = R"({"patch":{"path":"Before.hvp"}})";
    // Defaults with a bank state of their own, reloaded before each cut so every size starts from
    // the same state.
    const kit::ByteChunk baseline = MakeChunk(DefaultValues(h), {baselineBank, "", "", ""});
    for (std::size_t size = 0; size <= full.Size(); ++size) {
        ASSERT_GE(b.LoadState(baseline), 0);
        std::string in, out;
        // Drains any port restore the baseline load left, so the later check sees only what the
        // cut chunk leaves.
        h.TakePendingPortRestore(in, out);
        const kit::ByteChunk before = b.SaveState();
        const kit::ByteChunk cut = Cut(full, size);
        // CanReadStateChunk answers without loading, and must agree with the list of part ends for
        // every size from 0 to the full size.
        ASSERT_EQ(h.CanReadStateChunk(cut, 0), std::find(std::begin(ends), std::end(ends), size) != std::end(ends));
        const int result = b.LoadState(cut);
        SCOPED_TRACE("size " + std::to_string(size));
        if (!h.CanReadStateChunk(cut, 0)) {
            // A refused chunk gives a negative result and leaves parameters, bank state, ports and
            // the saved bytes as the baseline set them.
            ASSERT_LT(result, 0);
            for (int i = 0; i < kNumParams; ++i) {
                const IParam* p = h.GetParam(i);
                ASSERT_EQ(p->Value(), p->DefaultValue()) << i;
            }
            ASSERT_EQ(h.BankStateJson(), baselineBank);
            ASSERT_FALSE(h.TakePendingPortRestore(in, out));
            ASSERT_EQ(b.SaveState().Bytes(), before.Bytes());
            continue;
        }
        // A readable cut loads all 362 values and returns its own size as the bytes consumed.
        ASSERT_EQ(result, static_cast<int>(size));
        for (int k = 0; k < 362; ++k)
            ASSERT_EQ(h.GetParam(ChunkIndex(k))->Value(), values[static_cast<std::size_t>(k)]);
        // Bank state and expanded tones appear only once the cut reaches the bank's end; the port
        // names become pending once In is whole, with Out empty until its own end.
        ASSERT_EQ(h.BankStateJson(), size >= bankEnd ? bank : "");
        ASSERT_EQ(h.TonesExpanded(), size >= bankEnd);
        const bool pending = h.TakePendingPortRestore(in, out);
        ASSERT_EQ(pending, size >= inEnd);
        if (pending) {
            ASSERT_EQ(in, "In");
            ASSERT_EQ(out, size >= outEnd ? "Out" : "");
        }
        const bool hasJson = size == full.Size();
        // Only the full chunk has the state JSON; without it, parameter 181 takes its default 0.0
        // and parameter 388, the learned controller of 190, stays -1.
        ASSERT_EQ(h.GetParam(181)->Value(), hasJson ? 1.0 : 0.0);
        ASSERT_EQ(h.GetParam(198 + 190)->Value(), hasJson ? 12.0 : -1.0);
    }
}

TEST_F(StateChunkTest, NonFiniteValuesTakeDefaultsAndOthersAreRoundedAndClamped) {
    kit::HeadlessHost host;
    Halvora& h = Create(host);
    std::vector<double> values = DefaultValues(h);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    values[0] = nan;   // Master, default -12 dB
    values[1] = inf;   // Tune
    values[2] = -inf;  // Dynamics Sens
    values[3] = 2.4;   // Key Mode: rounds to 2
    values[4] = 1e300; // Split Point: clamps to 108
    values[181] = nan; // learned CC of parameter 0
    // Three empty strings and "{}" add 4 + 4 + 4 + (4 + 2) bytes, so 2896 + 18 bytes are consumed.
    ASSERT_EQ(host.LoadState(MakeChunk(values, {"", "", "", "{}"})), kValueBytes + 16 + 2);
    EXPECT_EQ(h.GetParam(0)->Value(), -12.0);
    // Infinities take defaults just as NaN does: Tune falls to 0 and Dynamics Sens to 1.
    EXPECT_EQ(h.GetParam(1)->Value(), 0.0);
    EXPECT_EQ(h.GetParam(2)->Value(), 1.0);
    EXPECT_EQ(h.GetParam(3)->Value(), 2.0);
    EXPECT_EQ(h.GetParam(4)->Value(), 108.0);
    // Parameter 198, at chunk position 181, falls back to -1, no controller.
    EXPECT_EQ(h.GetParam(198)->Value(), -1.0);
}

// A length beyond the chunk's end, or a negative one, is a cut part: the chunk is refused and
// the state loaded before it stays, port names and state JSON included. Bytes after the state
// JSON are ignored (hosts hand the rest of their own preset file after it).
TEST_F(StateChunkTest, BadLengthsRefuseTheChunkAndBytesAfterTheStateJsonAreIgnored) {
    kit::HeadlessHost host;
    Halvora& h = Create(host);
    const std::vector<double> values = DefaultValues(h);
    struct Case {
        const char* name;
        std::vector<std::int32_t> lengths; // after the values, each followed by no bytes
    };
    // Each listed length overruns the four bytes that follow it or is negative; the leading zeros
    // make the earlier parts empty and whole, so the part that fails is the last one listed.
    const Case cases[] = {
        {"huge bank state", {0x7fffffff}},      {"negative bank state", {-5}}, {"huge input port", {0, 0x7fffffff}},
        {"negative output port", {0, 0, -1}}, {"huge state JSON", {0, 0, 0, 0x7ffffff0}},
    };
    const std::string loadedJson = R"({"params":{"upper.lfo1.sync":1}})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good chunk with ports and a state JSON is loaded first, so a refusal that reset
        // anything would show.
        ASSERT_GE(host.LoadState(MakeChunk(values, {"{}", "In", "Out", loadedJson})), 0);
        const kit::ByteChunk before = host.SaveState();
        kit::ByteChunk chunk = MakeChunk(values, {});
        for (const auto n : c.lengths)
            chunk.PutInt32(n);
        // Four trailing bytes, fewer than any positive length asks for.
        chunk.PutBytes("{}{}", 4);
        EXPECT_LT(host.LoadState(chunk), 0);
        EXPECT_EQ(host.SaveState().Bytes(), before.Bytes());
        // The state JSON and port names from the good load survive the refused one.
        EXPECT_EQ(h.GetParam(181)->Value(), 1.0);
        std::string in, out;
        EXPECT_TRUE(h.TakePendingPortRestore(in, out));
        EXPECT_EQ(out, "Out");
    }
    kit::ByteChunk trailing = MakeChunk(values, {"{}", "", "", loadedJson});
    const int end = static_cast<int>(trailing.Size());
    // Bytes appended after a complete state JSON are not read: the load consumes only up to end.
    trailing.PutBytes("Cont\xff\xff\xff\x7f", 8);
    EXPECT_EQ(host.LoadState(trailing), end);
    EXPECT_EQ(h.GetParam(181)->Value(), 1.0);
}

TEST_F(StateChunkTest, BankStateAndStateJsonLargerThanAnyWeKeepAreRefused) {
    kit::HeadlessHost host;
    Halvora& h = Create(host);
    const std::vector<double> values = DefaultValues(h);
    // A bank state at the limit is kept (verbatim, JSON or not); one byte more is cleared. A
    // state JSON over the limit counts as absent, so its parameters take their defaults.
    const std::string atLimit(kMaxJsonTextBytes, 'x');
    const std::string overLimit = atLimit + "x";
    // Padding past kMaxJsonTextBytes puts this state JSON over the limit, although its start is
    // valid JSON.
    const std::string stateJson =
        R"({"params":{"upper.lfo1.sync":1}})" + std::string(kMaxJsonTextBytes, ' ');
    struct Case {
        const std::string* bank;
        std::size_t kept;
    };
    for (const Case c : {Case{&atLimit, kMaxJsonTextBytes}, Case{&overLimit, 0}}) {
        ASSERT_GE(host.LoadState(MakeChunk(values, {*c.bank, "", "", stateJson})), 0);
        EXPECT_EQ(h.BankStateJson().size(), c.kept);
        // The state JSON is over the limit in both cases, so parameter 181 keeps its default 0.0.
        EXPECT_EQ(h.GetParam(181)->Value(), 0.0);
    }
    // The same params without padding do load, so the size alone caused the default above.
    ASSERT_GE(host.LoadState(MakeChunk(values, {"", "", "", R"({"params":{"upper.lfo1.sync":1}})"})), 0);
    EXPECT_EQ(h.GetParam(181)->Value(), 1.0);
}

TEST_F(StateChunkTest, StateJsonClampsValuesAndTakesOnlyIntegerControllers) {
    kit::HeadlessHost host;
    Halvora& h = Create(host);
    struct Case {
        const char* text;
        double sync;    // parameter 181
        double syncCc;  // parameter 379
        int actionNext; // patchNext controller
    };
    // Plain values are clamped into range (1.7 to 1, -2 to 0) and a string value is ignored.
    // Controllers must be JSON integers: 64.0 and 119.0 are refused, as are 128 and anything above
    // it, and patchNext also refuses 120. Version 99 is still read. Text that is not an object, or
    // a params that is not an object, leaves every field at its default.
    const Case cases[] = {
        {R"({"params":{"upper.lfo1.sync":1.7}})", 1.0, -1.0, -1},
        {R"({"params":{"upper.lfo1.sync":-2}})", 0.0, -1.0, -1},
        {R"({"params":{"upper.lfo1.sync":"1"}})", 0.0, -1.0, -1},
        {R"({"ccMap":{"upper.lfo1.sync":64.0}})", 0.0, -1.0, -1},
        {R"({"ccMap":{"upper.lfo1.sync":64}})", 0.0, 64.0, -1},
        {R"({"ccMap":{"upper.lfo1.sync":127}})", 0.0, 127.0, -1},
        {R"({"ccMap":{"upper.lfo1.sync":128}})", 0.0, -1.0, -1},
        {R"({"ccMap":{"upper.lfo1.sync":18446744073709551615}})", 0.0, -1.0, -1},
        {R"({"ccActions":{"patchNext":120}})", 0.0, -1.0, -1},
        {R"({"ccActions":{"patchNext":119}})", 0.0, -1.0, 119},
        {R"({"ccActions":{"patchNext":119.0}})", 0.0, -1.0, -1},
        {R"({"v":99,"params":{"upper.lfo1.sync":1},"ccActions":{"patchNext":0}})", 1.0, -1.0, 0},
        {R"([{"params":{"upper.lfo1.sync":1}}])", 0.0, -1.0, -1},
        {R"({"params":[1]})", 0.0, -1.0, -1},
        {"not json", 0.0, -1.0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from parameter 181 at 1, its controller at 3 and patchNext at 7, so a
        // case that leaves a field out shows it reset rather than kept.
        h.ApplyStateJson(
            R"({"params":{"upper.lfo1.sync":1},"ccMap":{"upper.lfo1.sync":3},"ccActions":{"patchNext":7}})");
        h.ApplyStateJson(c.text);
        EXPECT_EQ(h.GetParam(181)->Value(), c.sync);
        EXPECT_EQ(h.GetParam(198 + 181)->Value(), c.syncCc);
        EXPECT_EQ(h.ActionCc(1), c.actionNext);
        EXPECT_EQ(h.ActionCc(0), -1);
        // A controller above 119 is stored in the CC parameter, yet ParamCc reports -1: for 127,
        // syncCc is 127 and ParamCc is -1.
        EXPECT_EQ(h.ParamCc(181), c.syncCc <= 119.0 ? static_cast<int>(c.syncCc) : -1);
    }
    h.ApplyStateJson(R"({"ccActions":{"patchPrev":5,"patchNext":6}})");
    // The last ApplyStateJson set no controller, so the serialized state writes both actions and
    // leaves ccMap out.
    const auto state = nlohmann::json::parse(h.SerializeMidiMapState());
    EXPECT_EQ(state["ccActions"], nlohmann::json::parse(R"({"patchPrev":5,"patchNext":6})"));
    EXPECT_FALSE(state.contains("ccMap"));
}

TEST_F(StateChunkTest, EffectVariantKeepsItsFixedEditorLimitsAfterARestore) {
    kit::HeadlessHost host;
    Halvora& h = Create(host, PluginVariant::kEffect);
    const std::vector<double> values = DefaultValues(h);
    for (const auto& chunk :
         {MakeChunk(values, {R"({"expandedTones":true})", "", "", "{}"}), MakeChunk(values, {})}) {
        ASSERT_GE(host.LoadState(chunk), 0);
        const auto limits = h.Limits();
        EXPECT_EQ(limits.minWidth, 900);
        EXPECT_EQ(limits.maxWidth, 900);
        EXPECT_EQ(limits.minHeight, 200);
        EXPECT_EQ(limits.maxHeight, 200);
    }
}

// Every build with an editor opens a restored project's editor at the default size, whatever
// size the page had asked for before.
TEST_F(StateChunkTest, ARestoreReturnsTheEditorToItsDefaultSizeInEveryBuild) {
    const std::uint8_t resize[8] = {0x78, 0x05, 0, 0, 0x84, 0x03, 0, 0}; // 1400 x 900, little-endian
    // The app, VST3 and AAX builds each get a host of their own.
    for (const kit::KitApi api : {kit::KitApi::kApp, kit::KitApi::kVst3, kit::KitApi::kAax}) {
        kit::HeadlessHost host(api);
        Halvora& h = Create(host);
        const kit::ByteChunk saved = host.SaveState();
        // The resize message moves the editor to 1400 by 900 before the restore.
        ASSERT_TRUE(h.OnMessage(kUiResizeEditor, -1, sizeof resize, resize)) << kit::KitApiName(api);
        ASSERT_EQ(h.EditorSize(), (kit::WindowSize{1400, 900})) << kit::KitApiName(api);
        ASSERT_GE(host.LoadState(saved), 0);
        // 1180 by 760 is the instrument's default editor size, the same as in its config.
        EXPECT_EQ(h.EditorSize(), (kit::WindowSize{1180, 760})) << kit::KitApiName(api);
    }
}

// A restored project sounds exactly like the instance that saved it, also where a value sits on
// a flat segment of its curve, so the normalized value a change carried and the one the saved
// plain value gives back differ.
TEST(StateRestoreSound, ARestoredInstanceRendersSampleForSampleLikeTheOneThatSavedIt) {
    const struct {
        const char* name;
        int index;
        double normalized;
    } cases[] = {
        {"Upper VCF Env Amount 0.97", ToneParamIndex(kUpperToneBase, ToneParamOffset::VCFEnvAmount), 0.97},
        {"Upper Dynamics Time 0.97", ToneParamIndex(kUpperToneBase, ToneParamOffset::DynamicsTime), 0.97},
        {"Upper Dynamics Time 0.22", ToneParamIndex(kUpperToneBase, ToneParamOffset::DynamicsTime), 0.22},
        {"Upper Dynamics Time 0.47", ToneParamIndex(kUpperToneBase, ToneParamOffset::DynamicsTime), 0.47},
        {"Lower VCF Env Amount 0.96", ToneParamIndex(kLowerToneBase, ToneParamOffset::VCFEnvAmount), 0.96},
    };
    const std::vector<kit::MidiMsg> notes = {test::NoteOn(48, 0, 0, 40), test::NoteOn(60, 0, 0, 120),
                                             test::NoteOff(48, 9000), test::NoteOff(60, 9000)};
    for (const auto& c : cases) {
        test::RenderFixture saving;
        saving.SetKeyMode(3); // Dual: both tones sound
        for (const int base : {kUpperToneBase, kLowerToneBase})
            saving.SetPlain(ToneParamIndex(base, ToneParamOffset::VCFCutoff), 400.0); // the sweep is heard
        // Set as a normalized value, as a host change would; the restored instance gets only the
        // plain value the saved chunk holds.
        saving.Plugin().SetParamNormalized(c.index, c.normalized);
        const kit::ByteChunk saved = saving.Host().SaveState();

        test::RenderFixture restored;
        ASSERT_GE(restored.Host().LoadState(saved), 0) << c.name;
        // Both are prepared at the same rate, so only the restored state can make them differ.
        saving.Prepare(48000);
        restored.Prepare(48000);
        const std::vector<double> expected = saving.Render(16000, notes);
        const std::vector<double> got = restored.Render(16000, notes);
        // The render must be audible, or two equal silences would pass.
        ASSERT_GT(test::Rms(expected), 1e-3) << c.name;
        // Exact equality, with no tolerance: every sample must match.
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST_F(StateChunkTest, BankStatePatchReferencesAndCurrentPatchPath) {
    kit::HeadlessHost host;
    Halvora& h = Create(host);
    const nlohmann::json patch = {{"name", "Deep"}, {"path", "Bass/Deep.hvp"}};
    const nlohmann::json upper = {
        {"name", "Deep"}, {"path", "embedded:Bass/Deep.hvp#upper"}, {"isEmbedded", true}};
    const nlohmann::json lower = {
        {"name", "Deep"}, {"path", "embedded:Bass/Deep.hvp#lower"}, {"isEmbedded", true}};

    // A bank state that is a JSON array, not an object: UpdateBankStatePatch leaves it as it is,
    // and there is no current patch path.
    SetBankState(h, "[]");
    h.UpdateBankStatePatch(patch, upper, lower);
    EXPECT_EQ(h.BankStateJson(), "[]");
    EXPECT_EQ(h.CurrentPatchPath(), "");

    // An object: its patch path is read at once, and the update below replaces patch and lowerTone
    // while keeping other keys such as other.
    SetBankState(h, R"({"patch":{"path":"Old.hvp"},"other":1})");
    EXPECT_EQ(h.CurrentPatchPath(), "Old.hvp"); // what a restored project shows
    h.UpdateBankStatePatch(patch, upper, lower);
    const auto bank = nlohmann::json::parse(h.BankStateJson());
    EXPECT_EQ(bank["patch"], patch);
    EXPECT_EQ(bank["lowerTone"], lower);
    EXPECT_EQ(bank["other"], 1);
    EXPECT_EQ(h.CurrentPatchPath(), "Bass/Deep.hvp");
    // SetCurrentPatchPath overrides the path read from the bank state.
    h.SetCurrentPatchPath("builtin:init");
    EXPECT_EQ(h.CurrentPatchPath(), "builtin:init");
}

} // namespace
} // namespace hlv
