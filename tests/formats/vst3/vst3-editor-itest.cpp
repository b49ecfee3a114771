// The editor of the VST3 bundles in a host's X11 window under Xvfb, shown by the editor helper
// program: opened and closed again and again at scales 1 and 1.5 with the host-window sizes, the
// page's own idea of its size, nothing left behind; in a host that runs GTK 2 (as Ardour does) and
// in one with no toolkit: the editor draws, takes clicks and keys. In a host that binds keys as
// Ardour does, space from the clicked editor reaches the host's transport binding and a value
// typed into the editor reaches the page, not the host's bindings. A helper killed in the middle
// leaves the host playing and is started again in the same window, in a host that only hides its
// window (as Ardour does) and in one that embeds as JUCE does with no X error handler of its own;
// one that ends too often leaves a notice in the window until the host shows it again; a window
// hidden for a while gives its editor's memory back and shows the editor as it was when shown
// again; a file dialog the helper keeps open holds up neither the host's other threads nor any
// call of its loop, one whose helper dies ends as cancelled, and one whose helper falls silent is
// given up: the page hears that nothing was saved, the helper closes it as it goes on, and a
// choice that crossed that is told to the user. Helpers killed in a host on GLib's loop (Ardour's)
// leave no GLib critical, and a plug-in removed with its editor open leaves no zombie.
#include "tests/app/app-test-helpers.h"
#include "tests/support/scope-exit.h"
#include "tests/support/temp-dir.h"
#include "tools/vst3-host/module.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

// GTK, fontconfig and WebKit keep their caches until exit; this test checks behaviour.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace hlv::vst3host {
namespace {

namespace fs = std::filesystem;
using namespace Steinberg;

// A private X server, log folder and settings folder for the whole program.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        char dir[] = "/tmp/hlv-vst3-editor-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
        setenv("TMPDIR", dir, 1);
        // A command to a host program that has ended fails that test alone, not the program.
        std::signal(SIGPIPE, SIG_IGN);
        setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
        if (std::getenv("DISPLAY") == nullptr) {
            // A screen that holds the default editor at a scale of 1.5 (1770 x 1140).
            mXvfb = std::make_unique<test::Xvfb>("2560x1440x24");
            if (mXvfb->Ok()) setenv("DISPLAY", mXvfb->Display().c_str(), 1);
        }
    }
    void TearDown() override {
        mXvfb.reset();
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    static fs::path LogFile() { return fs::path(std::getenv("TMPDIR")) / "halvora.log"; }

private:
    fs::path mDir;
    std::unique_ptr<test::Xvfb> mXvfb;
};
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

std::string LogText() {
    std::ifstream in(Environment::LogFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

nlohmann::json LastProbe() {
    const std::string log = LogText();
    const auto at = log.rfind("Viewport: ");
    if (at == std::string::npos) return nullptr;
    const auto start = at + 10;
    return nlohmann::json::parse(log.substr(start, log.find('\n', start) - start), nullptr, false);
}

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A host's window, its run loop and frame, pumped by the test as a host's main loop would. It is a
// top-level window, or lies at (0, y) in `parent`.
class HostWindow {
public:
    explicit HostWindow(Display* display, int w, int h, Window parent = 0, int y = 0)
        : mDisplay(display), mFrame(&mLoop) {
        mWindow = XCreateSimpleWindow(display, parent != 0 ? parent : DefaultRootWindow(display), 0, y,
                                      static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0);
        XMapWindow(display, mWindow);
        XSync(display, False);
        mFrame.onResize = [this](IPlugView* view, int width, int height) {
            XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XSync(mDisplay, False);
            ViewRect rect(0, 0, width, height);
            view->onSize(&rect);
        };
    }
    ~HostWindow() {
        XDestroyWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
    }
    Window Id() const { return mWindow; }
    PlugFrame& Frame() { return mFrame; }
    // Runs the host's timers (unless `ticks` is false: only the helper's messages then) and its
    // own X events for `ms`, or until `done`.
    bool Pump(int ms, const std::function<bool()>& done = {}, bool ticks = true) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (ticks) mLoop.FireDueTimers();
            while (XPending(mDisplay) > 0) {
                XEvent event;
                XNextEvent(mDisplay, &event);
            }
            if (done && done()) return true;
            // The editor helper's messages wake the loop, as they wake a host's.
            mLoop.WaitAndDispatch(ticks ? mLoop.MsToNextTimer(8) : 8);
        }
        return done ? done() : true;
    }
    // One turn of the host's timers, as its run loop gives them.
    void Tick() { mLoop.FireTimers(); }
    RunLoop& Loop() { return mLoop; }
    int Children() const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(mDisplay, mWindow, &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        return static_cast<int>(count);
    }
    std::pair<int, int> Size() const {
        XWindowAttributes a{};
        XGetWindowAttributes(mDisplay, mWindow, &a);
        return {a.width, a.height};
    }

private:
    Display* mDisplay;
    Window mWindow = 0;
    RunLoop mLoop;
    PlugFrame mFrame;
};

// An X display and one instance of a bundle in this process, what every in-process editor
// test starts from; the instance goes before the display closes.
class Vst3Editor : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) GTEST_SKIP() << "no X server";
    }
    void TearDown() override {
        in.Destroy();
        if (display != nullptr) XCloseDisplay(display);
    }
    // Loads `bundle` and creates its instance (call under ASSERT_NO_FATAL_FAILURE).
    void Create(const std::string& bundle) {
        module.emplace(bundle);
        ASSERT_TRUE(module->Ok()) << module->Error();
        std::string error;
        ASSERT_TRUE(in.Create(*module, error)) << error;
    }
    // Attaches `view` in `host` and waits for its page (call under ASSERT_NO_FATAL_FAILURE).
    void AttachAndLoad(IPlugView* view, HostWindow& host) {
        ASSERT_EQ(view->setFrame(&host.Frame()), kResultOk);
        const std::size_t probes = Count(LogText(), "Viewport: ");
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_TRUE(host.Pump(60000, [&] { return Count(LogText(), "Viewport: ") > probes; })) << "no page";
    }

    Display* display = nullptr;
    std::optional<Module> module;
    Instance in;
};

TEST_F(Vst3Editor, OpensAndClosesAtScaleOneAndOneAndAHalfWithTheHostWindowSizes) {
    ASSERT_NO_FATAL_FAILURE(Create(HLV_VST3_INSTRUMENT));
    int threadsAfterFirstClose = 0;
    for (const double scale : {1.5, 1.0, 1.5}) {
        for (int round = 0; round < 3; ++round) {
            IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
            ASSERT_NE(view, nullptr);
            void* obj = nullptr;
            ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, &obj), kResultOk);
            auto* scaling = static_cast<IPlugViewContentScaleSupport*>(obj);
            scaling->setContentScaleFactor(static_cast<float>(scale));
            scaling->release();
            ViewRect size;
            ASSERT_EQ(view->getSize(&size), kResultOk);
            // A host that applies the view's size as physical pixels, whatever the scale.
            HostWindow host(display, size.getWidth(), size.getHeight());
            ASSERT_EQ(view->setFrame(&host.Frame()), kResultOk);
            const std::size_t probes = Count(LogText(), "Viewport: ");
            // A helper process starts GTK and WebKit for every opening: on a loaded machine that
            // takes seconds.
            ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
            ASSERT_TRUE(host.Pump(60000, [&] { return Count(LogText(), "Viewport: ") > probes; }))
                << "the page never loaded at scale " << scale;
            // At 1.5 the page's size correction comes back through the helper: waited for. At 1
            // none should come.
            const std::pair<int, int> corrected(1770, 1140);
            host.Pump(scale == 1.5 ? 20000 : 300, [&] {
                return scale == 1.5 && !host.Frame().requests.empty() && host.Size() == corrected;
            });
            if (scale == 1.5) {
                ASSERT_FALSE(host.Frame().requests.empty()) << "no correction at 1.5, round " << round;
                EXPECT_EQ(host.Frame().requests.back(), corrected);
                EXPECT_EQ(host.Size(), corrected);
            } else {
                EXPECT_EQ(host.Size(), std::make_pair(1180, 760));
            }
            const auto probe = LastProbe();
            ASSERT_TRUE(probe.is_object()) << LogText();
            EXPECT_EQ(probe.value("iw", 0), 1180) << probe.dump();
            EXPECT_EQ(probe.value("ih", 0), 760) << probe.dump();
            EXPECT_EQ(host.Children(), 1);
            ASSERT_EQ(view->removed(), kResultOk);
            view->setFrame(nullptr);
            EXPECT_EQ(view->release(), 0u);
            // The helper ends when its connection closes; its windows go with it.
            EXPECT_TRUE(host.Pump(10000, [&] { return host.Children() == 0; })) << "the editor left a window behind";
            if (threadsAfterFirstClose == 0) threadsAfterFirstClose = ThreadCount();
        }
    }
    // Nothing of the editor runs in the host: opening again adds no thread.
    EXPECT_LE(ThreadCount(), threadsAfterFirstClose + 2);
    EXPECT_EQ(OutstandingHostReferences() > 0, true); // the handler, until the instance goes
    in.Destroy();
    EXPECT_EQ(OutstandingHostReferences(), 0);
}

