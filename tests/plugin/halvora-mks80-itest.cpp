// The MKS-80 link against the simulated unit on a private dummy JACK server: the standalone
// build's instance in this process, the unit as a program of its own (tools/mks80-sim).
#include "plugin/halvora.h"

#include "core/files.h"
#include "editor/web-protocol.h"
#include "kit/headless-host.h"
#include "core/base64.h"
#include "midi/dump-file.h"
#include "platform/file-dialogs-scripted.h"
#include "tests/plugin/page-messages.h"
#include "tests/support/jack-server.h"
#include "tests/support/log-capture.h"
#include "tests/support/mks80-sim-process.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace hlv::test {
namespace {

constexpr int kCutoff = 29;        // the Upper tone's VCF cutoff: the unit's tone parameter 24
constexpr int kResonance = 30;     // the unit's tone parameter 25
constexpr int kWaitMs = 10000;      // for a message to cross the server

class LinkOnJack : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tmp = std::getenv("TMPDIR")) mOldTmp = tmp;
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
            std::filesystem::create_directories(mDir / var);
            ::setenv(var, (mDir / var).c_str(), 1);
        }
        ASSERT_TRUE(mJack.Ok()) << mJack.Log();
        mJack.UseInThisProcess();
        StartUnit();
        StartApp();
    }
    void TearDown() override {
        mHost.reset();
        mSim.reset();
        // The next test's folders are made under the usual temporary folder.
        if (mOldTmp.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", mOldTmp.c_str(), 1);
        }
    }

    // The unit's client gets a name of its own (see tests/support/jack-server.h).
    std::string Unit() const { return "mks80sim-" + std::to_string(::getpid()); }
    std::string UnitOut() const { return Unit() + ":out"; }
    std::string UnitIn() const { return Unit() + ":in"; }

    void StartUnit(const std::vector<std::string>& options = {}) {
        mSim.reset();
        mSim = std::make_unique<Mks80SimProcess>(Unit(), mJack.Env(), options);
        ASSERT_TRUE(mSim->Ready()) << mJack.Log();
    }
    void StartApp() {
        mHost.reset();
        mHost = std::make_unique<kit::HeadlessHost>(kit::KitApi::kApp);
        mPlugin = static_cast<Halvora*>(&mHost->Create(
            [](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); }));
        mView = &mHost->OpenEditor({{}, &mDialogs});
    }
    void Choose(const std::string& direction, const std::string& name) {
        const std::string payload = R"({"direction":")" + direction + R"(","name":")" + name + "\"}";
        mPlugin->OnMessage(kUiMidiPortSelect, -1, static_cast<int>(payload.size()), payload.data());
    }
    void ChooseTheUnit() {
        Choose("in", UnitOut());
        Choose("out", UnitIn());
    }
    // Idle ticks in real time, so that JACK carries messages between them.
    void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            mHost->Idle(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool TickUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Tick();
        }
        return true;
    }
    bool UnitReceives(const std::string& hex, int count = 1) {
        return mSim->WaitFor(
            [&](const std::vector<std::string>&) {
                const auto r = mSim->Received();
                return std::count(r.begin(), r.end(), hex) >= count;
            },
            kWaitMs);
    }
    // A call the page was sent, alone or among a display frame's calls.
    bool PageHeard(const std::string& call) const {
        const auto calls = mView->Calls(call);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // The preset action replies (tag 203) the page heard so far.
    std::vector<nlohmann::json> Replies() const {
        std::vector<nlohmann::json> out;
        for (const auto& m : PageMessages(*mView))
            if (m.tag == kUiPresetActionResult) out.push_back(m.Json());
        return out;
    }
    bool Heard(const std::string& operation, const std::string& status) const {
        for (const auto& r : Replies())
            if (r.value("operation", "") == operation && r.value("status", "") == status) return true;
        return false;
    }
    void Act(const nlohmann::json& request) { mPlugin->HandlePresetAction(request.dump()); }

    LogCapture mLog; // from before the first instance
    platform::ScriptedFileDialogs mDialogs;
    TempDir mDir;
    std::string mOldTmp;
    JackServer mJack{"hlv-mks80-" + std::to_string(::getpid())};
    std::unique_ptr<Mks80SimProcess> mSim;
    std::unique_ptr<kit::HeadlessHost> mHost;
    Halvora* mPlugin = nullptr;
    platform::RecordingWebView* mView = nullptr;
};

