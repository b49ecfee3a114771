// vst3-editor-host: a VST3 host with a window, for the editors' integration tests and for
// trying an editor by hand. It loads one bundle, plays it on an audio thread of its own (a held
// note for an instrument, a tone through an effect), and opens and closes the editor in its X11
// window on command. With --gtk2 it loads GTK 2 first and makes its window with it, and runs the
// plug-in's run loop on GLib's as Ardour does (see glib-run-loop.h); without, it is an Xlib
// program with no toolkit at all. Ways of real hosts on top:
//   --socket-goes-with-plug  (GTK 2) the window's GtkSocket destroys itself when the window
//                            inside it goes, as Ardour's does
//   --bindings               (GTK 2) the window is a plug-in window of a main window (transient
//                            for it), and both reach the host's key bindings, which its key
//                            handler tries before or after the focused socket as Ardour's does
//                            (see gtk2-window.h)
//   --juce                   (Xlib) the window takes the first window made in it as its client
//                            and, on close, stops watching it, unmaps it and moves it to the root
//                            before `removed`, as JUCE's VST3 hosting does; the program keeps
//                            Xlib's default error handler, which ends it on any X error (as
//                            console hosts on JUCE do)
//   --no-note                an instrument plays no note (nothing sounds)
//   vst3-editor-host [--gtk2 [--socket-goes-with-plug] [--bindings] | --juce] [--no-note] <bundle.vst3>
// Commands, one a line on stdin, each answered by one JSON line on stdout:
//   open [scale]     createView, attached to the window (the window takes the view's size)
//   close            removed, the view released
//   remove [instance-first]  as a host removes a plug-in whose window is open: the view
//                    removed and released and the instance terminated and released at once
//                    (the instance first: terminated while its view is attached); the audio
//                    stops until `add`
//   add              a new instance in the removed one's place, playing
//   hide, show       unmaps and maps the window again, the view staying attached (as Ardour
//                    hides a plug-in's window)
//   shot [file.png]  the window's picture: its size and number of colours (and the PNG)
//   click x y        a left click at (x, y) in the window, through XTEST
//   key name         a key press and release (an X keysym name), through XTEST
//   param id plain [controller|processor|both]
//                    sets a parameter from the host's side (its plain value): through the edit
//                    controller's setParamNormalized (the default), through the processor's
//                    parameter changes of the next block, or both, as hosts do for automation
//   norm id value [controller|processor|both]   the same with a normalized value
//   edits            the edits the plug-in reported since the last time
//   keys             the key events the window got since the last time
//   widget-first on|off  (--bindings) a key without modifiers goes to the plug-in window's
//                    focused widget before its bindings (as in Ardour while the pointer rests on
//                    one of its faders), or after them (the start)
//   fired            (--bindings) the bindings that fired since the last time: key, window
//                    ("main", "plugin") and whether the key was sent
//   audio            blocks processed and the peak since the last time
//   rss              the resident memory in kB
//   helpers          this process's children named halvora-editor: pid and state (Z: not reaped)
//   criticals        (GTK 2) the GLib criticals logged since the last time
//   children         the number of windows inside the window
//   focus            whether the X input focus is in the window (on it or on a window inside it)
//   size             the window's size
//   quit
#include "tools/vst3-host/glib-run-loop.h"
#include "tools/vst3-host/gtk2-window.h"
#include "tools/vst3-host/module.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <nlohmann/json.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace hlv::vst3host {
namespace {

using namespace Steinberg;
using nlohmann::json;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// This program's own connection asks about windows that may vanish meanwhile (the editor's);
// such errors are expected there. Errors on GTK 2's connection stay GTK 2's.
Display* gOwnDisplay = nullptr;
XErrorHandler gToolkitHandler = nullptr;
int OnXError(Display* display, XErrorEvent* event) {
    if (display == gOwnDisplay || gToolkitHandler == nullptr) return 0;
    return gToolkitHandler(display, event);
}

struct HostOptions {
    bool gtk2 = false;
    bool socketGoesWithPlug = false;
    bool bindings = false;
    bool juce = false;
    bool noNote = false;
};

class EditorHost {
  public:
    EditorHost(const HostOptions& options, const std::string& bundle)
        : mGtk2(options.gtk2), mJuce(options.juce), mNoNote(options.noNote), mModule(bundle),
          mFrame(options.gtk2 ? static_cast<Linux::IRunLoop*>(&mGlibLoop) : &mLoop) {
        mGtkOptions.keepSocket = !options.socketGoesWithPlug;
        mGtkOptions.bindings = options.bindings;
    }