TEST_F(Vst3Editor, TheEffectsEditorIsFixedAtItsSize) {
    ASSERT_NO_FATAL_FAILURE(Create(HLV_VST3_EFFECT));
    IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->canResize(), kResultFalse);
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(std::make_pair(size.getWidth(), size.getHeight()), std::make_pair(900, 200));
    {
        HostWindow host(display, 900, 200);
        view->setFrame(&host.Frame());
        const std::size_t probes = Count(LogText(), "Viewport: ");
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_TRUE(host.Pump(60000, [&] { return Count(LogText(), "Viewport: ") > probes; }));
        const auto probe = LastProbe();
        EXPECT_EQ(probe.value("iw", 0), 900) << probe.dump();
        EXPECT_EQ(probe.value("ih", 0), 200) << probe.dump();
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
}

std::vector<Window> ChildrenOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

// The size of the editor helper's window inside the view's own window in `host`: the size the
// editor is drawn at. Zeros while there is none.
std::pair<int, int> DrawnSize(Display* display, Window host) {
    for (const Window own : ChildrenOf(display, host)) {
        for (const Window plug : ChildrenOf(display, own)) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, plug, &a) != 0) return {a.width, a.height};
        }
    }
    return {0, 0};
}

// The size window-state.json keeps for the next editor; zeros when it holds none.
std::pair<int, int> KeptSize() {
    std::ifstream in(fs::path(std::getenv("XDG_CONFIG_HOME")) / "Halvora" / "window-state.json");
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object()) return {0, 0};
    return {json.value("editorWidth", 0), json.value("editorHeight", 0)};
}

