// The standalone application as a user starts it: under a private X server and a private JACK
// server (both started and ended by the test), with its settings, data, runtime and
// temporary folders inside a fresh folder.
#include "tests/app/app-test-helpers.h"
#include "tests/support/temp-dir.h"

#include "editor/manual-pdf.h"
#include "platform/folders.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

// After gtest: X.h defines None, which gtest uses as a name.
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hlv::test {
namespace {

constexpr int kStartMs = 45000; // an application start under Xvfb, WebKit included
constexpr int kStopMs = 30000;  // its end, sanitizer reports included

class AppRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mX.Ok()) << "Xvfb did not start";
        for (const char* sub : {"config", "data", "tmp", "runtime"})
            std::filesystem::create_directories(mDir / sub);
        std::filesystem::permissions(mDir / "runtime", std::filesystem::perms::owner_all);
    }

    EnvOverrides Env(const EnvOverrides& extra = {}) const {
        EnvOverrides env{{"DISPLAY", mX.Display()},
                         {"WAYLAND_DISPLAY", ""},
                         {"GDK_BACKEND", "x11"},
                         {"XDG_CONFIG_HOME", (mDir / "config").string()},
                         {"XDG_DATA_HOME", (mDir / "data").string()},
                         {"XDG_RUNTIME_DIR", (mDir / "runtime").string()},
                         {"TMPDIR", (mDir / "tmp").string()},
                         {"JACK_NO_START_SERVER", "1"},
                         {"LSAN_OPTIONS", std::string("suppressions=") + HLV_LSAN_SUPPRESSIONS},
                         {"JACK_DEFAULT_SERVER", "hlv-none-" + std::to_string(::getpid())}};
        for (const auto& [k, v] : extra)
            env[k] = v;
        return env;
    }

    std::string Log() const { return ReadText(mDir / "tmp" / "halvora.log"); }
    std::filesystem::path Socket() const { return mDir / "runtime" / "halvora" / "Halvora.sock"; }

    pid_t Start(const std::vector<std::string>& args, const EnvOverrides& extra = {},
                const char* out = "app.out") {
        std::vector<std::string> argv{HLV_APP_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return Spawn(argv, Env(extra), mDir / out);
    }

    // Waits until the application shows its window (its log says so).
    // The window is open and a terminate signal closes it: a SIGTERM that comes before the
    // handler is in place ends the program by the default action (exit status 143).
    bool WaitForWindow() {
        return WaitFor(
            [this] {
                const std::string log = Log();
                return log.find("OpenWindow: hwnd=") != std::string::npos &&
                       log.find("TerminateSignals: ") != std::string::npos;
            },
            kStartMs);
    }

    Xvfb mX;
    TempDir mDir;
};

// The tests' X server keeps a client whose connection is being set up as the last other one
// leaves: one that reset then dropped it, and an application starting as the one before it, or a
// test's own look at the windows, closed its connection got no display.
TEST(PrivateXServer, KeepsAClientThatConnectsAsTheLastOneLeaves) {
    const Xvfb x;
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    std::atomic<bool> done{false};
    std::thread leaving([&] {
        while (!done) {
            if (::Display* d = XOpenDisplay(x.Display().c_str())) XCloseDisplay(d);
        }
    });
    constexpr int kConnections = 100; // 8 to 11 failed on a server that resets
    int refused = 0;
    for (int i = 0; i < kConnections; ++i) {
        ::Display* d = XOpenDisplay(x.Display().c_str());
        if (d == nullptr) {
            ++refused;
            continue;
        }
        XSync(d, False);
        XCloseDisplay(d);
    }
    done = true;
    leaving.join();
    EXPECT_EQ(refused, 0) << "of " << kConnections << " connections";
}

TEST_F(AppRun, ScreenshotWritesTheEditorAsPngAndExitsZero) {
    const auto png = mDir / "shot.png";
    const pid_t app = Start({"--screenshot", png.string()});
    EXPECT_EQ(WaitExit(app, kStartMs), 0) << ReadText(mDir / "app.out");
    EXPECT_EQ(PngSize(png), std::make_pair(1180, 760));
    EXPECT_NE(Log().find("no audio or MIDI devices"), std::string::npos);
}

// A page that has not finished its first render within the limit is not pictured: a blank
// window written as success would mislead the scripts that ask for pictures.
TEST_F(AppRun, ScreenshotBeforeThePageRenderedWritesNothingAndExitsNonZero) {
    const auto png = mDir / "shot.png";
    const pid_t app = Start({"--screenshot", png.string()}, {{"HLV_SCREENSHOT_LIMIT_MS", "1"}});
    EXPECT_EQ(WaitExit(app, kStartMs), 1);
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_NE(ReadText(mDir / "app.out").find("did not finish its first render within 1 ms"), std::string::npos)
        << ReadText(mDir / "app.out");
}

