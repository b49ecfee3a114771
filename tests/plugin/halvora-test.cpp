/*
 * Checks how a Halvora instance is configured and built: the two variants' fixed settings, the
 * parameters each new instance starts with, the declaration members that redefine a parameter, the
 * knob mode read from saved preferences, the dump variables that end a standalone process, and
 * construction on two threads at once. Tests build instances through HalvoraFixture or a headless
 * host. The dump test forks, so a dump can end the child process without ending the test run.
 */
#include "tests/plugin/halvora-helpers.h"

#include "params/param-shapes.h"
#include "params/param-table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace hlv {
namespace {

TEST(HalvoraConfig, VariantsDifferWhereTheyMust) {
    const auto synth = MakeHalvoraConfig(PluginVariant::kInstrument);
    const auto fx = MakeHalvoraConfig(PluginVariant::kEffect);
    EXPECT_EQ(synth.paramCount, 396);
    EXPECT_EQ(synth.channelIo, "0-2");
    EXPECT_EQ(fx.channelIo, "2-2");
    EXPECT_EQ(synth.uniqueId, "Hlv0");
    EXPECT_EQ(fx.uniqueId, "Hvfx");
    EXPECT_EQ(fx.pluginName, "Halvora FX");
    // The version is packed as major << 16, minor << 8, patch: 1.0.28 gives 65536 + 28 = 65564,
    // the version the constructor logs.
    EXPECT_EQ(synth.vendorVersion, (1 << 16) | (0 << 8) | 28);
    EXPECT_TRUE(synth.receivesMidi && synth.sendsMidi);
    EXPECT_FALSE(fx.receivesMidi || fx.sendsMidi);
    // The instrument opens at 1180 by 760; the effect is held at a width of 900 and a height of
    // 200.
    EXPECT_EQ(std::make_pair(synth.editorWidth, synth.editorHeight), std::make_pair(1180, 760));
    EXPECT_EQ(std::make_pair(fx.editorMinWidth, fx.editorMaxHeight), std::make_pair(900, 200));
}

TEST(HalvoraConstruction, EveryParameterStartsAtItsDefaultAndNoParameterHasACc) {
    test::HalvoraFixture f;
    auto& p = f.Plugin();
    ASSERT_EQ(p.NParams(), kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
        // Every value matches the default in its parameter table spec.
        EXPECT_DOUBLE_EQ(p.GetParam(i)->Value(), ParamSpecFor(i).defaultValue) << i;
    }
    for (int i = 0; i < kNumSoundParams; ++i) EXPECT_EQ(p.ParamCc(i), -1) << i;
    EXPECT_EQ(p.ActionCc(0), -1);
    EXPECT_EQ(p.LearnTarget(), -1);
    EXPECT_EQ(p.KnobMode(), kKnobScaling);
}

TEST(HalvoraConstruction, TwoInstancesKeepTheirOwnParameters) {
    test::HalvoraFixture a, b;
    a.Plugin().SetParamNormalized(0, 1.0);
    EXPECT_DOUBLE_EQ(a.Plugin().GetParam(0)->Value(), 0.0);
    // Instance a's master moves to its top value while b stays at its -12 dB default, so no
    // parameter storage is shared.
    EXPECT_DOUBLE_EQ(b.Plugin().GetParam(0)->Value(), -12.0);
}

// The declaration members act on the instance's own parameters and take range and default
// from the parameter table: a parameter spoilt after construction is declared again as built.
TEST(HalvoraConstruction, DeclarationMembersDeclareTheInstancesParameterAsConstructionDid) {
    test::HalvoraFixture built, f;
    Halvora& p = f.Plugin();
    const struct {
        int index;
        std::function<void()> declare;
    } cases[] = {
        {0, [&] { p.DeclareGainParam(0, "Master"); }},
        {1, [&] { p.DeclareLinearParam(1, "Tune", 0.1, "cents", 0, "Master"); }},
        {5, [&] { p.DeclareShapedParam(5, "Balance", 0.001, "", 0, "Patch", BalanceShape()); }},
        {15,
         [&] {
             p.DeclareShapedParamWithUnit(15, "LFO2 Rate", 0.001, "Hz", 0, "Patch", Lfo2RateShape(),
                                          IParam::kUnitFrequency);
         }},
        {182, [&] { p.DeclareSyncDivParam(182, "Upper LFO Sync Div", "Upper LFO"); }},
        {190, [&] { p.DeclareRangeSemiParam(190, "Upper VCO1 Range Semi", "Upper VCO1"); }},
    };
    for (const auto& c : cases) {
        // Redefines the parameter with another range, default, step, unit and group, so any field
        // the declaration fails to restore shows up.
        p.GetParam(c.index)->DefineNumber("spoilt", 3.0, 2.0, 4.0, 0.25, "x", 1, "y");
        c.declare();
        const IParam& got = *p.GetParam(c.index);
        const IParam& want = *built.Plugin().GetParam(c.index);
        EXPECT_EQ(got.Name(), want.Name()) << c.index;
        EXPECT_EQ(got.Group(), want.Group()) << c.index;
        EXPECT_EQ(got.Label(), want.Label()) << c.index;
        EXPECT_EQ(got.Flags(), want.Flags()) << c.index;
        EXPECT_EQ(std::string(got.TypeName()), want.TypeName()) << c.index;
        EXPECT_EQ(got.UnitKind(), want.UnitKind()) << c.index;
        EXPECT_EQ(got.DisplayKind(), want.DisplayKind()) << c.index;
        // Range and default are compared with the table, and the other fields with an instance
        // that was never spoilt.
        EXPECT_DOUBLE_EQ(got.Min(), ParamSpecFor(c.index).min) << c.index;
        EXPECT_DOUBLE_EQ(got.Max(), ParamSpecFor(c.index).max) << c.index;
        EXPECT_DOUBLE_EQ(got.DefaultValue(), ParamSpecFor(c.index).defaultValue) << c.index;
        EXPECT_DOUBLE_EQ(got.Value(), want.Value()) << c.index;
        EXPECT_DOUBLE_EQ(got.Step(), want.Step()) << c.index;
        ASSERT_EQ(got.NumChoices(), want.NumChoices()) << c.index;
        for (int t = 0; t < got.NumChoices(); ++t) EXPECT_EQ(got.ValueText(t), want.ValueText(t)) << c.index;
    }
}

TEST(HalvoraConstruction, KnobModeComesFromTheSavedPreferences) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "config" / "Halvora");
    std::ofstream(dir / "config" / "Halvora" / "preferences.json") << R"({"knobMode":"pickup","lang":"en"})";
    // The preferences file sits under the config folder the instance is pointed to, and must exist
    // before the host creates the instance.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    kit::HeadlessHost host;
    auto& p = static_cast<Halvora&>(host.Create(
        [](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); }));
    EXPECT_EQ(p.KnobMode(), kKnobPickup);
    // The preferences JSON is kept exactly as it was read.
    EXPECT_EQ(p.UiPrefs().Json(), R"({"knobMode":"pickup","lang":"en"})");
}

