// The SysEx strip of the real page in WebKitGTK under Xvfb, driving the whole instance against
// the simulated MKS-80 (tools/mks80-sim) on a private dummy JACK server; file dialogs scripted.
#include "tests/editor/webkit-page-helpers.h"

#include "core/files.h"
#include "editor/web-protocol.h"
#include "kit/headless-host.h"
#include "midi/dump-file.h"
#include "platform/file-dialogs-scripted.h"
#include "plugin/halvora.h"
#include "tests/support/jack-server.h"
#include "tests/support/mks80-sim-process.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// GTK and fontconfig keep their caches until exit; this test checks behaviour, not their leaks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace hlv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display);

constexpr std::size_t kDat = 255; // one DAT frame

// Every .hvp under `folder`, by file name, as parsed JSON.
std::map<std::string, nlohmann::json> PatchFiles(const fs::path& folder) {
    std::map<std::string, nlohmann::json> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".hvp") continue;
        std::ifstream in(it->path(), std::ios::binary);
        out[it->path().filename().string()] = nlohmann::json::parse(in, nullptr, false);
    }
    return out;
}

class PageOnJack : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef HLV_PAGE_IS_STANDIN
        GTEST_SKIP() << "the stand-in page of C++-only builds has no SysEx strip";
#endif
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display and no Xvfb";
        static const bool gtk = gtk_init_check(nullptr, nullptr);
        if (!gtk) GTEST_SKIP() << "GTK cannot open the display";
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            fs::create_directories(mDir / var);
            ::setenv(var, (mDir / var).c_str(), 1);
        }
        ASSERT_TRUE(mJack.Ok()) << mJack.Log();
        mJack.UseInThisProcess();
        StartUnit();
        mHost = std::make_unique<kit::HeadlessHost>(kit::KitApi::kApp);
        mPlugin = static_cast<Halvora*>(&mHost->Create(
            [](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); }));
        mPage = std::make_unique<PageWindow>();
        mView = &mPage->View();
        mPlugin->AttachWebView(mView, {{}, &mDialogs});
        ASSERT_TRUE(RunUntil([&] { return Evaluate(*mView, "String(window.__hlvRendered===true)") == "true"; }));
        ChooseTheUnit();
    }
    void TearDown() override {
        if (mPlugin != nullptr) mPlugin->DetachWebView();
        mPage.reset();
        mView = nullptr;
        mHost.reset();
        mSim.reset();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    std::string Unit() const { return "mks80sim-" + std::to_string(::getpid()); }
    void StartUnit(const std::vector<std::string>& options = {}) {
        mSim.reset();
        mSim = std::make_unique<Mks80SimProcess>(Unit(), mJack.Env(), options);
        ASSERT_TRUE(mSim->Ready()) << mJack.Log();
    }
    void ChooseTheUnit() {
        // The unit's new ports reach this process once the JACK server has told it, later on a
        // loaded machine: choose them again until both are open.
        const auto choose = [&] {
            for (const auto& [direction, name] : {std::pair{"in", Unit() + ":out"}, std::pair{"out", Unit() + ":in"}}) {
                const std::string payload = std::string(R"({"direction":")") + direction + R"(","name":")" + name + "\"}";
                mPlugin->OnMessage(kUiMidiPortSelect, -1, static_cast<int>(payload.size()), payload.data());
            }
        };
        const auto open = [&] { return mPlugin->Link().Ports().IsOutputOpen() && mPlugin->Link().Ports().IsInputOpen(); };
        choose();
        ASSERT_TRUE(Pump([&] {
            if (open()) return true;
            choose();
            return open();
        }));
    }
    // The GTK loop and the instance's idle tick (never ahead of real time, so that its 5 s
    // time-outs are real ones) until the condition holds.
    bool Pump(const std::function<bool()>& done) {
        return RunUntil(done, [&] { mHost->Idle(10); });
    }
    // Waits for the app dialog to show exactly this title and text.
    bool DialogIs(const std::string& title, const std::string& text) {
        return Pump([&] { return DialogShown(*mView) == title + "\n" + text; });
    }
    void Menu(const std::string& menu, const std::string& entry) {
        ASSERT_TRUE(ClickTestId(*mView, "sysex-" + menu));
        ASSERT_TRUE(Pump([&] { return ClickTestId(*mView, entry); })) << entry;
    }
    // "Send a .mid file…" up to the native side's file dialog, which opens `file`.
    void StartSending(const fs::path& file) {
        mDialogs.Choose(file);
        Menu("dump", "sysex-dump-file");
        ASSERT_TRUE(Pump([&] { return DialogShown(*mView).rfind("Prepare MKS-80 for bulk load\n", 0) == 0; }));
        ASSERT_TRUE(ClickDialogButton(*mView, "Continue"));
    }
    fs::path WriteFile(const std::string& name, const Bytes& bytes) {
        const fs::path path = mDir / name;
        std::string error;
        EXPECT_TRUE(WriteFileBytes(path, bytes.data(), bytes.size(), error)) << error;
        return path;
    }
    std::string Dialog() { return DialogShown(*mView); }

    TempDir mDir;
    platform::ScriptedFileDialogs mDialogs;
    JackServer mJack{"hlv-mks80-page-" + std::to_string(::getpid())};
    std::unique_ptr<Mks80SimProcess> mSim;
    std::unique_ptr<kit::HeadlessHost> mHost;
    Halvora* mPlugin = nullptr;
    std::unique_ptr<PageWindow> mPage;
    ObservedView* mView = nullptr;
};