// A FIFO, a device or a folder as the picture's file is refused before the window opens:
// writing to a FIFO would wait for a reader for ever.
TEST_F(AppRun, ScreenshotToAFifoOrDeviceExitsAtOnceWithAMessage) {
    const auto fifo = mDir / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& target : {fifo, std::filesystem::path("/dev/full"), mDir / "tmp"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(WaitExit(Start({"--screenshot", target.string()}), kStopMs), 1);
        EXPECT_NE(ReadText(mDir / "app.out").find("screenshot " + target.string() + " not written: not a regular file"),
                  std::string::npos)
            << ReadText(mDir / "app.out");
        EXPECT_EQ(Log().find("OpenWindow:"), std::string::npos) << "no window was opened";
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// SIGTERM ends a screenshot run at any point: during start-up by its default action, once the
// main loop runs by closing the window as Quit does; either way no picture is written.
TEST_F(AppRun, SigtermEndsAScreenshotRunAtAnyPoint) {
    const auto png = mDir / "shot.png";
    EXPECT_EQ(Stop(Start({"--screenshot", png.string()}), SIGTERM, kStopMs), 128 + SIGTERM);
    const pid_t app = Start({"--screenshot", png.string()});
    ASSERT_TRUE(WaitFor([this] { return Log().find("TerminateSignals:") != std::string::npos; }, kStartMs)) << Log();
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 1);
    EXPECT_NE(ReadText(mDir / "app.out").find("not written: the program was told to end first"), std::string::npos)
        << ReadText(mDir / "app.out");
    EXPECT_FALSE(std::filesystem::exists(png));
}

// A target that cannot be written fails before anything starts, with the reason: here without a
// display, which a later check would have needed first. A read-only folder stops an ordinary
// user (root writes there all the same), so that run drops root's rights.
TEST_F(AppRun, ScreenshotTargetThatCannotBeWrittenFailsBeforeTheProgramStarts) {
    std::ofstream(mDir / "file") << "a file, not a folder";
    std::filesystem::create_directories(mDir / "read-only");
    std::filesystem::permissions(mDir.Path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    std::filesystem::permissions(mDir / "read-only", std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::others_read |
                                                         std::filesystem::perms::others_exec);
    std::filesystem::path longPath = mDir.Path();
    while (longPath.native().size() < 4300)
        longPath /= "deeper";
    struct Row {
        std::filesystem::path target;
        std::string reason;
        bool ordinaryUser;
    };
    const Row rows[] = {
        {mDir / "missing" / "shot.png", "cannot create the file: No such file or directory", false},
        {mDir / "file" / "shot.png", "cannot create the file: Not a directory", false},
        {longPath / "shot.png", "cannot create the file: File name too long", false},
        {mDir / "read-only" / "shot.png", "cannot create the file: Permission denied", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target.native().substr(0, 120));
        std::vector<std::string> argv{HLV_APP_PATH, "--screenshot", row.target.string()};
        if (row.ordinaryUser && ::geteuid() == 0)
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        int code = -1;
        const std::string out = RunCapture(argv, Env({{"DISPLAY", ""}, {"GDK_BACKEND", ""}}), kStopMs, &code);
        EXPECT_EQ(code, 1);
        EXPECT_NE(out.find("screenshot " + row.target.string() + " not written: " + row.reason),
                  std::string::npos)
            << out.substr(0, 300);
        EXPECT_EQ(out.find("cannot open a display"), std::string::npos) << out.substr(0, 300);
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::exists(row.target, ec));
    }
    EXPECT_EQ(Log(), "") << "the program did not start";
}

TEST_F(AppRun, EditorSizeFromWindowStateFileIsRestoredWithinTheScreen) {
    // The private X server's screen is 1920 x 1080; a plug-in may have saved any size.
    const std::pair<const char*, std::pair<int, int>> cases[] = {
        {"{\"editorHeight\": 820, \"editorWidth\": 1300}\n", {1300, 820}},
        {"{\"editorHeight\": 30000, \"editorWidth\": 30000}\n", {1920, 1080}},
    };
    std::filesystem::create_directories(mDir / "config" / "Halvora");
    for (const auto& [text, size] : cases) {
        std::ofstream(mDir / "config" / "Halvora" / "window-state.json") << text;
        const auto png = mDir / "shot.png";
        // A screen-sized page takes longest to draw on a loaded machine.
        EXPECT_EQ(WaitExit(Start({"--screenshot", png.string()}), 2 * kStartMs), 0) << text;
        EXPECT_EQ(PngSize(png), size) << text;
    }
}

// On a screen smaller than the editor's minimum the window shows the editor at the size it was
// given and nobody chooses a size: whatever was kept stays kept, and the next start on a large
// screen opens at it.
TEST_F(AppRun, ASizeOnlyASmallScreenForcedIsNotKept) {
    const Xvfb tiny("320x200x24");
    ASSERT_TRUE(tiny.Ok()) << "Xvfb did not start";
    const auto state = mDir / "config" / "Halvora" / "window-state.json";
    const std::pair<const char*, std::pair<int, int>> cases[] = {
        {"", {1180, 760}}, // no size kept
        {"{\n  \"editorHeight\": 900,\n  \"editorWidth\": 1300\n}\n", {1300, 900}},
    };
    for (const auto& [kept, next] : cases) {
        SCOPED_TRACE(kept);
        std::filesystem::create_directories(state.parent_path());
        std::filesystem::remove(state);
        if (*kept != '\0') std::ofstream(state) << kept;
        const auto small = mDir / "small.png";
        EXPECT_EQ(WaitExit(Start({"--screenshot", small.string()}, {{"DISPLAY", tiny.Display()}}), kStartMs), 0);
        EXPECT_EQ(std::filesystem::exists(state) ? ReadText(state) : "", kept);
        const auto png = mDir / "shot.png";
        EXPECT_EQ(WaitExit(Start({"--screenshot", png.string()}), kStartMs), 0);
        EXPECT_EQ(PngSize(png), next);
    }
}

TEST_F(AppRun, WindowSizeChosenByTheUserSurvivesARestart) {
    const pid_t app = Start({"--no-io"});
    ASSERT_TRUE(WaitForWindow());
    const auto state = mDir / "config" / "Halvora" / "window-state.json";
    EXPECT_FALSE(std::filesystem::exists(state)); // the default size is not written
    // The window grows by 200 x 100; its client area (the editor) grows by as much.
    ASSERT_TRUE(WaitFor([&] { return ResizeXWindowBy(mX.Display(), "Halvora", 200, 100); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(state); }, 5000)) << Log();
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
    const auto text = ReadText(state);
    EXPECT_EQ(text, "{\n  \"editorHeight\": 860,\n  \"editorWidth\": 1380\n}\n");

    const auto png = mDir / "shot.png";
    EXPECT_EQ(WaitExit(Start({"--screenshot", png.string()}), kStartMs), 0);
    EXPECT_EQ(PngSize(png), std::make_pair(1380, 860));
}

TEST_F(AppRun, SecondStartBringsTheFirstForwardAndExitsZero) {
    const pid_t first = Start({"--no-io"});
    ASSERT_TRUE(WaitForWindow());
    ASSERT_TRUE(WaitFor([this] { return std::filesystem::exists(Socket()); }, 5000));
    const pid_t second = Start({"--no-io"}, {}, "second.out");
    EXPECT_EQ(WaitExit(second, kStopMs), 0);
    EXPECT_NE(ReadText(mDir / "second.out").find("runs already"), std::string::npos);
    EXPECT_TRUE(
        WaitFor([this] { return Log().find("brought the window forward") != std::string::npos; }, 5000));
    EXPECT_TRUE(Running(first));
    EXPECT_EQ(Stop(first, SIGTERM, kStopMs), 0);
}

// A second start asked for a picture has the running copy write it, and exits 0 only once it
// is written: a script that asks for pictures never takes a run without one as done.
TEST_F(AppRun, ScreenshotBesideARunningCopyIsWrittenByIt) {
    // The running copy's Screenshot commands give up 1 ms after they arrive while its editor is
    // not drawn yet, so the first request below fails when it comes that early.
    const EnvOverrides env{{"HLV_SCREENSHOT_LIMIT_MS", "1"}};
    const pid_t first = Start({"--no-io"}, env);
    ASSERT_TRUE(WaitForWindow()) << Log();
    const auto second = [&](const std::filesystem::path& target, int* code) {
        return RunCapture({HLV_APP_PATH, "--screenshot", target.string()}, Env(env), kStartMs, code);
    };
    // Asked at once: written (exit 0), or not (exit 1) with the reason; never 0 without it.
    int code = -1;
    std::string out = second(mDir / "early.png", &code);
    if (code == 0) {
        EXPECT_NE(out.find("runs already; it wrote the screenshot " + (mDir / "early.png").string()),
                  std::string::npos)
            << out;
        EXPECT_GT(PngColours(mDir / "early.png"), 2000u);
    } else {
        EXPECT_EQ(code, 1);
        EXPECT_NE(out.find("screenshot " + (mDir / "early.png").string() +
                           " not written: the editor did not finish its first render in time"),
                  std::string::npos)
            << out << Log();
        EXPECT_FALSE(std::filesystem::exists(mDir / "early.png"));
    }

    // Once the editor is drawn: the picture of the running editor, at the path as the second
    // start named it (relative to its own folder).
    ASSERT_TRUE(WaitFor([this] { return Log().find("LoadingCover: the page is drawn") != std::string::npos; },
                        kStartMs))
        << Log();
    std::filesystem::create_directories(mDir / "pictures");
    code = -1;
    out = RunCapture({"sh", "-c", "cd \"$0\" && exec \"$1\" --screenshot shot.png",
                      (mDir / "pictures").string(), HLV_APP_PATH},
                     Env(env), kStartMs, &code);
    EXPECT_EQ(code, 0) << out << Log();
    EXPECT_EQ(PngSize(mDir / "pictures" / "shot.png"), std::make_pair(1180, 760));
    EXPECT_GT(PngColours(mDir / "pictures" / "shot.png"), 2000u);
    EXPECT_NE(Log().find("WindowCommand: Screenshot wrote " + (mDir / "pictures" / "shot.png").string()),
              std::string::npos)
        << Log();
    EXPECT_FALSE(XWindowExists(mX.Display(), "Screenshot Saved")) << "the second start says it, not a box";

    // A target that cannot be written is refused by the second start itself, at once.
    code = -1;
    out = second(mDir / "missing" / "shot.png", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("not written: cannot create the file: No such file or directory"), std::string::npos)
        << out;
    EXPECT_TRUE(Running(first));
    EXPECT_EQ(Stop(first, SIGTERM, kStopMs), 0);
}

// Local programs that connect to the running copy's socket and send nothing, reconnecting as
// they are dropped, cost its window nothing: a picture asked for meanwhile is taken and written.
// (The copy used to wait for each silent connection's bytes on its UI thread; two such clients
// kept its window from drawing for as long as they went on, and the picture never came.)
TEST_F(AppRun, SilentClientsOnTheSocketCostTheWindowNothing) {
    const pid_t first = Start({"--no-io"});
    ASSERT_TRUE(WaitForWindow()) << Log();
    ASSERT_TRUE(WaitFor([this] { return Log().find("LoadingCover: the page is drawn") != std::string::npos; },
                        kStartMs))
        << Log();
    std::atomic<bool> done{false};
    std::atomic<int> connections{0};
    const auto silent = [&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
        while (!done) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                ++connections;
                // Until the copy drops it (or the test ends): readable then.
                for (pollfd p{fd, POLLIN, 0}; !done && ::poll(&p, 1, 50) == 0;) {
                }
            }
            ::close(fd);
        }
    };
    std::thread a(silent), b(silent);
    const bool bothConnected = WaitFor([&] { return connections >= 2; }, 10000);
    int code = -1;
    const std::string out =
        bothConnected ? RunCapture({HLV_APP_PATH, "--screenshot", (mDir / "probe.png").string()}, Env(), kStartMs, &code)
                      : "";
    done = true;
    a.join();
    b.join();
    ASSERT_TRUE(bothConnected);
    EXPECT_EQ(code, 0) << out << Log();
    EXPECT_EQ(PngSize(mDir / "probe.png"), std::make_pair(1180, 760));
    EXPECT_TRUE(Running(first));
    EXPECT_EQ(Stop(first, SIGTERM, kStopMs), 0);
}