// The dump variables end a standalone process; run construction in a child to see it.
int ConstructInChild(const std::vector<std::pair<const char*, std::string>>& env, kit::KitApi api) {
    // Environment changes and any exit stay inside the child, away from the test process.
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env) setenv(k, v.c_str(), 1);
        kit::HeadlessHost host(api);
        host.Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
        // _exit skips the exit handlers inherited from the test process, and 42 tells the parent
        // that construction returned.
        _exit(42); // construction returned: no dump mode
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 when the child did not exit normally, as when a signal killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HalvoraDumpMode, StandaloneWritesTheDumpsAndExitsAndPluginsIgnoreThem) {
    test::TempDir dir;
    const std::string layout = (dir / "layout.json").string();
    // The standalone build writes the layout dump and exits with 0 from inside construction; only
    // the requested dump is written.
    EXPECT_EQ(ConstructInChild({{"HLV_DUMP_FX_LAYOUT_PATH", layout}}, kit::KitApi::kApp), 0);
    EXPECT_TRUE(std::filesystem::exists(layout));
    EXPECT_FALSE(std::filesystem::exists(dir / "schema.json"));
    // A VST3 build ignores the variable: construction returns and no file appears.
    EXPECT_EQ(ConstructInChild({{"HLV_DUMP_SCHEMA_PATH", (dir / "vst-schema.json").string()}}, kit::KitApi::kVst3), 42);
    EXPECT_FALSE(std::filesystem::exists(dir / "vst-schema.json"));
    // A dump that cannot be written is a failure, not a success.
    EXPECT_EQ(ConstructInChild({{"HLV_DUMP_SCHEMA_PATH", (dir / "none" / "s.json").string()}}, kit::KitApi::kApp), 1);
}

} // namespace
} // namespace hlv

#include "tests/support/log-capture.h"

#include <thread>

namespace hlv {
namespace {

TEST(HalvoraConstruction, InstancesMadeOnTwoThreadsShareOneSpecTable) {
    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    test::LogCapture log;
    const ParamSpec* specs[2] = {nullptr, nullptr};
    std::unique_ptr<kit::HeadlessHost> hosts[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        // Each thread builds its own host and instance, then takes the address of parameter 0's
        // spec.
        threads[t] = std::thread([&, t] {
            hosts[t] = std::make_unique<kit::HeadlessHost>();
            hosts[t]->Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
            specs[t] = &ParamSpecFor(0);
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = log.Lines();
    // Each constructor logs once, so each line appears twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ctor: kNumParams=396, maxJSStringLength=262144"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ctor: Halvora v1.0.28 APP"), 2);
    // Both threads see the same address: one spec table serves every instance, while the instances
    // themselves differ.
    EXPECT_EQ(specs[0], specs[1]);
    EXPECT_NE(&hosts[0]->Plugin(), &hosts[1]->Plugin());
}

} // namespace
} // namespace hlv