TEST_F(Vst3Editor, AHostWindowTheScreenCannotHoldIsNeitherDrawnNorKept) {
    ASSERT_NO_FATAL_FAILURE(Create(HLV_VST3_INSTRUMENT));
    // The editor's minimum is 910 x 650. A host window of 30000 x 30000 drawn whole would stall
    // the X server while it grows by gigabytes.
    const std::pair<int, int> screen(DisplayWidth(display, DefaultScreen(display)),
                                     DisplayHeight(display, DefaultScreen(display)));
    struct Case {
        int width, height;
        std::pair<int, int> drawn, kept;
    };
    for (const Case& c : {Case{30000, 30000, screen, screen}, Case{1, 1, {1, 1}, {910, 650}}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        HostWindow host(display, size.getWidth(), size.getHeight());
        ASSERT_NO_FATAL_FAILURE(AttachAndLoad(view, host));
        // Asked first, the view offers a size within the screen and the minimum.
        ViewRect asked(0, 0, c.width, c.height);
        ASSERT_EQ(view->checkSizeConstraint(&asked), kResultTrue);
        EXPECT_EQ(std::make_pair(asked.getWidth(), asked.getHeight()), c.kept);
        // The host sizes its window as it likes and tells the view.
        XResizeWindow(display, host.Id(), static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
        XSync(display, False);
        ViewRect given(0, 0, c.width, c.height);
        view->onSize(&given);
        const auto text = [](std::pair<int, int> s) { return std::to_string(s.first) + "x" + std::to_string(s.second); };
        const std::string handled = "the editor is drawn at " + text(c.drawn) + " and kept at " + text(c.kept);
        EXPECT_TRUE(host.Pump(30000, [&] { return Count(LogText(), handled) > 0; })) << LogText();
        // The helper's window follows: the picture is no larger than the screen.
        if (c.width > screen.first) {
            EXPECT_TRUE(host.Pump(30000, [&] { return DrawnSize(display, host.Id()) == screen; }))
                << "drawn at " << text(DrawnSize(display, host.Id()));
        }
        ASSERT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
        // The next editor starts at the size kept, in this instance and in the next one.
        EXPECT_EQ(KeptSize(), c.kept);
        IPlugView* next = in.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(next, nullptr);
        ASSERT_EQ(next->getSize(&size), kResultOk);
        EXPECT_EQ(std::make_pair(size.getWidth(), size.getHeight()), c.kept);
        next->release();
    }
    // A size saved on a larger screen (or by a version that kept any size): the next instance
    // reads it within this screen, before the host has a window to ask about.
    {
        std::ofstream(fs::path(std::getenv("XDG_CONFIG_HOME")) / "Halvora" / "window-state.json")
            << R"({"editorHeight": 30000, "editorWidth": 30000})";
    }
    in.Destroy();
    ASSERT_NO_FATAL_FAILURE(Create(HLV_VST3_INSTRUMENT));
    IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(std::make_pair(size.getWidth(), size.getHeight()), screen);
    ViewRect asked(0, 0, 30000, 30000);
    ASSERT_EQ(view->checkSizeConstraint(&asked), kResultTrue);
    EXPECT_EQ(std::make_pair(asked.getWidth(), asked.getHeight()), screen);
    view->release();
}

// Sets a property of 32-bit numbers, as a window manager would.
void SetCardinals(Display* display, Window window, const char* name, std::vector<long> values) {
    XChangeProperty(display, window, XInternAtom(display, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    XSync(display, False);
}

// The test does a window manager's work: a top-level window it manages (WM_STATE) holds the
// host's window below a bar of the host's own, with a frame around it (_NET_FRAME_EXTENTS), on a
// screen with a panel (_NET_WORKAREA). The page learns the room they leave the editor, and
// learns it again when the frame changes.
TEST_F(Vst3Editor, ThePageLearnsTheRoomTheScreenLeavesAroundTheHostsWindowAndItsFrame) {
    ASSERT_NO_FATAL_FAILURE(Create(HLV_VST3_INSTRUMENT));
    const Window root = DefaultRootWindow(display);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    constexpr int kPanel = 40, kHostBar = 34, kTitle = 24, kEdge = 4;
    SetCardinals(display, root, "_NET_CURRENT_DESKTOP", {0});
    SetCardinals(display, root, "_NET_WORKAREA", {0, kPanel, screenWidth, screenHeight - kPanel});
    IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    const auto width = static_cast<unsigned>(size.getWidth()), height = static_cast<unsigned>(size.getHeight());
    const Window top = XCreateSimpleWindow(display, root, 0, 0, width, height + kHostBar, 0, 0, 0);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    long normal[] = {1, 0};
    XChangeProperty(display, top, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(normal), 2);
    SetCardinals(display, top, "_NET_FRAME_EXTENTS", {kEdge, kEdge, kTitle, kEdge});
    XMapWindow(display, top);
    {
        HostWindow host(display, size.getWidth(), size.getHeight(), top, kHostBar);
        const auto told = [&](int room) {
            return Count(LogText(), "ScreenRoom: the screen has room for an editor " + std::to_string(room) + " high");
        };
        const int room = screenHeight - kPanel - kHostBar - kTitle - kEdge;
        const std::size_t before = told(room);
        ASSERT_NO_FATAL_FAILURE(AttachAndLoad(view, host));
        // The room goes to the page before the rest of its state.
        EXPECT_GT(told(room), before) << LogText();
        // A title bar 6 pixels taller.
        const std::size_t shorter = told(room - 6);
        SetCardinals(display, top, "_NET_FRAME_EXTENTS", {kEdge, kEdge, kTitle + 6, kEdge});
        EXPECT_TRUE(host.Pump(20000, [&] { return told(room - 6) > shorter; })) << LogText();
        view->removed();
        view->setFrame(nullptr);
    }
    view->release();
    XDestroyWindow(display, top);
    for (const char* name : {"_NET_CURRENT_DESKTOP", "_NET_WORKAREA"})
        XDeleteProperty(display, root, XInternAtom(display, name, False));
    XSync(display, False);
}

// A session saved with EXPAND on, or a track copied from one, restores a state whose bank state
// shows both tones: its editor opens as tall as they need (1000, as EXPAND makes it) on a screen
// with room for it, not squeezed into the default 760; restored into an open editor, the editor
// grows. Nobody chose that height: the size kept for the next editor stays as it was.
TEST_F(Vst3Editor, ARestoredStateWithExpandedTonesOpensItsEditorAsTallAsTheyNeed) {
    ASSERT_NO_FATAL_FAILURE(Create(HLV_VST3_INSTRUMENT));
    MemoryStream saved;
    ASSERT_EQ(in.component->getState(&saved), kResultOk);
    // The state's 362 values, then its bank state (empty in a new instance), then the rest.
    constexpr std::size_t kBankAt = 362 * 8;
    std::vector<std::uint8_t> state = saved.Bytes();
    ASSERT_GE(state.size(), kBankAt + 4);
    ASSERT_EQ(state[kBankAt] | state[kBankAt + 1] | state[kBankAt + 2] | state[kBankAt + 3], 0);
    const std::string bank = R"({"expandedTones":true})";
    std::vector<std::uint8_t> part{static_cast<std::uint8_t>(bank.size()), 0, 0, 0};
    part.insert(part.end(), bank.begin(), bank.end());
    state.erase(state.begin() + kBankAt, state.begin() + kBankAt + 4);
    state.insert(state.begin() + kBankAt, part.begin(), part.end());
    const std::pair<int, int> kept = KeptSize();

    MemoryStream collapsed(saved.Bytes());
    // A host that makes its window at the size the view offers; one that makes it at the size it
    // last had for the plug-in; and a state restored into the open editor (a preset, an undo).
    enum class Order { kWindowAtTheOffer, kWindowAtTheHostsSize, kRestoredWhileOpen };
    for (const Order order : {Order::kWindowAtTheOffer, Order::kWindowAtTheHostsSize, Order::kRestoredWhileOpen}) {
        SCOPED_TRACE(static_cast<int>(order));
        MemoryStream restored(state);
        const bool whileOpen = order == Order::kRestoredWhileOpen;
        collapsed.Rewind();
        ASSERT_EQ(in.component->setState(whileOpen ? static_cast<IBStream*>(&collapsed) : &restored), kResultOk);
        IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        const test::ScopeExit release([view] { view->release(); });
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(std::make_pair(size.getWidth(), size.getHeight()), std::make_pair(1180, whileOpen ? 760 : 1000));
        const bool offered = order != Order::kWindowAtTheHostsSize;
        HostWindow host(display, offered ? size.getWidth() : 1180, offered ? size.getHeight() : 760);
        ASSERT_NO_FATAL_FAILURE(AttachAndLoad(view, host));
        const test::ScopeExit remove([view] {
            view->removed();
            view->setFrame(nullptr);
        });
        if (whileOpen) {
            ASSERT_EQ(in.component->setState(&restored), kResultOk);
        }
        const std::pair<int, int> expanded(1180, 1000);
        EXPECT_TRUE(host.Pump(20000, [&] {
            return host.Size() == expanded && DrawnSize(display, host.Id()) == expanded;
        })) << "host window " << host.Size().first << "x" << host.Size().second << ", editor drawn at "
            << DrawnSize(display, host.Id()).first << "x" << DrawnSize(display, host.Id()).second;
        if (!whileOpen) {
            EXPECT_EQ(LastProbe().value("ih", 0), 1000) << LastProbe().dump();
        }
    }
    EXPECT_EQ(KeptSize(), kept);
}

// The instrument's module in a bundle of its own under `dir`, with `helper` in the editor
// helper's place.
fs::path BundleWithHelper(const test::TempDir& dir, const fs::path& helper) {
    const fs::path folder = dir / "Halvora.vst3/Contents/x86_64-linux";
    fs::create_directories(folder);
    fs::copy_file(fs::path(HLV_VST3_INSTRUMENT) / "Contents/x86_64-linux/Halvora.so", folder / "Halvora.so");
    fs::copy_file(helper, folder / "halvora-editor");
    return dir / "Halvora.vst3";
}

TEST_F(Vst3Editor, AHelperThatCrashesAsItStartsIsStartedAgainThreeTimesAndThenLeftAlone) {
    test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(Create(BundleWithHelper(dir, "/bin/false").string()));
    IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    {
        HostWindow host(display, 1180, 760);
        view->setFrame(&host.Frame());
        constexpr const char* kLeftAlone =
            "it stays closed until the host shows its window again or opens it again";
        for (std::size_t opening = 1; opening <= 2; ++opening) {
            ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
            EXPECT_TRUE(host.Pump(30000, [&] { return Count(LogText(), kLeftAlone) == opening; })) << LogText();
            // Each opening starts counting afresh.
            EXPECT_EQ(Count(LogText(), "started again for window"), 3 * opening);
            EXPECT_EQ(Count(LogText(), "VST3: the editor ended ("), 4 * opening);
            view->removed();
        }
        view->setFrame(nullptr);
        view->release();
    }
}

// The instrument's module with the dialog stand-in in the helper's place (see
// tools/vst3-host/stalled-editor.cpp), told by the environment how to treat the MIDI-map load
// dialog it asks for; its events are lines of a file. The editor opens in a host window whose
// loop the test runs.
class Vst3EditorDialog : public Vst3Editor {
protected:
    void TearDown() override {
        CloseEditor();
        for (const char* name : {"HLV_TEST_DIALOG_MARK", "HLV_TEST_DIALOG_OPEN_MS", "HLV_TEST_DIALOG_SECOND",
                                 "HLV_TEST_DIALOG_EXIT", "HLV_TEST_DIALOG_LATE"})
            unsetenv(name);
        Vst3Editor::TearDown();
    }
    // Creates the instance with the stand-in, told `settings` (name, value), and opens its editor;
    // the host's loop counts its calls from then on.
    void OpenWithStandIn(const std::vector<std::pair<const char*, std::string>>& settings) {
        setenv("HLV_TEST_DIALOG_MARK", marks.c_str(), 1);
        for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(Create(BundleWithHelper(dir, HLV_STALLED_EDITOR).string()));
        view = in.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        ViewRect size;
        view->getSize(&size);
        host.emplace(display, size.getWidth(), size.getHeight());
        view->setFrame(&host->Frame());
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
        host->Loop().ResetLongestCall();
    }
    void CloseEditor() {
        if (view == nullptr) return;
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
        host.reset();
    }
    std::vector<std::string> Marks() const {
        std::vector<std::string> lines;
        std::ifstream file(marks);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    bool Marked(const std::string& line) const {
        const auto lines = Marks();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    test::TempDir dir;
    fs::path marks = dir / "marks";
    IPlugView* view = nullptr;
    std::optional<HostWindow> host;
};

constexpr const char* kRefusedReply =
    R"(reply {"message":"The file dialog could not be opened: another file dialog is open","op":"load","status":"error"})";
constexpr const char* kCancelledReply = R"(reply {"op":"load","status":"cancel"})";
constexpr const char* kGivenUpReply =
    R"(reply {"message":"The file dialog stopped answering and was closed, so nothing was saved or opened: the editor did not answer within 5000 ms","op":"load","status":"error"})";
constexpr const char* kGivenUp =
    "VST3: a file dialog was given up: the editor did not answer within 5000 ms; the editor is told to close it";

TEST_F(Vst3EditorDialog, AFileDialogKeptOpenFifteenSecondsHoldsNoCallOfTheHostsLoopAndNoOtherThread) {
    // The user keeps the dialog open 15 s; meanwhile the page asks for it once more.
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn({{"HLV_TEST_DIALOG_OPEN_MS", "15000"}, {"HLV_TEST_DIALOG_SECOND", "1"}}));
    // The host saves its project from another thread again and again while the dialog is open.
    std::atomic<bool> over{false};
    std::atomic<long> saves{0}, longestSaveMs{-1};
    std::thread project([&] {
        if (!test::WaitFor([&] { return Marked("asked") || over; }, 60000)) return;
        while (!over && !Marked("answered")) {
            const auto start = std::chrono::steady_clock::now();
            MemoryStream state;
            if (in.component->getState(&state) != kResultOk) return;
            const long ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            longestSaveMs = std::max(longestSaveMs.load(), ms);
            ++saves;
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a host saves now and then
        }
    });
    const bool answered = host->Pump(90000, [&] { return Marked(kCancelledReply); });
    over = true;
    project.join();
    ASSERT_TRUE(answered) << "marks: " << nlohmann::json(Marks()).dump() << "\n" << LogText();
    // The second request was refused while the first dialog was open, and the first one's answer
    // reached the page when the user closed it.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"asked", kRefusedReply, "answered", kCancelledReply}));
    RecordProperty("longestLoopCallMs", static_cast<int>(host->Loop().LongestCallMs()));
    RecordProperty("longestGetStateMs", static_cast<int>(longestSaveMs.load()));
    EXPECT_LT(host->Loop().LongestCallMs(), 250) << "a call from the host's loop waited for the dialog";
    EXPECT_GE(saves.load(), 1);
    EXPECT_GE(longestSaveMs.load(), 0);
    EXPECT_LT(longestSaveMs.load(), 250) << "the host's other thread waited for the dialog";
}

TEST_F(Vst3EditorDialog, ADialogOfAHelperThatFallsSilentIsGivenUpTheHelperToldToCloseItAndThePageHearsIt) {
    // The stand-in asks for the dialog and never says another word about it.
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn({}));
    // State out, state in and a parameter change from another thread while the dialog waits.
    std::atomic<bool> saved{false}, beforeTheDialogEnded{false};
    std::thread project([&] {
        if (!test::WaitFor([&] { return Marked("asked"); }, 60000)) return;
        MemoryStream state;
        const bool got = in.component->getState(&state) == kResultOk;
        state.Rewind();
        const bool set = got && in.component->setState(&state) == kResultOk;
        const bool changed = in.controller->setParamNormalized(0, 0.25) == kResultOk;
        beforeTheDialogEnded = Count(LogText(), kGivenUp) == 0;
        saved = got && set && changed;
    });
    const bool ended = host->Pump(60000, [&] { return Marked(kGivenUpReply) && Marked("told to close"); });
    project.join();
    EXPECT_TRUE(ended) << "marks: " << nlohmann::json(Marks()).dump() << "\n" << LogText();
    EXPECT_EQ(Count(LogText(), kGivenUp), 1u) << LogText();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(beforeTheDialogEnded) << "the host's other thread waited for the dialog";
    EXPECT_EQ(in.controller->getParamNormalized(0), 0.25);
    // Far below the answer limit the loop was once held for; the state restored meanwhile keeps
    // the lock a while on a loaded machine, so the bound is wider than with no state restored.
    EXPECT_LT(host->Loop().LongestCallMs(), 1000) << "a call from the host's loop waited for the dialog";
}

TEST_F(Vst3EditorDialog, AFileChosenInADialogAfterItWasGivenUpIsToldToTheUserNotDroppedInSilence) {
    // The user confirms a file as the helper's loop, held past the answer limit, goes on: the
    // choice crosses the plug-in's word to close the dialog.
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn({{"HLV_TEST_DIALOG_LATE", "/maps/Late Map.hvm"}}));
    constexpr const char* kNotice =
        "notice The file dialog answered after the editor had stopped waiting for it, so \u201cLate Map.hvm\u201d "
        "was not opened. Please try again.";
    EXPECT_TRUE(host->Pump(60000, [&] { return Marked(kNotice); }))
        << "marks: " << nlohmann::json(Marks()).dump() << "\n" << LogText();
    // The page heard that nothing was opened; the notice came once the late answer arrived.
    std::vector<std::string> seen = Marks();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), kNotice);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"answered", "asked", kNotice, kGivenUpReply, "told to close"}));
    EXPECT_EQ(Count(LogText(), "VST3: a file dialog answered after it was given up: \u201cLate Map.hvm\u201d was "
                               "not opened"),
              1u)
        << LogText();
}