// A second start names the picture's file as its own process sees it: its /dev/stdout and
// /proc/self/fd/1 are its own output, here a file, which the running copy then writes by name;
// a file it reaches only through a descriptor (removed while open) is refused with the reason.
// (The running copy used to open those paths in its own process: the picture went over its own
// output, and the second start exited 0 leaving its file empty.)
TEST_F(AppRun, ScreenshotBesideARunningCopyGoesWhereTheSecondStartsPathLeads) {
    const pid_t first = Start({"--no-io"}); // its own output goes to app.out
    ASSERT_TRUE(WaitForWindow()) << Log();
    ASSERT_TRUE(WaitFor([this] { return Log().find("LoadingCover: the page is drawn") != std::string::npos; },
                        kStartMs))
        << Log();
    struct Row {
        const char* command; // run in the test's folder; $0 is the program
        int code;
        const char* picture;
        std::string said;
    };
    const Row rows[] = {
        {"exec \"$0\" --screenshot /dev/stdout > out.png", 0, "out.png",
         "runs already; it wrote the screenshot /dev/stdout."},
        {"exec \"$0\" --screenshot /proc/self/fd/1 > fd1.png", 0, "fd1.png",
         "runs already; it wrote the screenshot /proc/self/fd/1."},
        {"exec 3> gone.png && rm gone.png && exec \"$0\" --screenshot /proc/self/fd/3", 1, nullptr,
         "runs already; screenshot /proc/self/fd/3 not written: it names no file another process can open "
         "(a pipe, a socket, or a file removed while open)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        int code = -1;
        const std::string out = RunCapture({"sh", "-c", std::string("cd \"$1\" && ") + row.command, HLV_APP_PATH,
                                            mDir.Path().string()},
                                           Env(), kStartMs, &code);
        EXPECT_EQ(code, row.code) << out;
        EXPECT_NE(out.find(row.said), std::string::npos) << out;
        if (row.picture != nullptr) {
            EXPECT_EQ(PngSize(mDir / row.picture), std::make_pair(1180, 760));
        }
        EXPECT_EQ(ReadText(mDir / "app.out").find("PNG"), std::string::npos) << "not over the running copy's output";
    }
    EXPECT_TRUE(Running(first));
    EXPECT_EQ(Stop(first, SIGTERM, kStopMs), 0);
}

TEST_F(AppRun, TwoStartsAtOnceLeaveExactlyOneRunning) {
    const pid_t a = Start({"--no-io"}, {}, "a.out");
    const pid_t b = Start({"--no-io"}, {}, "b.out");
    ASSERT_TRUE(WaitForWindow());
    // The one that lost the lock exits on its own.
    ASSERT_TRUE(WaitFor([&] { return !Running(a) || !Running(b); }, kStopMs));
    ::usleep(500 * 1000);
    const bool aRuns = Running(a), bRuns = Running(b);
    EXPECT_NE(aRuns, bRuns);
    EXPECT_EQ(Stop(aRuns ? a : b, SIGTERM, kStopMs), 0);
    // The loser's exit code: 0 (WaitExit on an already reaped child gives -1).
}

TEST_F(AppRun, FatalSignalLeavesOneCrashReportAndOneFatalLogLine) {
    const pid_t app = Start({"--no-io"});
    ASSERT_TRUE(WaitForWindow());
    EXPECT_EQ(Stop(app, SIGSEGV, kStopMs), 128 + SIGSEGV);
    const auto report = ReadText(mDir / "tmp" / "halvora-crash.dmp");
    EXPECT_NE(report.find("message: unhandled SIGSEGV"), std::string::npos) << report;
    const auto log = Log();
    const auto first = log.find("FATAL: unhandled SIGSEGV");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("FATAL:", first + 1), std::string::npos);
}