// "From MKS-80…", then "Patch files (.hvp)": 64 patch files, the same the page writes from the
// simulator's memory read as a file ("From file…").
TEST_F(PageOnJack, ADumpFromTheUnitIsWrittenAsPatchFiles) {
    Menu("import", "sysex-import-hardware");
    ASSERT_TRUE(mSim->WaitFor(
        [&](const std::vector<std::string>&) {
            const auto r = mSim->Received();
            return std::find(r.begin(), r.end(), "F0 41 41 00 20 4D 4B 53 2D 38 30 00 F7") != r.end();
        },
        10000))
        << "the RQF";
    mSim->Command("dump");
    ASSERT_TRUE(DialogIs("MKS-80 bulk dump received", "Received 16 DAT messages from MKS-80. Choose how to save:"))
        << Dialog() << ::testing::PrintToString(mSim->Reports());
    int received = 0;
    EXPECT_EQ(mPlugin->DumpMachines().FinishedDump(received), Mks80SimProcess::MemoryFrames());
    EXPECT_EQ(received, 16);
    const fs::path fromUnit = mDir / "from-unit";
    fs::create_directories(fromUnit);
    mDialogs.Choose(fromUnit);
    ASSERT_TRUE(ClickDialogButton(*mView, "Patch files (.hvp)"));
    ASSERT_TRUE(Pump([&] { return Dialog().rfind("SysEx import complete\n", 0) == 0; })) << Dialog();
    const auto written = PatchFiles(fromUnit);
    ASSERT_EQ(written.size(), 64u) << Dialog();
    EXPECT_EQ(written.begin()->first, "11.hvp");
    EXPECT_EQ(written.rbegin()->first, "88.hvp");
    ASSERT_TRUE(ClickDialogButton(*mView, "OK"));
    ASSERT_TRUE(Pump([&] { return Dialog().empty(); }));

    // The same memory as a dump file, through the page's file import.
    const fs::path file = WriteFile("memory.mid", [] {
        const Bytes frames = Mks80SimProcess::MemoryFrames();
        return BuildMks80DumpSmf(frames.data(), frames.size(), 16);
    }());
    const fs::path fromFile = mDir / "from-file";
    fs::create_directories(fromFile);
    mDialogs.ChooseMany({file});
    mDialogs.Choose(fromFile);
    Menu("import", "sysex-import-file");
    ASSERT_TRUE(Pump([&] { return Dialog().rfind("SysEx import complete\n", 0) == 0; })) << Dialog();
    const auto reference = PatchFiles(fromFile);
    ASSERT_EQ(reference.size(), 64u) << Dialog();
    for (const auto& [name, document] : reference) {
        ASSERT_TRUE(document.is_object()) << name;
        const auto it = written.find(name);
        ASSERT_NE(it, written.end()) << name;
        EXPECT_EQ(it->second, document) << name;
    }
    // Not all one document: the memory holds 64 different record sets.
    EXPECT_NE(written.at("11.hvp"), written.at("12.hvp"));
}