TEST_F(Vst3EditorDialog, ADialogOfAHelperThatDiesEndsCancelledAtOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn({{"HLV_TEST_DIALOG_EXIT", "1"}}));
    constexpr const char* kEnded = "VST3: a file dialog ended as cancelled: the editor closed";
    EXPECT_TRUE(host->Pump(30000, [&] { return Count(LogText(), kEnded) >= 1; })) << LogText();
    EXPECT_LT(host->Loop().LongestCallMs(), 250);
}

// ---- The bundles in a host program of their own ----------------------------------------------

// tools/vst3-host's vst3-editor-host as a child process: one command a line in, one JSON line
// out. With GTK 2 it loads and starts GTK 2 before the bundle, as Ardour does.
class HostProgram {
public:
    HostProgram(bool gtk2, const char* bundle)
        : HostProgram(gtk2 ? std::vector<std::string>{"--gtk2"} : std::vector<std::string>{}, bundle) {}
    // With the host's options (see tools/vst3-host/editor-host.cpp) and `env` changed.
    HostProgram(const std::vector<std::string>& options, const char* bundle,
                const test::EnvOverrides& env = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> argv{HLV_VST3_EDITOR_HOST};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.emplace_back(bundle);
        mPid = test::SpawnWithFds(argv, env, -1, in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        mIn = in[1];
        mOut = out[0];
        mReady = ReadLine(60000);
    }
    ~HostProgram() {
        if (mPid > 0 && test::Running(mPid)) {
            Call("quit");
            if (test::WaitExit(mPid, 20000) < 0) ADD_FAILURE() << "the host did not quit";
        }
        if (mIn >= 0) ::close(mIn);
        if (mOut >= 0) ::close(mOut);
    }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    const nlohmann::json& Ready() const { return mReady; }
    pid_t Pid() const { return mPid; }
    // Quits and returns the host's exit code (-1 when it did not end).
    int Quit() {
        Call("quit");
        const int code = test::WaitExit(mPid, 20000);
        mPid = -1;
        return code;
    }
    // The answer to one command; null when the host does not answer.
    nlohmann::json Call(const std::string& command, int timeoutMs = 30000) {
        const std::string line = command + "\n";
        if (mIn < 0 || ::write(mIn, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return nullptr;
        return ReadLine(timeoutMs);
    }
    std::size_t Colours() { return Call("shot").value("colours", 0u); }
    // The editor is open and drawn: its page has loaded (a new viewport probe in the log) and a
    // picture of the window shows its panels.
    bool WaitForEditor(std::size_t probesBefore, std::size_t& colours) {
        return test::WaitFor(
            [&] {
                if (Count(LogText(), "Viewport: ") <= probesBefore) return false;
                colours = Colours();
                return colours >= 2000;
            },
            60000);
    }
    // Opens the editor at a scale and waits for it: the picture's colours, 0 when it never came.
    std::size_t OpenEditor(double scale = 1.0) {
        const std::size_t probes = Count(LogText(), "Viewport: ");
        const auto opened = Call("open " + std::to_string(scale));
        mOpenProblem = "open: " + opened.dump();
        if (!opened.value("ok", false)) return 0;
        std::size_t colours = 0;
        if (WaitForEditor(probes, colours)) return colours;
        const std::string log = LogText();
        mOpenProblem = "page loaded: " + std::to_string(Count(log, "Viewport: ") > probes) + ", colours " +
                       std::to_string(colours) + ", helpers " + Call("helpers").dump() + "\n" +
                       log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        return 0;
    }
    // Why the last OpenEditor saw no editor.
    const std::string& OpenProblem() const { return mOpenProblem; }
    // The one editor helper this host runs, or -1.
    pid_t HelperPid() {
        const auto helpers = Call("helpers").value("helpers", nlohmann::json::array());
        return helpers.size() == 1 ? helpers[0].value("pid", -1) : -1;
    }
    bool WaitForNoEditorWindow() {
        return test::WaitFor([&] { return Call("children").value("children", -1) == 0; }, 20000);
    }
    // The editor helpers this host started and has not collected (zombies included).
    std::size_t Helpers() { return Call("helpers").value("helpers", nlohmann::json::array()).size(); }

private:
    nlohmann::json ReadLine(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (const auto nl = mBuffer.find('\n'); nl != std::string::npos) {
                const std::string line = mBuffer.substr(0, nl);
                mBuffer.erase(0, nl + 1);
                return nlohmann::json::parse(line, nullptr, false);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{mOut, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return nullptr;
            char buf[4096];
            const ssize_t n = ::read(mOut, buf, sizeof buf);
            if (n <= 0) return nullptr;
            mBuffer.append(buf, static_cast<std::size_t>(n));
        }
    }

    pid_t mPid = -1;
    int mIn = -1, mOut = -1;
    std::string mBuffer;
    nlohmann::json mReady;
    std::string mOpenProblem;
};

struct HostCase {
    const char* name;
    bool gtk2;
    const char* bundle;
    // The effect's strip is drawn at a host scale of 1.5: at 1 its 900 x 200 pixels are mostly
    // flat panel and stay under 2,000 colours.
    double scale;
    int clickX, clickY; // a page control at this scale: Key Mode "Dual", FX master bypass
    int param;          // the parameter the click changes
};

class Vst3EditorInAHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(Vst3EditorInAHost, DrawsTakesClicksAndClosesAndReopensWithoutGrowing) {
    const HostCase& c = GetParam();
    HostProgram host(c.gtk2, c.bundle);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    const long rssBefore = host.Call("rss").value("kb", 0L);
    ASSERT_GT(rssBefore, 0);
    for (int round = 0; round < 4; ++round) {
        ASSERT_GE(host.OpenEditor(c.scale), 2000u) << "round " << round << ": the editor was not drawn; " << host.OpenProblem();
        EXPECT_EQ(host.Helpers(), 1u);
        if (round == 0) {
            host.Call("edits");
            host.Call("click " + std::to_string(c.clickX) + " " + std::to_string(c.clickY));
            nlohmann::json seen;
            const bool edited = test::WaitFor(
                [&] {
                    const auto edits = host.Call("edits");
                    for (const auto& e : edits.value("edits", nlohmann::json::array())) {
                        seen.push_back(e);
                        if (e[0] == "p" && e[1] == c.param) return true;
                    }
                    return false;
                },
                20000);
            EXPECT_TRUE(edited) << "the host saw no change of parameter " << c.param << ": " << seen.dump();
        }
        const auto closed = host.Call("close");
        ASSERT_TRUE(closed.value("ok", false)) << closed.dump();
        EXPECT_EQ(closed.value("refs", -1), 0);
        EXPECT_TRUE(host.WaitForNoEditorWindow()) << "round " << round << ": the editor left a window behind";
        EXPECT_TRUE(test::WaitFor([&] { return host.Helpers() == 0; }, 20000)) << "the helper was not collected";
    }
    const long rssAfter = host.Call("rss").value("kb", 0L);
    EXPECT_LT(std::abs(rssAfter - rssBefore), 20 * 1024) << rssBefore << " kB before, " << rssAfter << " kB after";
    const auto audio = host.Call("audio");
    EXPECT_GT(audio.value("blocks", 0L), 0);
    EXPECT_GT(audio.value("peak", 0.0), 1e-3) << "the host's audio went silent";
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Vst3EditorInAHost,
    ::testing::Values(HostCase{"Gtk2Instrument", true, HLV_VST3_INSTRUMENT, 1.0, 232, 160, 3},
                      HostCase{"Gtk2Effect", true, HLV_VST3_EFFECT, 1.5, 34, 68, 197},
                      HostCase{"XlibInstrument", false, HLV_VST3_INSTRUMENT, 1.0, 232, 160, 3},
                      HostCase{"XlibEffect", false, HLV_VST3_EFFECT, 1.5, 34, 68, 197}),
    [](const ::testing::TestParamInfo<HostCase>& param) { return std::string(param.param.name); });

// Blocks the host's audio thread made since the last look, and whether they had sound: the
// host plays on.
struct AudioCheck {
    HostProgram& host;
    long blocks = host.Call("audio").value("blocks", 0L);
    bool PlaysOn() {
        double peak = 0.0;
        return test::WaitFor(
            [&] {
                const auto audio = host.Call("audio");
                peak = std::max(peak, audio.value("peak", 0.0));
                return audio.value("blocks", 0L) > blocks + 50 && peak > 1e-3;
            },
            20000);
    }
};

TEST(Vst3EditorInAHostProcess, AHelperKilledWhileTheHostHidesTheWindowIsBackWhenItShowsIt) {
    // As Ardour: the plug-in's window only hidden, the view attached throughout, and a socket
    // that destroys itself when the window inside it goes.
    HostProgram host({"--gtk2", "--socket-goes-with-plug"}, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    const pid_t helper = host.HelperPid();
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(host.Call("hide").value("ok", false));
    const std::size_t probes = Count(LogText(), "Viewport: ");
    AudioCheck audio{host};
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    // A new helper in the same window, with no new `attached`.
    ASSERT_TRUE(test::WaitFor([] { return Count(LogText(), "VST3: editor helper") == 2; }, 20000)) << LogText();
    EXPECT_EQ(Count(LogText(), "VST3: the editor ended"), 1u);
    EXPECT_EQ(Count(LogText(), "started again for window"), 1u);
    EXPECT_TRUE(test::WaitFor([&] { return host.HelperPid() > 0 && host.HelperPid() != helper; }, 20000))
        << "the killed helper was not collected, or no new one runs";
    EXPECT_TRUE(audio.PlaysOn()) << "the host's audio stopped";
    ASSERT_TRUE(host.Call("show").value("ok", false));
    std::size_t colours = 0;
    EXPECT_TRUE(host.WaitForEditor(probes, colours)) << "the editor did not come back: " << colours << " colours";
    EXPECT_TRUE(audio.PlaysOn()) << "the host's audio stopped";
    EXPECT_EQ(host.Quit(), 0);
}

TEST(Vst3EditorInAHostProcess, AHostWithoutAnXErrorHandlerClosesTheEditorOfAKilledHelperAndExitsCleanly) {
    // As a console host on JUCE's VST3 hosting: the window made in the host's is its client,
    // watched and moved to the root before `removed`; any X error ends the program.
    HostProgram host(std::vector<std::string>{"--juce"}, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    AudioCheck audio{host};
    ASSERT_EQ(::kill(host.HelperPid(), SIGKILL), 0);
    ASSERT_TRUE(test::WaitFor([] { return Count(LogText(), "VST3: the editor ended") == 1; }, 20000)) << LogText();
    EXPECT_TRUE(audio.PlaysOn()) << "the host's audio stopped";
    ASSERT_TRUE(host.Call("close").value("ok", false));
    EXPECT_TRUE(host.WaitForNoEditorWindow());
    // And the next open shows the editor.
    EXPECT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    ASSERT_TRUE(host.Call("close").value("ok", false));
    EXPECT_TRUE(audio.PlaysOn()) << "the host's audio stopped";
    EXPECT_EQ(host.Quit(), 0);
}

// True while `pid` runs (a zombie that nobody reaps has ended).
bool ProcessRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(Vst3EditorInAHostProcess, AHostThatDiesTakesItsHelperWithIt) {
    HostProgram host(false, HLV_VST3_EFFECT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(1.5), 2000u) << host.OpenProblem();
    const pid_t helper = host.HelperPid();
    ASSERT_TRUE(ProcessRuns(helper));
    ASSERT_EQ(test::Stop(host.Pid(), SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(test::WaitFor([&] { return !ProcessRuns(helper); }, 20000)) << "the helper outlived its host";
}

TEST(Vst3EditorInAHostProcess, HelpersKilledInAHostOnGlibsLoopAreUnwatchedOnceWithoutAGlibCritical) {
    // As Ardour: the plug-in's run loop is GLib's, whose watch of a descriptor that hangs up ends
    // by itself; removed once more, GLib logs "Source ID ... was not found" as a critical.
    HostProgram host({"--gtk2", "--socket-goes-with-plug"}, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    ASSERT_EQ(host.Call("criticals").value("criticals", nlohmann::json()), nlohmann::json::array());
    AudioCheck audio{host};
    // Four kills within a minute: three new helpers, then the editor stays closed.
    nlohmann::json criticals = nlohmann::json::array();
    for (std::size_t kill = 1; kill <= 4; ++kill) {
        const pid_t helper = host.HelperPid();
        ASSERT_GT(helper, 0) << "kill " << kill;
        ASSERT_EQ(::kill(helper, SIGKILL), 0);
        // The ended helper's watch is removed as the next one starts, or as the editor stays
        // closed.
        ASSERT_TRUE(test::WaitFor(
            [&] {
                const std::string log = LogText();
                return Count(log, "started again for window") + Count(log, "it stays closed until") == kill;
            },
            20000))
            << LogText();
        if (kill < 4) {
            ASSERT_TRUE(test::WaitFor([&] { return host.HelperPid() > 0 && host.HelperPid() != helper; }, 20000));
        }
        for (const auto& line : host.Call("criticals").value("criticals", nlohmann::json::array()))
            criticals.push_back(line);
    }
    RecordProperty("glibCriticals", static_cast<int>(criticals.size()));
    EXPECT_EQ(criticals, nlohmann::json::array()) << "per kill, in order";
    EXPECT_TRUE(audio.PlaysOn()) << "the host's audio stopped";
    ASSERT_TRUE(host.Call("close").value("ok", false));
    EXPECT_EQ(host.Call("criticals").value("criticals", nlohmann::json()), nlohmann::json::array());
    EXPECT_EQ(host.Quit(), 0);
}

struct RemovedCase {
    const char* name;
    std::vector<std::string> options; // the host's
    const char* bundle;
    double scale;      // one at which the editor draws its panels (see HostCase)
    const char* order; // "remove"'s: the view first (empty), or the instance
};

class Vst3EditorRemoved : public ::testing::TestWithParam<RemovedCase> {};

TEST_P(Vst3EditorRemoved, APlugInRemovedWithItsEditorOpenLeavesNoZombie) {
    // As a host removes a plug-in whose window is open: the view and the instance deleted
    // together, nothing of the plug-in left to tick; the host runs on.
    const RemovedCase& c = GetParam();
    HostProgram host(c.options, c.bundle);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    int zombies = 0;
    for (int run = 0; run < 2; ++run) {
        ASSERT_GE(host.OpenEditor(c.scale), 2000u) << host.OpenProblem();
        ASSERT_GT(host.HelperPid(), 0);
        ASSERT_TRUE(host.Call(std::string("remove ") + c.order).value("ok", false));
        // The helper ends as its connection closes; nobody but the module is left to collect it.
        if (!test::WaitFor([&] { return host.Helpers() == 0; }, 20000)) {
            ++zombies;
            ADD_FAILURE() << "run " << run << ": " << host.Call("helpers").dump();
        }
        ASSERT_TRUE(host.Call("add").value("ok", false));
    }
    RecordProperty("zombiesOutOfTwo", zombies);
    EXPECT_EQ(host.Quit(), 0);
}

// JUCE's hosting deletes the editor before its instance; a host may terminate the instance
// while its view is attached.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Vst3EditorRemoved,
    ::testing::Values(RemovedCase{"JuceInstrument", {"--juce"}, HLV_VST3_INSTRUMENT, 1.0, ""},
                      RemovedCase{"JuceEffect", {"--juce"}, HLV_VST3_EFFECT, 1.5, ""},
                      RemovedCase{"XlibInstrumentInstanceFirst", {}, HLV_VST3_INSTRUMENT, 1.0, "instance-first"}),
    [](const ::testing::TestParamInfo<RemovedCase>& param) { return std::string(param.param.name); });

// Windows may vanish while they are listed (the dialog closing): not this test's error.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// A mapped top-level window named `title` on the display, or 0. GTK names a window when it
// creates it and sets its other hints before it maps it.
Window FindTopLevel(Display* display, const std::string& title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Whether `window` carries the window-manager state `name`.
bool HasState(Display* display, Window window, const char* name) {
    const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom wanted = XInternAtom(display, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
    }
    if (data != nullptr) XFree(data);
    return found;
}

TEST(Vst3EditorInAHostProcess, AFileDialogOpensFromTheHelperOverTheHostsWindowWhileTheAudioPlaysOn) {
    XSetErrorHandler(IgnoreXError);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    HostProgram host(true, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    const long blocks = host.Call("audio").value("blocks", 0L);
    // The patch bar's SAVE asks for a file name: the helper shows the desktop's dialog over the
    // host's window, and the plug-in goes back to the host's loop at once.
    ASSERT_TRUE(host.Call("click 262 59").value("ok", false));
    Window dialog = 0;
    ASSERT_TRUE(test::WaitFor([&] { return (dialog = FindTopLevel(display, "Save As")) != 0; }, 30000));
    Window owner = 0;
    ASSERT_NE(XGetTransientForHint(display, dialog, &owner), 0);
    EXPECT_EQ(owner, host.Ready().value("top", 0ul)) << "the dialog does not stand over the host's window";
    // It is not modal: a window manager would give it the focus of the host's windows.
    EXPECT_FALSE(HasState(display, dialog, "_NET_WM_STATE_MODAL")) << "the dialog takes the host's windows";
    // The host's loop answers, and the editor takes a click (Key Mode "Dual") while it is open.
    EXPECT_TRUE(host.Call("audio", 5000).is_object()) << "the host's loop waits for the dialog";
    XMoveWindow(display, dialog, 1300, 0);
    XSync(display, False);
    host.Call("edits");
    host.Call("click 232 160");
    EXPECT_TRUE(test::WaitFor(
        [&] {
            for (const auto& e : host.Call("edits").value("edits", nlohmann::json::array()))
                if (e[0] == "p" && e[1] == 3) return true;
            return false;
        },
        20000))
        << "the editor took no click while the dialog was open";
    EXPECT_NE(FindTopLevel(display, "Save As"), 0u);
    // Cancelled by the user; the host's audio never stopped.
    XSetInputFocus(display, dialog, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(test::TypeKeys(std::getenv("DISPLAY"), {"Escape"}));
    EXPECT_TRUE(test::WaitFor([&] { return FindTopLevel(display, "Save As") == 0; }, 20000));
    EXPECT_GT(host.Call("audio").value("blocks", 0L), blocks);
    EXPECT_TRUE(host.Call("close").value("ok", false));
    XCloseDisplay(display);
}

struct KeysHost {
    const char* name;
    std::vector<std::string> options;
};

class Vst3EditorKeys : public ::testing::TestWithParam<KeysHost> {};

TEST_P(Vst3EditorKeys, AKeyThePageDoesNotUseReachesTheHostsWindow) {
    HostProgram host(GetParam().options, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    // A click on the editor's title bar, where no control is, gives the page the keys.
    host.Call("click 450 17");
    host.Call("keys");
    nlohmann::json seen = nlohmann::json::array();
    // The space bar is the host's (its transport): the page passes it on. A key typed before
    // the page took the focus is pressed again.
    const bool arrived = test::WaitFor(
        [&] {
            host.Call("key space");
            return test::WaitFor(
                [&] {
                    const auto keys = host.Call("keys");
                    for (const auto& k : keys.value("keys", nlohmann::json::array())) {
                        seen.push_back(k);
                        if (k.value("press", false) && k.value("keysym", "") == "space" && k.value("sent", false))
                            return true;
                    }
                    return false;
                },
                2000);
        },
        30000);
    EXPECT_TRUE(arrived) << "keys the host's window got: " << seen.dump() << "\n" << LogText();
    EXPECT_GE(Count(LogText(), "KeyFwd: host=1 mode=send code=Space"), 1u);
    host.Call("close");
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3EditorKeys,
                         ::testing::Values(KeysHost{"Gtk2", {"--gtk2"}}, KeysHost{"Xlib", {}},
                                           KeysHost{"Juce", {"--juce"}}),
                         [](const ::testing::TestParamInfo<KeysHost>& param) {
                             return std::string(param.param.name);
                         });

// The pixels of a part of a window, its children's included.
std::vector<unsigned long> Pixels(Display* display, Window window, int x, int y, int width, int height) {
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (image == nullptr) return pixels;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) pixels.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return pixels;
}

TEST(Vst3EditorInAHostProcess, ASaveDialogGivenUpWhileItsHelperIsHeldClosesAsTheHelperGoesOnAndNothingIsSaved) {
    XSetErrorHandler(IgnoreXError);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A library of its own: the user's Documents folder is under HOME.
    test::TempDir home;
    HostProgram host({"--gtk2"}, HLV_VST3_INSTRUMENT, {{"HOME", home.Path().string()}});
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    // SAVE on the patch bar: the helper shows "Save As" over the host's window.
    ASSERT_TRUE(host.Call("click 262 59").value("ok", false));
    ASSERT_TRUE(test::WaitFor([&] { return FindTopLevel(display, "Save As") != 0; }, 30000)) << LogText();
    // The helper's loop is held past the answer limit (stopped here; a hung mount in the dialog,
    // a debugger): the plug-in gives the dialog up and the page hears that nothing was saved.
    const pid_t helper = host.HelperPid();
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    const bool givenUp =
        test::WaitFor([] { return Count(LogText(), "VST3: a file dialog") == 1; }, 30000);
    ASSERT_EQ(::kill(helper, SIGCONT), 0);
    ASSERT_TRUE(givenUp) << LogText();
    EXPECT_EQ(Count(LogText(), kGivenUp), 1u) << LogText();
    EXPECT_EQ(Count(LogText(), "HandlePresetAction[savePatch]: file dialog failed (the editor did not answer within "
                               "5000 ms)"),
              1u);
    // As its loop goes on, the helper closes the dialog: no name can be typed into it for nothing.
    EXPECT_TRUE(test::WaitFor([&] { return FindTopLevel(display, "Save As") == 0; }, 20000))
        << "the dialog stayed open after the plug-in stopped waiting for it";
    EXPECT_EQ(host.HelperPid(), helper) << "the editor was started again";
    std::size_t saved = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(home.Path(), ec))
        if (e.path().filename() == "Init.hvp") ++saved;
    EXPECT_EQ(saved, 0u);
    // The page says so in a box (its OK button is orange at (860, 445)); past its OK, the next
    // SAVE opens the dialog again.
    const auto boxShown = [&] {
        const auto pixel = Pixels(display, host.Ready().value("window", 0ul), 860, 445, 1, 1);
        if (pixel.empty()) return false;
        const unsigned long r = (pixel[0] >> 16) & 0xFF, g = (pixel[0] >> 8) & 0xFF, b = pixel[0] & 0xFF;
        return r > 230 && g > 150 && g < 210 && b < 110;
    };
    EXPECT_TRUE(test::WaitFor(boxShown, 20000)) << "the page did not say that nothing was saved";
    ASSERT_TRUE(host.Call("click 850 441").value("ok", false));
    EXPECT_TRUE(test::WaitFor([&] { return !boxShown(); }, 20000));
    // The box fades out and takes clicks meanwhile: a SAVE that found it is clicked again.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            host.Call("click 262 59");
            return test::WaitFor([&] { return FindTopLevel(display, "Save As") != 0; }, 3000);
        },
        30000));
    EXPECT_TRUE(host.Call("close").value("ok", false));
    XCloseDisplay(display);
}

// ---- A host that binds keys as Ardour does -------------------------------------------------

// Ardour's plug-in window (vst3-editor-host --gtk2 --bindings): transient for a main window,
// its socket holding the editor, and key bindings (space: the transport; a, 7, Return: editing
// commands) tried before the focused socket, or after it while a fader of Ardour's has the
// pointer (widget-first). A click into the editor is what the user does to work in it; the host
// gives its window the focus as a window manager would.
class Vst3EditorKeysInAHostWithBindings : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        host.emplace(std::vector<std::string>{"--gtk2", "--bindings"}, HLV_VST3_INSTRUMENT);
        ASSERT_TRUE(host->Ready().value("ready", false)) << host->Ready().dump();
        ASSERT_GE(host->OpenEditor(), 2000u) << host->OpenProblem();
        ASSERT_TRUE(host->Call(GetParam() ? "widget-first on" : "widget-first off").value("ok", false));
    }
    void TearDown() override {
        if (host) host->Call("close");
    }
    // The keys of the bindings that fired since the last look, in order, added to `seen`.
    std::vector<std::string> Fired() {
        std::vector<std::string> keys;
        for (const auto& f : host->Call("fired").value("fired", nlohmann::json::array())) {
            seen.push_back(f);
            keys.push_back(f.value("key", ""));
        }
        return keys;
    }
    // Waits until the binding of `key` fires; true when it did.
    bool AwaitFired(const std::string& key, std::vector<std::string>& before, int timeoutMs) {
        return test::WaitFor(
            [&] {
                for (auto& k : Fired()) {
                    if (k == key) return true;
                    before.push_back(std::move(k));
                }
                return false;
            },
            timeoutMs);
    }

    std::optional<HostProgram> host;
    nlohmann::json seen = nlohmann::json::array();
};

TEST_P(Vst3EditorKeysInAHostWithBindings, SpaceInTheClickedEditorStartsAndStopsTheHostsTransport) {
    // On the editor's title bar, where no control is.
    ASSERT_TRUE(host->Call("click 450 17").value("ok", false));
    Fired();
    // Pressed until the binding fires, every press given `waitMs` to arrive: a space typed
    // before the page took the keys, or within the page's 200 ms for a key that came twice, is
    // pressed again.
    std::vector<std::string> before;
    const auto pressSpace = [&](int waitMs) {
        return test::WaitFor(
            [&] {
                host->Call("key space");
                return AwaitFired("space", before, waitMs);
            },
            30000);
    };
    ASSERT_TRUE(pressSpace(2000)) << "the host's transport binding never saw space (it starts): "
                                  << seen.dump() << "\n"
                                  << LogText().substr(LogText().size() > 3000 ? LogText().size() - 3000 : 0);
    EXPECT_TRUE(pressSpace(1000)) << "the host's transport binding did not see space again (it stops): "
                                  << seen.dump();
}

TEST_P(Vst3EditorKeysInAHostWithBindings, AValueTypedIntoTheEditorsEntryReachesThePageNotTheHostsBindings) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    const Window area = host->Ready().value("window", 0ul);
    // The Master Tune's value under its slider opens the entry, below it, holding the keys.
    const auto below = [&] { return Pixels(display.get(), area, 10, 224, 240, 26); };
    const auto closed = below();
    host->Call("edits");
    Fired();
    seen = nlohmann::json::array();
    ASSERT_TRUE(host->Call("click 37 211").value("ok", false));
    ASSERT_TRUE(test::WaitFor([&] { return below() != closed; }, 20000)) << "the value entry did not open";
    // 7 and Return are the host's bindings too; in the entry they are the page's: 7 of 0-100,
    // applied.
    host->Call("key 7");
    host->Call("key Return");
    constexpr Vst::ParamID kTune = 1;
    nlohmann::json edits = nlohmann::json::array();
    double applied = -1.0;
    const bool edited = test::WaitFor(
        [&] {
            for (const auto& e : host->Call("edits").value("edits", nlohmann::json::array())) {
                edits.push_back(e);
                if (e[0] == "p" && e[1] == kTune) applied = e[2].get<double>();
            }
            return applied >= 0.0;
        },
        20000);
    Fired();
    ASSERT_TRUE(edited) << "no change of the Tune: " << edits.dump()
                        << "; the host's bindings fired: " << seen.dump();
    EXPECT_NEAR(applied, 0.07, 1e-6) << edits.dump();
    EXPECT_TRUE(seen.empty()) << "the host's bindings fired: " << seen.dump();
}

INSTANTIATE_TEST_SUITE_P(Modes, Vst3EditorKeysInAHostWithBindings, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "WidgetFirst" : "BindingsFirst");
                         });

// A state the host restores while the editor is open (a preset, an undo) reaches the page with
// the next tick: after that one tick, with no other, the picture of the Upper VCF cutoff's slider
// and value shows the restored state. How long that took goes to the test's record (restore<n>Ms:
// 130-160 ms here under Xvfb, against 490 ms when each value reached the page as a script of its
// own).
TEST_F(Vst3Editor, AStateTheHostRestoresShowsInTheOpenEditorAfterOneTick) {
    ASSERT_NO_FATAL_FAILURE(Create(HLV_VST3_INSTRUMENT));
    constexpr Vst::ParamID kUpperCutoff = 29;
    const auto stateWithCutoff = [&](double normalized) {
        in.controller->setParamNormalized(kUpperCutoff, normalized);
        MemoryStream saved;
        EXPECT_EQ(in.component->getState(&saved), kResultOk);
        return saved.Bytes();
    };
    const std::vector<std::vector<std::uint8_t>> states = {stateWithCutoff(0.15), stateWithCutoff(0.85)};
    const auto restore = [&](std::size_t which) {
        MemoryStream stream(states[which]);
        return in.component->setState(&stream);
    };
    // The editor opens on the first state.
    ASSERT_EQ(restore(0), kResultOk);
    IPlugView* view = in.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    const test::ScopeExit release([view] { view->release(); });
    ViewRect size;
    view->getSize(&size);
    {
        HostWindow host(display, size.getWidth(), size.getHeight());
        view->setFrame(&host.Frame());
        const std::size_t probes = Count(LogText(), "Viewport: ");
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
        // Taken down before the host's window goes, also when a check below fails.
        const test::ScopeExit remove([view] {
            view->removed();
            view->setFrame(nullptr);
        });
        ASSERT_TRUE(host.Pump(60000, [&] { return Count(LogText(), "Viewport: ") > probes; }));
        // The page's panels are drawn: a picture of the whole editor has their colours.
        ASSERT_TRUE(host.Pump(30000, [&] {
            const auto all = Pixels(display, host.Id(), 0, 0, size.getWidth(), size.getHeight());
            return std::set<unsigned long>(all.begin(), all.end()).size() >= 2000;
        })) << "the editor was never drawn";
        // The Upper VCF cutoff's slider and value text, at scale 1.
        const auto picture = [&] { return Pixels(display, host.Id(), 60, 480, 80, 125); };
        // What the page shows for a state just restored: the first picture that differs from
        // `before` (the other state's) and then stays the same for half a second. A page kept
        // from drawing by a loaded machine still shows `before`, so that is never taken for it.
        const auto shownAfter = [&](const std::vector<unsigned long>& before) {
            std::vector<unsigned long> last = picture();
            auto since = std::chrono::steady_clock::now();
            const bool settled = host.Pump(30000, [&] {
                if (auto now = picture(); now != last) {
                    last = std::move(now);
                    since = std::chrono::steady_clock::now();
                }
                return last != before && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
            });
            return settled ? last : std::vector<unsigned long>{};
        };
        // Each state's picture, from the other's: the first state's is taken again once the
        // second's is known, so a page still fitting its first layout leaves no trace in it.
        std::vector<std::vector<unsigned long>> shown(2);
        ASSERT_EQ(restore(1), kResultOk);
        shown[1] = shownAfter(picture());
        ASSERT_FALSE(shown[1].empty()) << "the page never showed the second state";
        ASSERT_EQ(restore(0), kResultOk);
        shown[0] = shownAfter(shown[1]);
        ASSERT_FALSE(shown[0].empty()) << "the page never showed the first state again";
        for (int round = 0; round < 6; ++round) {
            const std::size_t which = static_cast<std::size_t>((round + 1) % 2);
            const auto start = std::chrono::steady_clock::now();
            ASSERT_EQ(restore(which), kResultOk);
            host.Tick();
            ASSERT_TRUE(host.Pump(20000, [&] { return picture() == shown[which]; }, false))
                << "round " << round << ": the page did not show the restored state after one tick";
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            RecordProperty("restore" + std::to_string(round) + "Ms", std::to_string(ms));
        }
    }
}

// Ardour closes a plug-in window by unmapping its own top-level window: the page learns it is
// hidden (and the plug-in stops sending it meters), and is drawn again when the window returns.
TEST(Vst3EditorInAHostProcess, AHostWindowHiddenByItsHostHidesThePageAndShownAgainItIsDrawn) {
    HostProgram host(true, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    const auto reported = [](const char* state) {
        return Count(LogText(), std::string("OnMessage[PageVisibility]: ") + state);
    };
    const std::size_t hidden = reported("hidden"), visible = reported("visible");
    ASSERT_TRUE(host.Call("hide").value("ok", false));
    EXPECT_TRUE(test::WaitFor([&] { return reported("hidden") > hidden; }, 20000)) << LogText();
    ASSERT_TRUE(host.Call("show").value("ok", false));
    EXPECT_TRUE(test::WaitFor([&] { return reported("visible") > visible; }, 20000)) << LogText();
    std::size_t colours = 0;
    EXPECT_TRUE(test::WaitFor([&] { return (colours = host.Colours()) >= 2000; }, 20000)) << colours << " colours";
    EXPECT_EQ(host.Helpers(), 1u);
    EXPECT_TRUE(host.Call("close").value("ok", false));
}

// ---- An editor whose window the host hides and shows, as Ardour does ----------------------

// What is wrong with the view's window as a picture of its notice (empty: nothing): text on the
// editor's dark background, centred in the window, in place of a black area.
std::string NoticeProblem(const std::vector<unsigned long>& pixels, int width, int height) {
    constexpr unsigned long kDarkBackground = 0x1d2428;
    int left = width, right = -1, top = height, bottom = -1;
    std::size_t background = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[static_cast<std::size_t>(y * width + x)] == kDarkBackground) {
                ++background;
                continue;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const std::size_t text = pixels.size() - background;
    if (pixels.empty() || background < pixels.size() * 9 / 10)
        return "not the dark background: " + std::to_string(background) + " of " +
               std::to_string(pixels.size());
    if (text < 300) return "no text: " + std::to_string(text) + " pixels";
    // Within 8 pixels of the middle each way.
    if (std::abs(left + right - (width - 1)) > 16 || std::abs(top + bottom - (height - 1)) > 16)
        return "text off centre: " + std::to_string(left) + ".." + std::to_string(right) + " x " +
               std::to_string(top) + ".." + std::to_string(bottom);
    return {};
}

// A helper running in the host that is not `notThis` (a killed one may stay listed, unreaped,
// for a moment).
pid_t NextHelper(HostProgram& host, pid_t notThis) {
    pid_t next = -1;
    test::WaitFor([&] { return (next = host.HelperPid()) > 0 && next != notThis; }, 20000);
    return next;
}

TEST(Vst3EditorInAHostProcess,
     AnEditorLeftClosedByTheRestartLimitSaysSoAndComesBackWhenTheHostShowsItsWindow) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    HostProgram host({"--gtk2", "--socket-goes-with-plug"}, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    const Window window = host.Ready().value("window", 0ul);
    const std::size_t ends = Count(LogText(), "VST3: the editor ended ("),
                      leftClosed = Count(LogText(), "VST3: the editor ended 4 times within a minute"),
                      shownAgain = Count(LogText(), ", shown again");
    // Four ends within a minute: three new helpers, then none.
    pid_t helper = -1;
    for (std::size_t kill = 1; kill <= 4; ++kill) {
        helper = NextHelper(host, helper);
        ASSERT_GT(helper, 0) << "no helper runs before kill " << kill << "\n" << LogText();
        ASSERT_EQ(::kill(helper, SIGKILL), 0);
        ASSERT_TRUE(
            test::WaitFor([&] { return Count(LogText(), "VST3: the editor ended (") == ends + kill; }, 20000))
            << LogText();
    }
    ASSERT_TRUE(test::WaitFor(
        [&] { return Count(LogText(), "VST3: the editor ended 4 times within a minute") == leftClosed + 1; },
        20000))
        << LogText();
    // The window tells why it is empty.
    constexpr int width = 1180, height = 760; // the editor's size, which the window took
    std::string problem = "no picture";
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return (problem = NoticeProblem(Pixels(display, window, 0, 0, width, height), width, height))
                .empty();
        },
        20000))
        << problem;
    EXPECT_TRUE(test::WaitFor([&] { return host.Helpers() == 0; }, 20000))
        << "a helper runs: " << host.Helpers();
    // The user closes the plug-in's window and opens it again: the editor is back, in place of the
    // notice.
    const std::size_t probes = Count(LogText(), "Viewport: ");
    ASSERT_TRUE(host.Call("hide").value("ok", false));
    ASSERT_TRUE(host.Call("show").value("ok", false));
    std::size_t colours = 0;
    EXPECT_TRUE(host.WaitForEditor(probes, colours))
        << "the editor did not come back: " << colours << " colours\n"
        << LogText();
    EXPECT_EQ(Count(LogText(), ", shown again"), shownAgain + 1);
    EXPECT_EQ(host.Helpers(), 1u);
    EXPECT_EQ(host.Quit(), 0);
    XCloseDisplay(display);
}