TEST_F(AppRun, CtrlCommaOpensPreferencesAndQuittingClosesThem) {
    const pid_t app = Start({"--no-io"});
    ASSERT_TRUE(WaitForWindow());
    // The window takes keyboard focus once it is mapped; the key goes to the focused window.
    ASSERT_TRUE(WaitFor(
        [this] {
            PressCtrlKey(mX.Display(), "comma");
            return WaitFor([this] { return XWindowExists(mX.Display(), "Preferences"); }, 1000);
        },
        15000));
    // A terminate signal while the modal dialog is up still ends the program normally.
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

TEST_F(AppRun, WithoutDisplayItSaysSoAndExitsNonZero) {
    int code = 0;
    const auto out =
        RunCapture({HLV_APP_PATH, "--no-io"}, Env({{"DISPLAY", ""}, {"GDK_BACKEND", ""}}), kStartMs, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("cannot open a display"), std::string::npos) << out;
}

TEST_F(AppRun, WithoutAnyAudioDeviceTheEditorStillRuns) {
    // No JACK server, no sound card, no PulseAudio server here: the window opens all the same.
    const pid_t app = Start({}, {{"PULSE_SERVER", "unix:/nonexistent"}});
    ASSERT_TRUE(WaitForWindow()) << Log();
    EXPECT_NE(Log().find("ApplyAudioSettings: no audio device"), std::string::npos) << Log();
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

class AppOnJack : public AppRun {
  protected:
    // A default MIDI map that puts controller 20 on the master volume, taken at once (jump mode).
    void MapController20ToMasterVolume() {
        const auto settings = mDir / "config" / "Halvora";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "default-midi-map.hvm")
            << R"({"format":"com.halvora.midi-map","assignments":[{"paramIdx":0,"cc":20}]})";
        std::ofstream(settings / "preferences.json") << R"({"knobMode":"jump"})";
    }

    JackServer mJack{"hlv-app-" + std::to_string(::getpid())};
};

TEST_F(AppOnJack, OpensItsAudioAndMidiPortsOnTheJackServer) {
    ASSERT_TRUE(mJack.Ok());
    const pid_t app = Start({}, mJack.Env());
    ASSERT_TRUE(WaitForWindow());
    ASSERT_TRUE(
        WaitFor([this] { return mJack.Ports().find("Halvora:outport 1") != std::string::npos; }, 10000))
        << mJack.Ports() << Log();
    const auto ports = mJack.Ports();
    EXPECT_NE(ports.find("Halvora:outport 0"), std::string::npos);
    // Audio and MIDI are ports of one client: a second client of the process could stall the
    // server's graph (libjack's per-process wake-up table).
    EXPECT_NE(ports.find("Halvora:MIDI In"), std::string::npos) << ports;
    EXPECT_EQ(ports.find("Halvora MIDI"), std::string::npos) << ports;
    EXPECT_NE(Log().find("ApplyAudioSettings: started JACK"), std::string::npos);
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
    EXPECT_EQ(mJack.Ports().find("Halvora"), std::string::npos);
}

TEST_F(AppOnJack, NoIoCreatesNoJackClient) {
    ASSERT_TRUE(mJack.Ok());
    const pid_t app = Start({"--no-io"}, mJack.Env());
    ASSERT_TRUE(WaitForWindow());
    ::usleep(1000 * 1000);
    EXPECT_EQ(mJack.Ports().find("Halvora"), std::string::npos) << mJack.Ports();
    EXPECT_NE(Log().find("ProbeMidiIO: skipped (midi in=0 out=0)"), std::string::npos);
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

// A note sent into the application's MIDI input port sounds on its audio outputs.
TEST_F(AppOnJack, NoteIntoItsMidiPortSoundsOnItsOutputs) {
    ASSERT_TRUE(mJack.Ok());
    const pid_t app = Start({}, mJack.Env());
    ASSERT_TRUE(WaitForWindow());
    ASSERT_TRUE(WaitFor(
        [this] { return mJack.Ports().find("Halvora:MIDI In") != std::string::npos; }, 10000));
    // A one-second loop: middle C held for half of it. The sequencer's client gets a name of its
    // own (see tests/support/jack-server.h).
    const std::string seqName = "hlvseq" + std::to_string(::getpid());
    const pid_t seq =
        Spawn({"jack_midiseq", seqName, "48000", "0", "60", "24000"}, mJack.Env(), mDir / "seq.out");
    ASSERT_TRUE(WaitFor([&] { return mJack.Ports().find(seqName + ":out") != std::string::npos; }, 10000));
    ASSERT_TRUE(mJack.Connect(seqName + ":out", "Halvora:MIDI In"));
    EXPECT_GT(mJack.Peak(2.0, {"Halvora:outport 0", "Halvora:outport 1"}), 1e-3);
    Stop(seq, SIGTERM);
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

// A default MIDI map that puts controller 20 on the master volume: that controller, sent into
// the application's MIDI input, turns a held note down to the bottom of the volume's range and
// up to its top (jump mode).
TEST_F(AppOnJack, ADefaultMapControllerTurnsAHeldNoteDownAndUp) {
    ASSERT_TRUE(mJack.Ok());
    MapController20ToMasterVolume();
    const pid_t app = Start({}, mJack.Env());
    ASSERT_TRUE(WaitForWindow());
    ASSERT_TRUE(WaitFor(
        [this] { return mJack.Ports().find("Halvora:MIDI In") != std::string::npos; }, 10000));
    EXPECT_NE(Log().find("MidiMap: applied default map (1 assignments)"), std::string::npos) << Log();
    const std::vector<std::string> outs = {"Halvora:outport 0", "Halvora:outport 1"};
    ASSERT_TRUE(mJack.Send("Halvora:MIDI In", {0x90, 60, 100}));
    const double held = mJack.Peak(1.0, outs);
    ASSERT_GT(held, 1e-3);
    // The controller reaches the engine when the application's MIDI thread and the next block
    // get to it, later on a loaded machine: wait until the level has moved, then measure it.
    const auto movedBy = [&](double db) {
        const double peak = mJack.Peak(0.25, outs);
        const double moved = 20.0 * std::log10(std::max(peak, 1e-9) / held);
        return db < 0.0 ? moved < db : moved > db;
    };
    ASSERT_TRUE(mJack.Send("Halvora:MIDI In", {0xB0, 20, 0}));
    EXPECT_TRUE(WaitFor([&] { return movedBy(-12.0); }, 20000));
    const double down = mJack.Peak(1.0, outs);
    ASSERT_TRUE(mJack.Send("Halvora:MIDI In", {0xB0, 20, 127}));
    EXPECT_TRUE(WaitFor([&] { return movedBy(6.0); }, 20000));
    const double up = mJack.Peak(1.0, outs);
    // The master volume spans -30..0 dB from its -12 dB default: 18 dB down, then 12 dB up.
    const double downDb = 20.0 * std::log10(std::max(down, 1e-9) / held);
    const double upDb = 20.0 * std::log10(std::max(up, 1e-9) / held);
    EXPECT_NEAR(downDb, -18.0, 2.0) << "held " << held << ", down " << down;
    EXPECT_NEAR(upDb, 12.0, 2.0) << "held " << held << ", up " << up;
    mJack.Send("Halvora:MIDI In", {0x80, 60, 0});
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

// The JACK server stops and starts again while the application runs: the log says it has gone,
// and within a few seconds of its return the application is back on it by itself, with its
// ports and the sound it had (the volume a controller turned down stays down).
TEST_F(AppOnJack, RejoinsAServerThatStopsAndStartsAgainByItself) {
    ASSERT_TRUE(mJack.Ok());
    MapController20ToMasterVolume();
    EnvOverrides env = mJack.Env();
    env["PULSE_SERVER"] = "unix:/nonexistent"; // no other sound server takes JACK's place
    const pid_t app = Start({}, env);
    ASSERT_TRUE(WaitForWindow());
    const auto portsUp = [this] {
        const std::string ports = mJack.Ports();
        return ports.find("Halvora:MIDI In\n") != std::string::npos &&
               ports.find("Halvora:outport 1\n") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(portsUp, 10000)) << mJack.Ports() << Log();
    // A note held for a second into "MIDI In": the loudest sample on the outputs meanwhile.
    const std::vector<std::string> outs = {"Halvora:outport 0", "Halvora:outport 1"};
    const auto note = [&] {
        if (!mJack.Send("Halvora:MIDI In", {0x90, 60, 100})) return -1.0;
        const double peak = mJack.Peak(1.0, outs);
        mJack.Send("Halvora:MIDI In", {0x80, 60, 0});
        return peak;
    };
    const double loud = note();
    ASSERT_GT(loud, 1e-3) << Log();
    // The master volume to the bottom of its range (-30 dB, 18 dB below its default).
    ASSERT_TRUE(mJack.Send("Halvora:MIDI In", {0xB0, 20, 0}));
    const double quiet = note();
    ASSERT_NEAR(20.0 * std::log10(std::max(quiet, 1e-9) / loud), -18.0, 2.0)
        << "loud " << loud << ", quiet " << quiet;

    mJack.Kill();
    EXPECT_TRUE(
        WaitFor([this] { return Log().find("the JACK server has gone away") != std::string::npos; }, 10000))
        << Log();
    ASSERT_TRUE(mJack.Start()) << mJack.Log();
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor(portsUp, 30000)) << mJack.Ports() << Log();
    const auto rejoinMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - back)
                              .count();
    RecordProperty("rejoin_ms", static_cast<int>(rejoinMs));
    std::printf("back on the server %lld ms after it answered again\n", static_cast<long long>(rejoinMs));
    EXPECT_NE(Log().find("the JACK server runs again"), std::string::npos) << Log();
    const double after = note();
    EXPECT_NEAR(20.0 * std::log10(std::max(after, 1e-9) / quiet), 0.0, 2.0)
        << "quiet " << quiet << ", after " << after;
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

TEST_F(AppOnJack, EffectVariantOpensStereoInputsAndOutputs) {
    ASSERT_TRUE(mJack.Ok());
    const pid_t app = Spawn({HLV_APP_FX_PATH}, Env(mJack.Env()), mDir / "fx.out");
    ASSERT_TRUE(
        WaitFor([this] { return mJack.Ports().find("Halvora FX:inport 1") != std::string::npos; }, kStartMs))
        << mJack.Ports() << ReadText(mDir / "fx.out") << "\njackd: " << mJack.Log() << "\napp log: " << Log();
    const auto ports = mJack.Ports();
    EXPECT_NE(ports.find("Halvora FX:inport 0"), std::string::npos);
    EXPECT_NE(ports.find("Halvora FX:outport 0"), std::string::npos);
    EXPECT_NE(ports.find("Halvora FX:outport 1"), std::string::npos);
    // Its settings live apart from the instrument's.
    EXPECT_TRUE(std::filesystem::exists(mDir / "data" / "Halvora-FX" / "settings.ini"));
    EXPECT_FALSE(std::filesystem::exists(mDir / "data" / "Halvora" / "settings.ini"));
    ASSERT_TRUE(WaitForWindow());
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

// The largest magnitude (full scale 1) in a 16-bit WAV file that jack_rec wrote; -1 when it
// cannot be read.
double WavPeak(const std::filesystem::path& file) {
    const std::string bytes = ReadText(file);
    const auto data = bytes.find("data");
    if (bytes.size() < 44 || data == std::string::npos || data + 8 > bytes.size()) return -1.0;
    double peak = 0.0;
    for (std::size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i]);
        const auto hi = static_cast<unsigned char>(bytes[i + 1]);
        const auto v = static_cast<std::int16_t>(lo | (hi << 8));
        peak = std::max(peak, std::abs(static_cast<int>(v)) / 32768.0);
    }
    return peak;
}

// The effect's outputs recorded for one second with jack_rec; the recording's peak.
double RecordFxOutputs(const JackServer& jack, const std::filesystem::path& file) {
    std::filesystem::remove(file);
    int code = -1;
    RunCapture({"jack_rec", "-f", file.string(), "-d", "1", "-b", "16", "Halvora FX:outport 0", "Halvora FX:outport 1"},
               jack.Env(), 20000, &code);
    return code == 0 ? WavPeak(file) : -1.0;
}

TEST_F(AppOnJack, EffectVariantPassesAToneAndNotesAddNothing) {
    ASSERT_TRUE(mJack.Ok());
    const pid_t app = Spawn({HLV_APP_FX_PATH}, Env(mJack.Env()), mDir / "fx.out");
    ASSERT_TRUE(WaitFor([this] { return mJack.Ports().find("Halvora FX:MIDI In") != std::string::npos; }, kStartMs))
        << mJack.Ports() << ReadText(mDir / "fx.out") << "\napp log: " << Log();
    // Notes into its MIDI input with nothing at its audio inputs: exact silence.
    const std::string seqName = "hlvfxseq" + std::to_string(::getpid());
    const pid_t seq = Spawn({"jack_midiseq", seqName, "24000", "0", "60", "12000"}, mJack.Env(), mDir / "seq.out");
    ASSERT_TRUE(WaitFor([&] { return mJack.Ports().find(seqName + ":out") != std::string::npos; }, 10000));
    ASSERT_TRUE(mJack.Connect(seqName + ":out", "Halvora FX:MIDI In"));
    EXPECT_EQ(RecordFxOutputs(mJack, mDir / "notes.wav"), 0.0);

    // A tone from jackd2's example client into its inputs comes out (the notes still playing).
    const std::string toneName = "hlvtone" + std::to_string(::getpid());
    const pid_t tone = Spawn({"jack_simple_client", toneName}, mJack.Env(), mDir / "tone.out");
    ASSERT_TRUE(WaitFor([&] { return mJack.Ports().find(toneName + ":output2") != std::string::npos; }, 10000));
    ASSERT_TRUE(mJack.Connect(toneName + ":output1", "Halvora FX:inport 0"));
    ASSERT_TRUE(mJack.Connect(toneName + ":output2", "Halvora FX:inport 1"));
    EXPECT_GT(RecordFxOutputs(mJack, mDir / "tone.wav"), 0.01) << Log();
    Stop(tone, SIGTERM);
    Stop(seq, SIGTERM);
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

// A private session bus, started and ended by the test.
class WindowCommandBus {
  public:
    explicit WindowCommandBus(const std::filesystem::path& socket)
        : mAddress("unix:path=" + socket.string()),
          mPid(Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + mAddress}, {},
                     socket.parent_path() / "dbus.out")) {
        mOk = mPid > 0 && WaitFor([&] { return std::filesystem::exists(socket); }, 10000);
    }
    ~WindowCommandBus() {
        if (mPid > 0) Stop(mPid, SIGTERM);
    }
    bool Ok() const { return mOk; }
    const std::string& Address() const { return mAddress; }

  private:
    std::string mAddress;
    pid_t mPid;
    bool mOk = false;
};

// Activates the application's actions named in `names` over one connection to the bus, every
// call sent before any answer is awaited, as many programs sending at once would. Empty when
// every call was answered without an error, else the first error.
std::string ActivateAtOnce(const std::string& address, const std::vector<std::string>& names) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        const std::string why = error != nullptr ? error->message : "no connection";
        if (error != nullptr) g_error_free(error);
        return why;
    }
    struct Calls {
        std::size_t pending;
        std::string firstError;
    } calls{names.size(), {}};
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    for (const auto& name : names) {
        g_dbus_connection_call(
            connection, "com.brellin.Halvora", "/com/brellin/Halvora", "org.gtk.Actions", "Activate",
            g_variant_new_parsed("(%s, @av [], @a{sv} {})", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
            kStopMs, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* state = static_cast<Calls*>(data);
                GError* callError = nullptr;
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &callError);
                if (reply != nullptr) g_variant_unref(reply);
                if (callError != nullptr && state->firstError.empty()) state->firstError = callError->message;
                if (callError != nullptr) g_error_free(callError);
                --state->pending;
            },
            &calls);
    }
    while (calls.pending > 0)
        g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(connection);
    return calls.firstError;
}

