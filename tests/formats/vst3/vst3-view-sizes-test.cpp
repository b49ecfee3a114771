// What the VST3 wrapper takes from its surroundings for the editor's sizes: the X server, which
// creating a plug-in never waits on and the first editor waits on only so long, and the host's
// scale factor, which is taken within bounds however absurd.
#include "formats/vst3/vst3-plugin.h"
#include "formats/vst3/vst3-view.h"
#include "tests/formats/vst3/wrapper-fixture.h"

#include "tests/support/log-capture.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;
using harness::Wrapper;

// An X display that takes connections and never answers them, as a stopped or hung server does:
// a socket listening at /tmp/.X11-unix/X<n> that nothing reads, its number claimed by a lock
// file as X servers claim theirs. Closing it ends every connection waiting on it.
class SilentXDisplay {
public:
    SilentXDisplay() {
        ::mkdir("/tmp/.X11-unix", 01777);
        const int first = 500 + static_cast<int>(::getpid() % 400);
        for (int i = 0; i < 400 && mFd < 0; ++i) Claim(500 + (first - 500 + i) % 400);
    }
    ~SilentXDisplay() { Close(); }
    SilentXDisplay(const SilentXDisplay&) = delete;
    SilentXDisplay& operator=(const SilentXDisplay&) = delete;

    bool Ok() const { return mFd >= 0; }
    const std::string& Name() const { return mName; }
    void Close() {
        if (mFd < 0) return;
        ::close(mFd);
        ::unlink(mSocket.c_str());
        ::unlink(mLock.c_str());
        mFd = -1;
    }

private:
    void Claim(int n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const int lockFd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFd < 0) return;
        char pid[16];
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
        const bool written = ::write(lockFd, pid, static_cast<std::size_t>(length)) == length;
        ::close(lockFd);
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!written || fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0) {
            if (fd >= 0) ::close(fd);
            ::unlink(lock.c_str());
            return;
        }
        mFd = fd;
        mSocket = path;
        mLock = lock;
        mName = ":" + std::to_string(n);
    }

    int mFd = -1;
    std::string mSocket, mLock, mName;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (mOld) {
            ::setenv(mName, mOld->c_str(), 1);
        } else {
            ::unsetenv(mName);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};

bool LogHas(const test::LogCapture& log, const std::string& part) {
    for (const auto& line : log.Lines()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// A host that only scans, renders or checks plug-ins creates them with DISPLAY naming a server
// that may have stopped. Creating and initializing never waits on it; the first editor asked for
// waits a bounded time and then offers the default size, not brought within any screen.
TEST(Vst3ViewSizes, AnXServerThatDoesNotAnswerHoldsUpNeitherTheInstanceNorItsFirstEditor) {
    SilentXDisplay silent;
    ASSERT_TRUE(silent.Ok());
    const ScopedEnv display("DISPLAY", silent.Name());
    test::LogCapture log;
    // On a thread of its own: a creation that waits on the server would hold the test for ever.
    auto created = std::async(std::launch::async, [] { return std::make_unique<Wrapper>(InstrumentClass()); });
    const bool done = created.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!done) silent.Close(); // the connection waiting on it ends, and the creation with it
    const std::unique_ptr<Wrapper> w = created.get();
    ASSERT_TRUE(done) << "initialize waited on the X server";

    IPlugView* view = w->in.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(std::make_pair(size.getWidth(), size.getHeight()), std::make_pair(1180, 760));
    EXPECT_TRUE(LogHas(log, "VST3: the X display \"" + silent.Name() + "\" did not answer within 2000 ms; " +
                                "the editor's sizes are not brought within the screen"));
    view->release();
}

int NearPixel(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

// Hosts give scale factors of 1 to 4 or so. One far beyond (a host's mistake) is taken within
// the bounds: the sizes the host is offered, multiplied by it, stay whole numbers of pixels.
TEST(Vst3ViewSizes, AScaleFactorBeyondSenseIsTakenWithinBounds) {
    struct Case {
        float factor;
        double taken;
    };
    for (const Case& c : {Case{1e9f, 8.0}, Case{3e38f, 8.0}, Case{1e-30f, 0.25}, Case{1.5f, 1.5}}) {
        SCOPED_TRACE(c.factor);
        Wrapper w(InstrumentClass());
        IPlugView* view = w.in.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        void* obj = nullptr;
        ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, &obj), kResultOk);
        auto* scaling = static_cast<IPlugViewContentScaleSupport*>(obj);
        EXPECT_EQ(scaling->setContentScaleFactor(c.factor), kResultOk);
        scaling->release();
        // The view is the editor's host window: with it open, the host is offered physical sizes.
        auto* window = static_cast<Vst3View*>(view);
        w.OnUiThread([&] { w.Plugin().OpenEditor(window); });
        ViewRect rect(0, 0, 1, 1);
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_EQ(std::make_pair(rect.getWidth(), rect.getHeight()),
                  std::make_pair(NearPixel(910 * c.taken), NearPixel(650 * c.taken)));
        w.OnUiThread([&] { w.Plugin().CloseEditor(); });
        view->release();
    }
}

} // namespace
} // namespace hlv::vst3