// A process's descendants.
std::vector<pid_t> Descendants(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(static_cast<pid_t>(std::stol(line)));
    }
    std::vector<pid_t> out;
    for (std::vector<pid_t> todo{root}; !todo.empty();) {
        const pid_t p = todo.back();
        todo.pop_back();
        for (const pid_t c : children[p]) {
            out.push_back(c);
            todo.push_back(c);
        }
    }
    return out;
}

// The proportional set size of running processes in kB (0 for those that ended).
long PssKb(const std::vector<pid_t>& pids) {
    long kb = 0;
    for (const pid_t pid : pids) {
        if (!ProcessRuns(pid)) continue;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string name; rollup >> name;) {
            if (name != "Pss:") continue;
            long value = 0;
            rollup >> value;
            kb += value;
            break;
        }
    }
    return kb;
}

// Ardour hides a closed plug-in's window and keeps the view: after a while hidden the editor's
// helper and its WebKit processes end, and the editor is drawn again when the window is shown,
// as it was. The memory before and after, and how long the editor took to be drawn at its first
// opening and again, go to the test's record (pssBeforeKb, pssAfterKb, firstDrawnMs,
// drawnAgainMs).
TEST(Vst3EditorInAHostProcess, AnEditorHiddenForAWhileGivesItsMemoryBackAndIsDrawnAsItWasWhenShown) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The minute a hidden editor is kept, shortened.
    HostProgram host({"--gtk2", "--socket-goes-with-plug"}, HLV_VST3_INSTRUMENT,
                     {{"HLV_TEST_HIDDEN_EDITOR_MS", "500"}});
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    const auto msSince = [](std::chrono::steady_clock::time_point start) {
        return std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    };
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    RecordProperty("firstDrawnMs", msSince(opened));
    const Window window = host.Ready().value("window", 0ul);
    // The Key Mode panel inside its rounded border shows "Dual", set by the host: what the page
    // drew for it, once two looks a poll apart are alike.
    const auto keyMode = [&] { return Pixels(display, window, 210, 90, 115, 125); };
    const std::vector<unsigned long> whole = keyMode();
    ASSERT_TRUE(host.Call("param 3 1").value("ok", false));
    std::vector<unsigned long> before, previous;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            previous = std::exchange(before, keyMode());
            return before != whole && before == previous;
        },
        20000));
    const pid_t helper = host.HelperPid();
    ASSERT_GT(helper, 0);
    std::vector<pid_t> editor = Descendants(helper);
    editor.push_back(helper);
    const long pssBefore = PssKb(editor);
    RecordProperty("pssBeforeKb", std::to_string(pssBefore));
    const std::size_t ended = Count(LogText(), "its helper ends until the window is shown again");
    const std::size_t probes = Count(LogText(), "Viewport: ");
    ASSERT_TRUE(host.Call("hide").value("ok", false));
    // The helper and every process it started end, and the log says why.
    EXPECT_TRUE(
        test::WaitFor([&] { return std::none_of(editor.begin(), editor.end(), ProcessRuns); }, 20000));
    EXPECT_EQ(Count(LogText(), "its helper ends until the window is shown again"), ended + 1);
    const long pssAfter = PssKb(editor);
    RecordProperty("pssAfterKb", std::to_string(pssAfter));
    EXPECT_GT(pssBefore, 0) << "the editor's processes were not found";
    EXPECT_LE(pssAfter, 100 * 1024) << "a hidden editor still holds " << pssAfter << " kB";
    EXPECT_TRUE(test::WaitFor([&] { return host.Helpers() == 0; }, 20000)) << "the helper was not collected";
    // Shown again: a new helper draws the editor as it was.
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.Call("show").value("ok", false));
    std::size_t colours = 0;
    EXPECT_TRUE(host.WaitForEditor(probes, colours))
        << "the editor was not drawn again: " << colours << " colours\n"
        << LogText();
    RecordProperty("drawnAgainMs", msSince(shown));
    EXPECT_TRUE(test::WaitFor([&] { return keyMode() == before; }, 20000))
        << "Key Mode does not look as it did";
    EXPECT_EQ(host.Helpers(), 1u);
    EXPECT_EQ(host.Quit(), 0);
    XCloseDisplay(display);
}