    json Start() {
        std::string error;
        // GTK 2 goes into the process before the plug-in, as in the hosts that run on it.
        if (mGtk2 && (!mGtkWindow.Start(640, 480, mGtkOptions, error) || !mGlibLoop.Start(error)))
            return Failure(error);
        mX = XOpenDisplay(nullptr);
        if (mX == nullptr) {
            const char* display = std::getenv("DISPLAY");
            return Failure(std::string("no X display \"") + (display != nullptr ? display : "") + "\"");
        }
        gOwnDisplay = mX;
        if (!mJuce) gToolkitHandler = XSetErrorHandler(OnXError);
        if (mGtk2) {
            mTop = mGtkWindow.Top();
            mArea = mGtkWindow.Area();
        } else {
            mTop = XCreateSimpleWindow(mX, DefaultRootWindow(mX), 0, 0, 640, 480, 0, 0, 0);
            XStoreName(mX, mTop, "Halvora test host");
            mArea = XCreateSimpleWindow(mX, mTop, 0, 0, 640, 480, 0, 0, 0);
            XMapWindow(mX, mArea);
            XMapWindow(mX, mTop);
        }
        // Keys sent to the host's window land here, next to the toolkit's own selection.
        XSelectInput(mX, mTop, KeyPressMask | KeyReleaseMask);
        mClock = XCreateSimpleWindow(mX, DefaultRootWindow(mX), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(mX, mClock, PropertyChangeMask);
        if (mJuce) XSelectInput(mX, mArea, SubstructureNotifyMask);
        XSync(mX, False);
        if (!mModule.Ok()) return Failure(mModule.Error());
        mFrame.onResize = [this](IPlugView* view, int w, int h) {
            ResizeWindow(w, h);
            ViewRect rect(0, 0, w, h);
            view->onSize(&rect);
        };
        if (!AddInstance(error)) return Failure(error);
        return {{"ready", true}, {"window", mArea}, {"top", mTop}, {"gtk2", mGtk2}};
    }

    void Stop() {
        if (mView != nullptr) Close();
        StopAudio();
        mInstance.Destroy();
    }

    // The host's main loop: commands, its run loop's timers and descriptors, X events.
    void Run() {
        std::string pending;
        for (bool quit = false; !quit;) {
            std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(mX), POLLIN, 0}};
            if (mGtk2) fds.push_back({mGtkWindow.Fd(), POLLIN, 0});
            const std::vector<int> pluginFds = mGtk2 ? mGlibLoop.Descriptors() : mLoop.Descriptors();
            for (const int fd : pluginFds)
                fds.push_back({fd, POLLIN, 0});
            // GLib's timers fire at its own count of time: wake at least a millisecond later.
            ::poll(fds.data(), fds.size(),
                   mGtk2 ? std::max(1, mGlibLoop.MsToNextTimer(50)) : mLoop.MsToNextTimer(50));
            if (!mGtk2) {
                std::vector<int> readable;
                for (std::size_t i = fds.size() - pluginFds.size(); i < fds.size(); ++i) {
                    if (fds[i].revents != 0) readable.push_back(fds[i].fd);
                }
                mLoop.Dispatch(readable);
                mLoop.FireDueTimers();
            }
            ReadXEvents();
            // GLib's iteration runs the plug-in's watches and timers with GTK's own.
            if (mGtk2) mGtkWindow.Pump();
            if (fds[0].revents != 0) {
                char buf[4096];
                const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
                if (n <= 0) break;
                pending.append(buf, static_cast<std::size_t>(n));
                for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
                    const std::string line = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    json reply = Command(line, quit);
                    std::cout << reply.dump() << std::endl;
                }
            }
        }
    }

  private:
    static json Failure(const std::string& why) { return {{"ready", false}, {"error", why}}; }

    json Command(const std::string& line, bool& quit) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name == "open") {
            double scale = 1.0;
            in >> scale;
            return Open(scale > 0.0 ? scale : 1.0);
        }
        if (name == "close") return mView != nullptr ? Close() : json{{"ok", false}, {"error", "no editor"}};
        if (name == "remove") {
            std::string order;
            in >> order;
            return Remove(order == "instance-first");
        }
        if (name == "add") {
            std::string error;
            if (mInstance.component != nullptr) return {{"ok", false}, {"error", "an instance is there"}};
            if (!AddInstance(error)) return {{"ok", false}, {"error", error}};
            return {{"ok", true}};
        }
        if (name == "hide" || name == "show") return Show(name == "show");
        if (name == "shot") {
            std::string path;
            in >> path;
            return Shot(path);
        }
        if (name == "click") {
            int x = 0, y = 0;
            in >> x >> y;
            return Click(x, y);
        }
        if (name == "key") {
            std::string key;
            in >> key;
            return Key(key);
        }
        if (name == "param" || name == "norm") {
            int id = -1;
            double value = 0.0;
            std::string path = "controller";
            in >> id >> value >> path;
            const auto pid = static_cast<Vst::ParamID>(id);
            const double normalized = name == "norm" ? value : mInstance.controller->plainParamToNormalized(pid, value);
            tresult r = kResultOk;
            if (path == "controller" || path == "both") r = mInstance.controller->setParamNormalized(pid, normalized);
            if (path == "processor" || path == "both") {
                const std::lock_guard<std::mutex> lock(mPendingMutex);
                mPendingParams.emplace_back(pid, normalized);
            } else if (path != "controller") {
                return Failure("no path \"" + path + "\"");
            }
            return {{"ok", r == kResultOk}, {"normalized", mInstance.controller->getParamNormalized(pid)}};
        }
        if (name == "edits") {
            json edits = json::array();
            for (const auto& e : mInstance.handler.Edits())
                edits.push_back({std::string(1, e.kind), e.id, e.value});
            mInstance.handler.Clear();
            return {{"edits", edits}};
        }
        if (name == "keys") {
            json keys = std::move(mKeys);
            mKeys = json::array();
            return {{"keys", keys}};
        }
        if (name == "widget-first") {
            std::string mode;
            in >> mode;
            mGtkWindow.SetWidgetFirst(mode == "on");
            return {{"ok", mGtkOptions.bindings && (mode == "on" || mode == "off")}};
        }
        if (name == "fired") {
            json fired = json::array();
            for (const auto& f : mGtkWindow.TakeFired())
                fired.push_back({{"key", f.key}, {"window", f.window}, {"sent", f.sent}});
            return {{"fired", fired}};
        }
        if (name == "audio") return {{"blocks", mBlocks.load()}, {"peak", mPeak.exchange(0.0)}};
        if (name == "rss") return {{"kb", ResidentKb()}};
        if (name == "helpers") return {{"helpers", Helpers()}};
        if (name == "criticals")
            return {{"criticals", mGtk2 ? mGlibLoop.TakeCriticals() : std::vector<std::string>{}}};
        if (name == "focus") {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(mX, &focus, &revert);
            // None and PointerRoot are not windows.
            return {{"inside", focus > PointerRoot && (focus == mArea || Inside(focus, mArea))}};
        }
        if (name == "children") {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            XQueryTree(mX, mArea, &root, &parent, &children, &count);
            if (children != nullptr) XFree(children);
            return {{"children", count}};
        }
        if (name == "size") {
            XWindowAttributes a{};
            XGetWindowAttributes(mX, mArea, &a);
            return {{"width", a.width}, {"height", a.height}};
        }
        if (name == "quit") {
            quit = true;
            return {{"ok", true}};
        }
        return {{"ok", false}, {"error", "unknown command"}};
    }

    json Open(double scale) {
        if (mView != nullptr) return {{"ok", false}, {"error", "already open"}};
        if (mInstance.controller == nullptr) return {{"ok", false}, {"error", "no instance"}};
        mView = mInstance.controller->createView(Vst::ViewType::kEditor);
        if (mView == nullptr) return {{"ok", false}, {"error", "no view"}};
        void* obj = nullptr;
        if (mView->queryInterface(IPlugViewContentScaleSupport_iid, &obj) == kResultOk) {
            auto* scaling = static_cast<IPlugViewContentScaleSupport*>(obj);
            scaling->setContentScaleFactor(static_cast<float>(scale));
            scaling->release();
        }
        ViewRect size;
        mView->getSize(&size);
        ResizeWindow(size.getWidth(), size.getHeight());
        mView->setFrame(&mFrame);
        const tresult attached =
            mView->attached(reinterpret_cast<void*>(mArea), kPlatformTypeX11EmbedWindowID);
        if (attached != kResultOk) {
            mView->setFrame(nullptr);
            mView->release();
            mView = nullptr;
            return {{"ok", false}, {"error", "attached failed"}};
        }
        return {{"ok", true}, {"width", size.getWidth()}, {"height", size.getHeight()}};
    }

    // Creates the instance and starts playing it.
    bool AddInstance(std::string& error) {
        if (!mInstance.Create(mModule, error)) return false;
        if (!mInstance.Start(kRate, kBlock)) {
            error = "the instance did not start";
            return false;
        }
        mStop = false;
        mAudio = std::thread([this] { AudioLoop(); });
        return true;
    }

    void StopAudio() {
        mStop = true;
        if (mAudio.joinable()) mAudio.join();
        mInstance.Stop();
    }

    json Remove(bool instanceFirst) {
        if (mInstance.component == nullptr) return {{"ok", false}, {"error", "no instance"}};
        StopAudio();
        if (instanceFirst) mInstance.Destroy();
        if (mView != nullptr) Close();
        mInstance.Destroy();
        return {{"ok", true}};
    }

    json Close() {
        if (mClient != 0) {
            XSelectInput(mX, mClient, NoEventMask);
            XUnmapWindow(mX, mClient);
            XReparentWindow(mX, mClient, DefaultRootWindow(mX), 0, 0);
            XSync(mX, False);
            mClient = 0;
        }
        mView->removed();
        mView->setFrame(nullptr);
        const uint32 left = mView->release();
        mView = nullptr;
        return {{"ok", true}, {"refs", left}};
    }

    json Show(bool show) {
        if (mGtk2) {
            mGtkWindow.Show(show);
        } else if (show) {
            XMapWindow(mX, mTop);
        } else {
            XUnmapWindow(mX, mTop);
        }
        XSync(mX, False);
        return {{"ok", true}};
    }

    void ResizeWindow(int w, int h) {
        if (w <= 0 || h <= 0) return;
        if (mGtk2) {
            mGtkWindow.Resize(w, h);
        } else {
            XResizeWindow(mX, mTop, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XResizeWindow(mX, mArea, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
        XSync(mX, False);
    }

    json Shot(const std::string& path) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(mX, mArea, &a) == 0) return {{"colours", 0}};
        XImage* image = XGetImage(mX, mArea, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) return {{"colours", 0}};
        std::unordered_set<std::uint32_t> colours;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(a.width) *
                                       static_cast<std::size_t>(a.height) * 3);
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const auto r = static_cast<unsigned char>((p & image->red_mask) >> 16);
                const auto g = static_cast<unsigned char>((p & image->green_mask) >> 8);
                const auto b = static_cast<unsigned char>(p & image->blue_mask);
                colours.insert((static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                               b);
                unsigned char* out = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                           static_cast<std::size_t>(x)) *
                                          3];
                out[0] = r;
                out[1] = g;
                out[2] = b;
            }
        }
        XDestroyImage(image);
        if (!path.empty()) stbi_write_png(path.c_str(), a.width, a.height, 3, rgb.data(), a.width * 3);
        return {{"colours", colours.size()}, {"width", a.width}, {"height", a.height}};
    }

    json Click(int x, int y) {
        // A window manager gives the window clicked in the focus; a toolkit window waits for it.
        // Xvfb runs no manager: this host does it.
        if (mGtk2) TakeFocusAsAWindowManager();
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(mX, mArea, DefaultRootWindow(mX), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(mX, DefaultScreen(mX), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(mX, 1, True, CurrentTime);
        XTestFakeButtonEvent(mX, 1, False, CurrentTime);
        XSync(mX, False);
        return {{"ok", true}};
    }

    // What a window manager does for a GTK window clicked in: the focus on the window, with a
    // time just before the click's, and WM_TAKE_FOCUS, on which GTK 2 moves the focus to a hidden
    // window of its own that no pointer is in. Keys then reach the window's key handler wherever the pointer
    // rests, and the editor's windows only by the socket (or by a focus the editor takes).
    void TakeFocusAsAWindowManager() {
        // The server's time now, from a property change on a window of this program's own.
        XChangeProperty(mX, mClock, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent changed;
        XWindowEvent(mX, mClock, PropertyChangeMask, &changed);
        const Time now = changed.xproperty.time;
        XSetInputFocus(mX, mTop, RevertToParent, now);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = mTop;
        message.xclient.message_type = XInternAtom(mX, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(XInternAtom(mX, "WM_TAKE_FOCUS", False));
        message.xclient.data.l[1] = static_cast<long>(now);
        XSendEvent(mX, mTop, False, NoEventMask, &message);
        XSync(mX, False);
    }

    json Key(const std::string& name) {
        const KeySym keysym = XStringToKeysym(name.c_str());
        const KeyCode code = keysym != NoSymbol ? XKeysymToKeycode(mX, keysym) : 0;
        if (code == 0) return {{"ok", false}, {"error", "no such key"}};
        XTestFakeKeyEvent(mX, code, True, CurrentTime);
        XTestFakeKeyEvent(mX, code, False, CurrentTime);
        XSync(mX, False);
        return {{"ok", true}};
    }

    void ReadXEvents() {
        while (XPending(mX) > 0) {
            XEvent event;
            XNextEvent(mX, &event);
            // The first window made in ours becomes the client, as JUCE takes it.
            if (mJuce && event.type == CreateNotify && event.xcreatewindow.parent == mArea && mClient == 0) {
                mClient = event.xcreatewindow.window;
                XSelectInput(mX, mClient, StructureNotifyMask);
            }
            if (event.type != KeyPress && event.type != KeyRelease) continue;
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            mKeys.push_back({{"press", event.type == KeyPress},
                             {"keysym", name != nullptr ? name : ""},
                             {"sent", event.xkey.send_event != 0},
                             {"state", event.xkey.state}});
        }
    }

    // True when `window` lies below `ancestor`.
    bool Inside(Window window, Window ancestor) {
        for (int depth = 0; depth < 64 && window != 0; ++depth) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(mX, window, &root, &parent, &children, &count) == 0) return false;
            if (children != nullptr) XFree(children);
            if (parent == ancestor) return true;
            if (parent == root) return false;
            window = parent;
        }
        return false;
    }

    static json Helpers() {
        json out = json::array();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // pid (comm) state ppid ...; comm may hold blanks, so it is read up to its last ')'.
            const auto open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state;
            long ppid = 0;
            rest >> state >> ppid;
            if (ppid != ::getpid() || line.substr(open + 1, close - open - 1) != "halvora-editor") continue;
            out.push_back({{"pid", std::stol(line.substr(0, open))}, {"state", state}});
        }
        return out;
    }

    static long ResidentKb() {
        std::ifstream statm("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * (::sysconf(_SC_PAGESIZE) / 1024);
    }

    // Blocks at the pace of a sound card: an instrument holds a note, an effect gets a tone.
    void AudioLoop() {
        const bool effect = mInstance.inputChannels > 0;
        Block block(mInstance.inputChannels, 2, kBlock, Vst::kSample32);
        auto next = std::chrono::steady_clock::now();
        long phase = 0;
        for (long n = 0; !mStop; ++n) {
            if (effect) {
                block.FillInput(
                    [&](int, int i) { return 0.25 * std::sin(2.0 * M_PI * 440.0 * (phase + i) / kRate); },
                    kBlock);
                phase += kBlock;
            } else if (n == 0 && !mNoNote) {
                Vst::Event note = NoteOn(0, 60, 0.8f);
                block.inEvents.addEvent(note);
            }
            {
                // A test tool's audio thread: the lock is held for a copy at most.
                const std::lock_guard<std::mutex> lock(mPendingMutex);
                for (const auto& [id, value] : mPendingParams)
                    block.inParams.Add(id, 0, value);
                mPendingParams.clear();
            }
            block.Process(mInstance, kBlock);
            block.inParams.Clear();
            block.inEvents.Clear();
            block.outEvents.Clear();
            block.outParams.Clear();
            const double peak = block.Peak(kBlock);
            double seen = mPeak.load();
            while (peak > seen && !mPeak.compare_exchange_weak(seen, peak)) {
            }
            ++mBlocks;
            next += std::chrono::microseconds(static_cast<long>(1e6 * kBlock / kRate));
            std::this_thread::sleep_until(next);
        }
    }

    bool mGtk2;
    bool mJuce;
    bool mNoNote;
    Gtk2WindowOptions mGtkOptions;
    Module mModule;
    Instance mInstance;
    RunLoop mLoop;
    GlibRunLoop mGlibLoop; // --gtk2
    PlugFrame mFrame;
    Gtk2Window mGtkWindow;
    Display* mX = nullptr;
    Window mTop = 0, mArea = 0;
    Window mClient = 0; // --juce: the window embedded in ours
    Window mClock = 0;  // never shown: its property changes tell the server's time
    IPlugView* mView = nullptr;
    json mKeys = json::array();
    std::thread mAudio;
    std::atomic<bool> mStop{false};
    std::atomic<long> mBlocks{0};
    std::atomic<double> mPeak{0.0};
    // Parameter changes for the processor's next block (`param ... processor`).
    std::mutex mPendingMutex;
    std::vector<std::pair<Vst::ParamID, double>> mPendingParams;
};

} // namespace
} // namespace hlv::vst3host

int main(int argc, char** argv) {
    hlv::vst3host::HostOptions options;
    std::string bundle;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gtk2") {
            options.gtk2 = true;
        } else if (arg == "--socket-goes-with-plug") {
            options.socketGoesWithPlug = true;
        } else if (arg == "--bindings") {
            options.bindings = true;
        } else if (arg == "--juce") {
            options.juce = true;
        } else if (arg == "--no-note") {
            options.noNote = true;
        } else {
            bundle = arg;
        }
    }
    if (bundle.empty() || (options.juce && options.gtk2) ||
        ((options.socketGoesWithPlug || options.bindings) && !options.gtk2)) {
        std::fprintf(stderr, "usage: vst3-editor-host [--gtk2 [--socket-goes-with-plug] [--bindings] | "
                             "--juce] [--no-note] <bundle.vst3>\n");
        return 2;
    }
    hlv::vst3host::EditorHost host(options, bundle);
    const auto started = host.Start();
    std::cout << started.dump() << std::endl;
    if (!started.value("ready", false)) return 1;
    host.Run();
    host.Stop();
    return 0;
}