// About, Help and Screenshot are no menu's items: other programs send them as actions of the
// application on the session bus.
TEST_F(AppRun, WindowCommandsAreActionsOnTheSessionBus) {
    WindowCommandBus bus(mDir / "bus");
    ASSERT_TRUE(bus.Ok());
    const EnvOverrides busEnv{{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}};
    const pid_t app = Start({"--no-io"}, busEnv);
    ASSERT_TRUE(WaitFor([this] { return Log().find("window commands offered") != std::string::npos; }, kStartMs))
        << Log();
    const auto gdbus = [&](const std::vector<std::string>& tail, int* code) {
        std::vector<std::string> argv{"gdbus",         "call",          "--session", "--dest", "com.brellin.Halvora",
                                      "--object-path", "/com/brellin/Halvora"};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return RunCapture(argv, busEnv, kStopMs, code);
    };
    int code = -1;
    const std::string list = gdbus({"--method", "org.gtk.Actions.List"}, &code);
    ASSERT_EQ(code, 0) << list;
    for (const char* name : {"'about'", "'help'", "'screenshot'"}) EXPECT_NE(list.find(name), std::string::npos) << list;

    // Sent while the editor may still be loading: the picture waits for the drawn editor. It goes
    // to the temporary folder under the caption and the local time; the "Screenshot Saved" box
    // asks whether to open it, without holding up the caller.
    gdbus({"--method", "org.gtk.Actions.Activate", "screenshot", "[]", "{}"}, &code);
    EXPECT_EQ(code, 0);
    std::filesystem::path shot;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(mDir / "tmp")) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("Halvora_screenshot_", 0) == 0 && entry.path().extension() == ".png") shot = entry.path();
            }
            return !shot.empty();
        },
        kStartMs))
        << Log();
    EXPECT_EQ(shot.filename().string().size(), std::string("Halvora_screenshot_20250307_090503.png").size());
    EXPECT_EQ(PngSize(shot), std::make_pair(1180, 760));
    // The drawn editor, not its loading picture (about 400 colours) nor an empty view.
    EXPECT_GT(PngColours(shot), 2000u) << Log();
    EXPECT_NE(Log().find("LoadingCover: the page is drawn"), std::string::npos) << Log();
    EXPECT_TRUE(WaitFor([this] { return XWindowExists(mX.Display(), "Screenshot Saved"); }, 10000));

    // About twice: one box, brought forward the second time.
    ASSERT_TRUE(WaitFor([this] { return XWindowExists(mX.Display(), "Halvora"); }, kStartMs));
    for (int i = 0; i < 2; ++i) {
        gdbus({"--method", "org.gtk.Actions.Activate", "about", "[]", "{}"}, &code);
        EXPECT_EQ(code, 0);
    }
    EXPECT_NE(Log().find("WindowCommand: About (brought forward)"), std::string::npos) << Log();

    // A hundred Help and thirty Screenshot commands sent at once: one Help box, brought forward
    // by the others, one "Screenshot Saved" box naming the latest picture, and thirty more
    // files (the pictures share frames, none replaces another).
    constexpr int kHelps = 100;
    constexpr int kShots = 30;
    std::vector<std::string> commands(kHelps, "help");
    commands.insert(commands.end(), kShots, "screenshot");
    EXPECT_EQ(ActivateAtOnce(bus.Address(), commands), "");
    const auto reported = [this] {
        std::size_t count = 0;
        const std::string log = Log();
        for (auto at = log.find("WindowCommand: Screenshot wrote"); at != std::string::npos;
             at = log.find("WindowCommand: Screenshot wrote", at + 1))
            ++count;
        return count;
    };
    // The pictures come with the editor's next frame, after the commands have been answered.
    EXPECT_TRUE(WaitFor([&] { return reported() >= static_cast<std::size_t>(kShots + 1); }, kStartMs)) << Log();
    EXPECT_EQ(reported(), static_cast<std::size_t>(kShots + 1));
    std::set<std::string> shots;
    for (const auto& entry : std::filesystem::directory_iterator(mDir / "tmp")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Halvora_screenshot_", 0) != 0 || entry.path().extension() != ".png") continue;
        shots.insert(name);
        EXPECT_EQ(PngSize(entry.path()), std::make_pair(1180, 760)) << name;
    }
    EXPECT_EQ(shots.size(), static_cast<std::size_t>(kShots + 1)) << Log();
    // The first of a second keeps the plain timestamped name.
    EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [](const std::string& name) {
        return name.size() == std::string("Halvora_screenshot_20250307_090503.png").size();
    }));
    EXPECT_NE(Log().find("WindowCommand: Help (brought forward)"), std::string::npos) << Log();
    EXPECT_TRUE(WaitFor([this] { return XWindowCount(mX.Display(), "Halvora") >= 3; }, 10000));
    EXPECT_EQ(XWindowCount(mX.Display(), "Halvora"), 3) << "the main window, one About box and one Help box";
    EXPECT_EQ(XWindowCount(mX.Display(), "Screenshot Saved"), 1);

    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