// The page's own process can end apart from its helper (a crash, WebKit's memory limit). The
// editor would stay a still picture that answers nothing; it is started again, and follows the
// host.
TEST(Vst3EditorInAHostProcess, AnEditorWhosePagesProcessEndsIsStartedAgainAndFollowsTheHost) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    HostProgram host({"--gtk2", "--socket-goes-with-plug"}, HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    ASSERT_GE(host.OpenEditor(), 2000u) << host.OpenProblem();
    const Window window = host.Ready().value("window", 0ul);
    const pid_t helper = host.HelperPid();
    ASSERT_GT(helper, 0);
    pid_t page = -1;
    for (const pid_t p : Descendants(helper)) {
        std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("WebKitWebProces", 0) == 0) page = p;
    }
    ASSERT_GT(page, 0) << "the page's process was not found";
    const std::size_t probes = Count(LogText(), "Viewport: ");
    ASSERT_EQ(::kill(page, SIGKILL), 0);
    EXPECT_TRUE(test::WaitFor([] { return Count(LogText(), "the page's process ended (crashed)") == 1; }, 20000))
        << LogText();
    EXPECT_TRUE(test::WaitFor([&] { return host.HelperPid() > 0 && host.HelperPid() != helper; }, 20000))
        << "no new helper runs";
    std::size_t colours = 0;
    EXPECT_TRUE(host.WaitForEditor(probes, colours)) << "the editor did not come back: " << colours << " colours";
    // Key Mode as the host sets it, once two looks a poll apart are alike.
    const auto keyMode = [&] { return Pixels(display, window, 210, 90, 115, 125); };
    std::vector<unsigned long> before = keyMode(), now, previous;
    ASSERT_TRUE(host.Call("param 3 1").value("ok", false));
    EXPECT_TRUE(test::WaitFor(
        [&] {
            previous = std::exchange(now, keyMode());
            return now != before && now == previous;
        },
        20000))
        << "the editor does not follow the host";
    EXPECT_EQ(host.Quit(), 0);
    XCloseDisplay(display);
}