TEST_F(LinkOnJack, PortsOpenByNameAndCarryBothWays) {
    ChooseTheUnit();
    EXPECT_EQ(mPlugin->Link().Ports().InputName(), UnitOut());
    EXPECT_NE(mJack.Ports({"-c"}).find("   Halvora:MKS-80 In"), std::string::npos) << mJack.Ports({"-c"});

    // A page edit reaches the unit as its parameter message, byte for byte.
    mPlugin->SetParamFromUi(kCutoff, 0.42);
    EXPECT_TRUE(UnitReceives("F0 41 36 00 20 20 01 18 2A F7")) << ::testing::PrintToString(mSim->Reports());

    // The unit's APR sets the parameters and the page hears them; nothing goes back. Its
    // resonance (tone parameter 25) is 50 of 100; its cutoff is the 42 it just took from us.
    const std::size_t received = mSim->Received().size();
    mSim->Command("apr-tone 1");
    EXPECT_TRUE(TickUntil([&] { return PageHeard("SPVFD(30, 0.500000)"); }))
        << ::testing::PrintToString(mSim->Reports()) << ReadText(TempFolder() / "halvora.log");
    EXPECT_DOUBLE_EQ(mPlugin->GetParam(kResonance)->GetNormalized(), 0.5);
    EXPECT_DOUBLE_EQ(mPlugin->GetParam(kCutoff)->GetNormalized(), 0.42);
    Tick(10);
    EXPECT_EQ(mSim->Received().size(), received);

    // A damaged DAT is answered ERR by the tick that reads it.
    std::string dat = "F0 41 42 00 20";
    for (int i = 0; i < 248; ++i) dat += " 01";
    dat += " 00 F7"; // the checksum of 248 ones is 8
    mSim->Command("send " + dat);
    ASSERT_TRUE(mSim->WaitFor([&](const std::vector<std::string>& r) { return r.back().rfind("sent F0 41 42", 0) == 0; },
                              kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a few server cycles
    mHost->Idle(20);
    EXPECT_TRUE(UnitReceives("F0 41 4E 00 20 F7"));
}

TEST_F(LinkOnJack, AfterTheUnitRestartsChoosingItAgainTalksAndAnEchoDoesNotLoop) {
    ChooseTheUnit();
    // The unit's program ends and starts again, echoing all it receives.
    StartUnit({"--echo"});
    EXPECT_TRUE(TickUntil([&] { return !mPlugin->Link().Ports().IsOutputOpen(); }));
    ChooseTheUnit();
    EXPECT_TRUE(mPlugin->Link().Ports().IsOutputOpen());
    for (int n = 1; n <= 5; ++n) {
        mPlugin->SetParamFromUi(kCutoff, n / 10.0);
        Tick(3);
    }
    Tick(10);
    const auto received = mSim->Received();
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](const std::string& r) { return r.rfind("F0 41 36 00 20 20 01 18", 0) == 0; }),
              5)
        << ::testing::PrintToString(received);
}

TEST_F(LinkOnJack, ARestartedApplicationReopensThePortsAtItsFirstTick) {
    ChooseTheUnit();
    StartApp(); // the old instance ends, a new one reads standalone-midi.json
    EXPECT_FALSE(mPlugin->Link().Ports().IsInputOpen());
    Tick();
    EXPECT_EQ(mPlugin->Link().Ports().InputName(), UnitOut());
    EXPECT_TRUE(mPlugin->Link().Ports().IsOutputOpen());
    mPlugin->SetParamFromUi(kCutoff, 0.10);
    EXPECT_TRUE(UnitReceives("F0 41 36 00 20 20 01 18 0A F7"));

    // What the log tells support: the MIDI environment at most once for both instances (once
    // per process: an earlier test of this process may have written it), the choice, the restore.
    const auto lines = mLog.Lines();
    const auto count = [&lines](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    const std::string log = ::testing::PrintToString(lines);
    EXPECT_LE(count("MidiStack: kernel"), 1) << log;
    EXPECT_EQ(count("MidiStack: MIDI API chosen: JACK"), count("MidiStack: kernel")) << log;
    EXPECT_EQ(count("MidiPortSelect[in]: '" + UnitOut() + "' -> open=1"), 1) << log;
    EXPECT_EQ(count("StandaloneMidi: restore pending in='" + UnitOut() + "' out='" + UnitIn() + "'"), 1) << log;
    EXPECT_EQ(count("MidiPortRestore: in='" + UnitOut() + "' -> open=1, out='" + UnitIn() + "' -> open=1"), 1) << log;
}

TEST_F(LinkOnJack, TheServerEndingLeavesTheProgramRunning) {
    ChooseTheUnit();
    mSim.reset();
    mJack.Kill();
    // Everything the user can still do answers at once, and says the ports are closed.
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < 200; ++n) {
        mPlugin->SetParamFromUi(kCutoff, (n % 100) / 100.0);
        mHost->Idle(20);
    }
    ChooseTheUnit();
    mPlugin->OnMessage(kUiMidiPortRefresh, -1, 0, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(mPlugin->Link().Ports().IsOutputOpen());
    StartApp(); // and an instance still ends and starts
}

// What the page sends to load a dump file into the unit: the SysEx frames it read from the file.
nlohmann::json LoadRequest(const std::vector<std::uint8_t>& memory) {
    const auto smf = BuildMks80DumpSmf(memory.data(), memory.size(), 16);
    std::vector<std::uint8_t> frames;
    std::string error;
    EXPECT_TRUE(ReadSmfSysExFrames(smf.data(), smf.size(), frames, error)) << error;
    return {{"operation", "dumpMidFileStart"}, {"data", Base64Encode(frames)}, {"datCount", 16}};
}

TEST_F(LinkOnJack, ABulkDumpFromTheUnitIsStoredByteExact) {
    ChooseTheUnit();
    Act({{"operation", "requestMksBulkDump"}});
    EXPECT_TRUE(UnitReceives("F0 41 41 00 20 4D 4B 53 2D 38 30 00 F7")) << "the RQF";
    const auto start = std::chrono::steady_clock::now();
    mSim->Command("dump");
    ASSERT_TRUE(TickUntil([&] { return Heard("mksBulkDumpAvailable", "ok"); }, 30000))
        << ::testing::PrintToString(mSim->Reports());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("16-frame bulk dump received in %.0f ms\n", ms);
    EXPECT_EQ(Replies().back()["datMessages"], 16);

    const auto file = mDir / "unit.mid";
    mDialogs.Choose(mDir / "unit.syx");
    Act({{"operation", "mksBulkDumpFormatChoice"}, {"choice", "mid"}});
    EXPECT_EQ(Replies().back()["filePath"], file.string());
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadFileBytes(file, bytes, error)) << error;
    const auto memory = Mks80SimProcess::MemoryFrames();
    EXPECT_EQ(bytes.size(), 4201u);
    EXPECT_EQ(bytes, BuildMks80DumpSmf(memory.data(), memory.size(), 16));
}