// A Screenshot command whose editor does not finish its first render within the limit (1 ms
// here) writes no picture of the loading cover: its box says it failed.
TEST_F(AppRun, ScreenshotCommandBeforeTheEditorIsDrawnSaysItFailed) {
    WindowCommandBus bus(mDir / "bus");
    ASSERT_TRUE(bus.Ok());
    const EnvOverrides env{{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}, {"HLV_SCREENSHOT_LIMIT_MS", "1"}};
    const pid_t app = Start({"--no-io"}, env);
    ASSERT_TRUE(WaitFor([this] { return Log().find("window commands offered") != std::string::npos; }, kStartMs))
        << Log();
    int code = -1;
    RunCapture({"gdbus", "call", "--session", "--dest", "com.brellin.Halvora", "--object-path", "/com/brellin/Halvora",
                "--method", "org.gtk.Actions.Activate", "screenshot", "[]", "{}"},
               env, kStopMs, &code);
    EXPECT_EQ(code, 0);
    const std::string log = Log();
    if (log.find("LoadingCover: the page is drawn") == std::string::npos) {
        // Sent before the editor was drawn (the usual case this early): 1 ms later it gives up.
        EXPECT_TRUE(WaitFor([this] { return XWindowExists(mX.Display(), "Error"); }, 10000)) << Log();
        EXPECT_NE(Log().find("WindowCommand: Screenshot FAILED: the editor did not finish its first render in time"),
                  std::string::npos)
            << Log();
        for (const auto& entry : std::filesystem::directory_iterator(mDir / "tmp"))
            EXPECT_NE(entry.path().extension(), ".png") << entry.path();
    } else {
        // The editor came first (a fast machine): the picture is the drawn editor.
        EXPECT_TRUE(WaitFor([this] { return XWindowExists(mX.Display(), "Screenshot Saved"); }, 10000)) << Log();
        for (const auto& entry : std::filesystem::directory_iterator(mDir / "tmp")) {
            if (entry.path().extension() == ".png") {
                EXPECT_GT(PngColours(entry.path()), 2000u) << entry.path();
            }
        }
    }
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

TEST_F(AppRun, EffectVariantWindowCarriesItsNameAndItsLoadingCoverGivesWayToThePage) {
    const pid_t app = Spawn({HLV_APP_FX_PATH, "--no-io"}, Env(), mDir / "fx.out");
    ASSERT_TRUE(WaitForWindow()) << ReadText(mDir / "fx.out");
    EXPECT_TRUE(WaitFor([this] { return XWindowExists(mX.Display(), "Halvora FX"); }, 5000));
    EXPECT_FALSE(XWindowExists(mX.Display(), "Halvora"));
    // The cover stays until the page has drawn the editor, and is gone then (on a loaded
    // machine the time limit may have taken it first).
    EXPECT_TRUE(WaitFor([this] { return Log().find("LoadingCover: the page is drawn") != std::string::npos; },
                        kStartMs))
        << Log();
    EXPECT_NE(Log().find("; cover removed"), std::string::npos) << Log();
    EXPECT_EQ(Stop(app, SIGTERM, kStopMs), 0);
}

TEST_F(AppRun, EffectVariantScreenshotHasItsFixedEditorSize) {
    const auto png = mDir / "fx.png";
    const pid_t app = Spawn({HLV_APP_FX_PATH, "--screenshot", png.string()}, Env(), mDir / "fx.out");
    EXPECT_EQ(WaitExit(app, kStartMs), 0) << ReadText(mDir / "fx.out");
    EXPECT_EQ(PngSize(png), std::make_pair(900, 200));
}

#ifdef HLV_MANUAL_SOURCE_DIR // builds without the page leave the manual out too
// The manual that the editor's Help menu opens: printed by the build into the data folder that
// each application and each VST3 bundle looks in first, in both languages, with every chapter
// of its source in the PDF's outline.
std::string Utf16BeHex(const std::string& utf8) {
    std::string hex = "FEFF";
    const auto unit = [&hex](std::uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4) hex += "0123456789ABCDEF"[(u >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : c & (0x3Fu >> (n - 1));
        for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += static_cast<std::size_t>(n);
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return hex;
}

// The chapter titles of a manual source: the text of each <h1 id="...">.
std::vector<std::string> ChapterTitles(const std::filesystem::path& html) {
    const std::string text = ReadText(html);
    std::vector<std::string> titles;
    for (auto at = text.find("<h1 id="); at != std::string::npos; at = text.find("<h1 id=", at + 1)) {
        const auto open = text.find('>', at) + 1;
        titles.push_back(text.substr(open, text.find("</h1>", open) - open));
    }
    return titles;
}

TEST(InstalledManual, EveryProgramFindsBothLanguagesInItsDataFolder) {
    const std::vector<std::string> modules{HLV_APP_PATH, HLV_APP_FX_PATH, HLV_VST3_MODULES};
    for (const std::string lang : {"en", "ja"}) {
        const auto titles = ChapterTitles(std::filesystem::path(HLV_MANUAL_SOURCE_DIR) / (lang + ".html"));
        ASSERT_GE(titles.size(), 15u) << lang;
        const std::string file = ManualPdfFileName(lang);
        for (const auto& module : modules) {
            // A documents folder that holds nothing: only the installed copy can be found.
            const auto found = FindManualPdf(ManualPdfCandidates(file, module, "/nonexistent"));
            ASSERT_EQ(found, platform::InstalledDataFolder(module) / file) << module;
            const std::string pdf = ReadText(found);
            EXPECT_EQ(pdf.substr(0, 5), "%PDF-") << found;
            for (const auto& title : titles) {
                // The outline keeps plain ASCII titles as text and all others in UTF-16.
                const bool ascii = std::all_of(title.begin(), title.end(), [](char c) { return c > 0; });
                const std::string entry = ascii ? "/Title (" + title + ")" : "/Title <" + Utf16BeHex(title) + ">";
                EXPECT_NE(pdf.find(entry), std::string::npos) << found << " has no chapter " << title;
            }
        }
    }
}
#endif

} // namespace
} // namespace hlv::test