// A file dialog the helper shows keeps it while the window stays hidden: the user may still be
// choosing a file. Once the dialog is answered, the hidden editor ends.
TEST(Vst3EditorInAHostProcess, AHiddenEditorEndsOnlyOnceItsFileDialogIsAnswered) {
    test::TempDir dir;
    const fs::path marks = dir / "marks";
    const fs::path bundle = BundleWithHelper(dir, HLV_STALLED_EDITOR);
    // The stand-in asks for a dialog and keeps it open three seconds, ten times the time a hidden
    // editor is kept here.
    HostProgram host({"--gtk2", "--socket-goes-with-plug"}, bundle.c_str(),
                     {{"HLV_TEST_DIALOG_MARK", marks.string()},
                      {"HLV_TEST_DIALOG_OPEN_MS", "3000"},
                      {"HLV_TEST_HIDDEN_EDITOR_MS", "300"}});
    ASSERT_TRUE(host.Ready().value("ready", false)) << host.Ready().dump();
    const auto marked = [&](const std::string& what) {
        std::ifstream file(marks);
        for (std::string line; std::getline(file, line);)
            if (line == what) return true;
        return false;
    };
    constexpr const char* kEnds = "its helper ends until the window is shown again";
    const std::size_t ended = Count(LogText(), kEnds);
    ASSERT_TRUE(host.Call("open 1").value("ok", false));
    ASSERT_TRUE(test::WaitFor([&] { return marked("asked"); }, 60000)) << LogText();
    ASSERT_TRUE(host.Call("hide").value("ok", false));
    // The stand-in answers only while its connection lasts: an answer is a helper that lived
    // through the dialog.
    EXPECT_TRUE(test::WaitFor([&] { return marked("answered"); }, 20000))
        << "the dialog was never answered: its helper ended first\n"
        << LogText();
    EXPECT_TRUE(test::WaitFor([&] { return Count(LogText(), kEnds) == ended + 1; }, 20000)) << LogText();
    EXPECT_EQ(host.Quit(), 0);
}

} // namespace
} // namespace hlv::vst3host