TEST_F(LinkOnJack, ADumpFileIsLoadedIntoTheUnitFrameForFrame) {
    ChooseTheUnit();
    // The page sends the frames of a dump file; these are the simulator's own, shifted.
    auto memory = Mks80SimProcess::MemoryFrames();
    for (std::size_t f = 0; f < 16; ++f) std::swap(memory[f * 255 + 5], memory[f * 255 + 6]);
    Act(LoadRequest(memory));
    const auto start = std::chrono::steady_clock::now();
    mSim->Command("load");
    ASSERT_TRUE(TickUntil([&] { return Heard("dumpMidFileStart", "ok"); }, 30000))
        << ::testing::PrintToString(mSim->Reports());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("16-frame file sent in %.0f ms\n", ms);
    EXPECT_EQ(Replies().back()["datMessages"], 16);
    const auto dats = mSim->DatsReceived();
    ASSERT_EQ(dats.size(), 16u);
    for (std::size_t f = 0; f < 16; ++f) EXPECT_EQ(dats[f], Mks80SimProcess::Hex(memory.data() + f * 255, 255)) << f;
    EXPECT_TRUE(TickUntil([&] { return mSim->Said("state loaded"); })) << ::testing::PrintToString(mSim->Reports());
}

TEST_F(LinkOnJack, TransfersTheUnitAbandonsEndInAnError) {
    // A dump that stops after frame 5.
    StartUnit({"--stall-after", "5"});
    ChooseTheUnit();
    Act({{"operation", "requestMksBulkDump"}});
    mSim->Command("dump");
    ASSERT_TRUE(TickUntil([&] { return mSim->Said("state stalled"); }))
        << ::testing::PrintToString(mSim->Reports());
    Tick(5);
    mHost->Idle(5100);
    EXPECT_TRUE(Heard("requestMksBulkDump", "error")) << ::testing::PrintToString(Replies());
    EXPECT_EQ(Replies().back()["message"], "MKS-80 dump stopped: no data for 5s after 5 of 16 frames");

    // A load the unit drops half-way (its program ends).
    const auto memory = Mks80SimProcess::MemoryFrames();
    Act(LoadRequest(memory));
    mSim->Command("load");
    const std::string frame4 = Mks80SimProcess::Hex(memory.data() + 3 * 255, 255);
    ASSERT_TRUE(TickUntil([&] { return mSim->Said("recv " + frame4); })) << ::testing::PrintToString(mSim->Reports());
    mSim->Kill();
    Tick(5);
    mHost->Idle(5100);
    const auto last = Replies().back();
    EXPECT_EQ(last["operation"], "dumpMidFileStart");
    EXPECT_EQ(last["status"], "error") << last.dump();
}

TEST_F(LinkOnJack, ABadChecksumIsAnsweredErrAndTheResendCompletesTheDump) {
    StartUnit({"--bad-checksum", "3"});
    ChooseTheUnit();
    Act({{"operation", "requestMksBulkDump"}});
    mSim->Command("dump");
    ASSERT_TRUE(TickUntil([&] { return Heard("mksBulkDumpAvailable", "ok"); }, 30000))
        << ::testing::PrintToString(mSim->Reports());
    EXPECT_EQ(Replies().back()["datMessages"], 16);
    EXPECT_TRUE(UnitReceives("F0 41 4E 00 20 F7"));
    int frames = 0;
    const auto& dump = mPlugin->DumpMachines().FinishedDump(frames);
    const auto memory = Mks80SimProcess::MemoryFrames();
    EXPECT_EQ(dump, memory);
}

} // namespace
} // namespace hlv::test