// "Send a .mid file…": the unit gets the file's 16 frames; an ERR after frame 3 ends the load
// with 2 frames taken; a damaged file sends nothing.
TEST_F(PageOnJack, ADumpFileIsSentFrameForFrame) {
    // The simulator's memory with a byte swapped in each frame, so it differs from what it holds.
    Bytes frames = Mks80SimProcess::MemoryFrames();
    for (std::size_t f = 0; f < 16; ++f) std::swap(frames[f * kDat + 5], frames[f * kDat + 6]);
    const fs::path file = WriteFile("load.mid", BuildMks80DumpSmf(frames.data(), frames.size(), 16));

    StartSending(file);
    ASSERT_TRUE(Pump([&] { return Dialog().rfind("Waiting for MKS-80 LOAD\n", 0) == 0; })) << Dialog();
    mSim->Command("load");
    ASSERT_TRUE(DialogIs("MKS-80 bulk load complete",
                         "Sent 16 DAT messages to MKS-80 successfully.\n\nWhen you’re done:\n"
                         "  • Switch the MEMORY PROTECT switch back to ON.\n"
                         "  • Return MIDI FUNCTION to I or II as needed."))
        << Dialog() << ::testing::PrintToString(mSim->Reports());
    const auto dats = mSim->DatsReceived();
    ASSERT_EQ(dats.size(), 16u);
    for (std::size_t f = 0; f < 16; ++f) EXPECT_EQ(dats[f], Mks80SimProcess::Hex(frames.data() + f * kDat, kDat)) << f;
    EXPECT_TRUE(Pump([&] { return mSim->Said("state loaded"); })) << ::testing::PrintToString(mSim->Reports());
    ASSERT_TRUE(ClickDialogButton(*mView, "OK"));

    // The unit answers frame 3 with ERR.
    StartUnit({"--err-at", "3"});
    ASSERT_TRUE(Pump([&] { return !mPlugin->Link().Ports().IsOutputOpen(); }));
    ChooseTheUnit();
    StartSending(file);
    ASSERT_TRUE(Pump([&] { return Dialog().rfind("Waiting for MKS-80 LOAD\n", 0) == 0; })) << Dialog();
    mSim->Command("load");
    ASSERT_TRUE(DialogIs("Bulk load to MKS-80 failed", "MKS-80 reported a communication error"))
        << Dialog() << ::testing::PrintToString(mSim->Reports());
    const auto& last = mView->Replies().back();
    EXPECT_EQ(last.value("operation", ""), "dumpMidFileStart");
    EXPECT_EQ(last.value("status", ""), "error");
    EXPECT_EQ(last.value("datMessages", -1), 2) << last.dump();
    EXPECT_EQ(mSim->DatsReceived().size(), 3u) << ::testing::PrintToString(mSim->Reports());
    // The host answers the ERR with RJC, which ends the load on the unit too.
    EXPECT_TRUE(Pump([&] {
        const auto r = mSim->Received();
        return std::find(r.begin(), r.end(), "F0 41 4F 00 20 F7") != r.end();
    })) << ::testing::PrintToString(mSim->Received().back());
    ASSERT_TRUE(ClickDialogButton(*mView, "OK"));

    // A frame with a wrong checksum: refused in the page, nothing reaches the unit.
    frames[4 * kDat + 100] ^= 0x01;
    const fs::path damaged = WriteFile("damaged.mid", BuildMks80DumpSmf(frames.data(), frames.size(), 16));
    const std::size_t before = mSim->Received().size();
    StartSending(damaged);
    ASSERT_TRUE(DialogIs("Bulk load to MKS-80 failed",
                         "Nothing was sent: 1 DAT message(s) in this file are damaged (wrong checksum). Loading "
                         "them would write damaged data into the MKS-80 memory."))
        << Dialog();
    for (int i = 0; i < 20; ++i) mHost->Idle(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a few server cycles
    EXPECT_EQ(mSim->Received().size(), before) << ::testing::PrintToString(mSim->Reports());
}

} // namespace
} // namespace hlv::test
