// The editor of the VST3 bundles in a host's X11 window under Xvfb: opened and closed again
// and again at scales 1 and 1.5 with the host-window sizes, the page's own idea of its size,
// nothing left behind; and a host that already holds GTK 2 gets no editor and still plays.
#include "tests/app/app-test-helpers.h"
#include "tools/vst3-host/module.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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
        setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
        if (std::getenv("DISPLAY") == nullptr) {
            mXvfb = std::make_unique<test::Xvfb>();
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

// A host's window, its run loop and frame, pumped by the test as a host's main loop would.
class HostWindow {
public:
    explicit HostWindow(Display* display, int w, int h) : mDisplay(display), mFrame(&mLoop) {
        mWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(w),
                                      static_cast<unsigned>(h), 0, 0, 0);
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
    // Runs the host's timers and its own X events for `ms`, or until `done`.
    bool Pump(int ms, const std::function<bool()>& done = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            mLoop.FireTimers();
            while (XPending(mDisplay) > 0) {
                XEvent event;
                XNextEvent(mDisplay, &event);
            }
            if (done && done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        return done ? done() : true;
    }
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

TEST(Vst3Editor, OpensAndClosesAtScaleOneAndOneAndAHalfWithTheHostWindowSizes) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X server";
    Module module(HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(module.Ok()) << module.Error();
    Instance in;
    std::string error;
    ASSERT_TRUE(in.Create(module, error)) << error;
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
            ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
            ASSERT_TRUE(host.Pump(30000, [&] { return Count(LogText(), "Viewport: ") > probes; }))
                << "the page never loaded at scale " << scale;
            host.Pump(300);
            if (scale == 1.5) {
                ASSERT_FALSE(host.Frame().requests.empty()) << "no correction at 1.5, round " << round;
                EXPECT_EQ(host.Frame().requests.back(), std::make_pair(1770, 1140));
                EXPECT_EQ(host.Size(), std::make_pair(1770, 1140));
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
            host.Pump(100);
            EXPECT_EQ(host.Children(), 0) << "the editor left a window behind";
            if (threadsAfterFirstClose == 0) threadsAfterFirstClose = ThreadCount();
        }
    }
    // WebKit keeps its own threads for the process's life; opening again adds none.
    EXPECT_LE(ThreadCount(), threadsAfterFirstClose + 2);
    EXPECT_EQ(OutstandingHostReferences() > 0, true); // the handler, until the instance goes
    in.Destroy();
    EXPECT_EQ(OutstandingHostReferences(), 0);
    XCloseDisplay(display);
}

TEST(Vst3Editor, TheEffectsEditorIsFixedAtItsSize) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X server";
    Module module(HLV_VST3_EFFECT);
    ASSERT_TRUE(module.Ok()) << module.Error();
    Instance in;
    std::string error;
    ASSERT_TRUE(in.Create(module, error)) << error;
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
        ASSERT_TRUE(host.Pump(30000, [&] { return Count(LogText(), "Viewport: ") > probes; }));
        const auto probe = LastProbe();
        EXPECT_EQ(probe.value("iw", 0), 900) << probe.dump();
        EXPECT_EQ(probe.value("ih", 0), 200) << probe.dump();
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
    in.Destroy();
    XCloseDisplay(display);
}

// Runs in a child process of this program: GTK 2 is in the process before the bundle loads.
TEST(Vst3Editor, Gtk2Child) {
    if (std::getenv("HLV_VST3_GTK2_CHILD") == nullptr) GTEST_SKIP() << "runs as the next test's child";
    ASSERT_NE(dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL), nullptr) << "GTK 2 is not installed";
    Module module(HLV_VST3_INSTRUMENT);
    ASSERT_TRUE(module.Ok()) << module.Error();
    Instance in;
    std::string error;
    ASSERT_TRUE(in.Create(module, error)) << error;
    EXPECT_EQ(in.controller->createView(Vst::ViewType::kEditor), nullptr);
    EXPECT_EQ(Count(LogText(), "VST3: no editor (the host process holds libgtk-x11-2.0.so.0"), 1u) << LogText();
    ASSERT_TRUE(in.Start(48000, 512));
    Block block(0, 2, 512, Vst::kSample32);
    Vst::Event note = NoteOn(0, 60, 1.0f);
    block.inEvents.addEvent(note);
    double peak = 0.0;
    for (int b = 0; b < 10; ++b) {
        block.Process(in, 512);
        block.inEvents.Clear();
        peak = std::max(peak, block.Peak(512));
    }
    EXPECT_GT(peak, 1e-3) << "no sound without an editor";
    in.Stop();
}

TEST(Vst3Editor, AHostHoldingGtk2GetsNoEditorAndStillPlays) {
    const pid_t child = test::Spawn({"/proc/self/exe", "--gtest_filter=Vst3Editor.Gtk2Child"},
                                    {{"HLV_VST3_GTK2_CHILD", "1"}},
                                    fs::path(std::getenv("TMPDIR")) / "gtk2-child.txt");
    ASSERT_GT(child, 0);
    EXPECT_EQ(test::WaitExit(child, 120000), 0) << test::ReadText(fs::path(std::getenv("TMPDIR")) / "gtk2-child.txt");
}

} // namespace
} // namespace hlv::vst3host
