// One running copy: the lock decides atomically, a later copy reaches the first through its
// socket (to bring it forward, or to have it write a screenshot and say how that went), a
// crashed copy's leftovers block nobody, and of many copies started at once exactly one becomes
// the first.
#include "platform/single-instance.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <vector>

namespace hlv::platform {
namespace {

using Role = SingleInstance::Role;

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

TEST(SingleInstance, FirstHoldsTheLockUntilItReleasesIt) {
    test::TempDir dir;
    SingleInstance a, b;
    std::string error;
    EXPECT_EQ(a.Acquire(dir / "run", "Halvora", error), Role::kFirst) << error;
    EXPECT_GE(a.ListenFd(), 0);
    EXPECT_EQ(b.Acquire(dir / "run", "Halvora", error), Role::kOther);
    EXPECT_EQ(b.ListenFd(), -1);
    // The other variant has a lock of its own.
    SingleInstance fx;
    EXPECT_EQ(fx.Acquire(dir / "run", "Halvora-FX", error), Role::kFirst);
    a.Release();
    EXPECT_EQ(b.Acquire(dir / "run", "Halvora", error), Role::kFirst);
}

TEST(SingleInstance, RaiseRequestReachesTheFirstCopy) {
    test::TempDir dir;
    SingleInstance first;
    std::string error;
    ASSERT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
    ASSERT_TRUE(SingleInstance::SendRaiseRequest(dir / "run", "Halvora", 1000, error)) << error;
    ASSERT_TRUE(Readable(first.ListenFd(), 1000));
    EXPECT_EQ(first.AcceptRequest().GetKind(), InstanceRequest::Kind::kRaise);
}

TEST(SingleInstance, OtherTalkOnTheSocketIsNotARaiseRequest) {
    test::TempDir dir;
    SingleInstance first;
    std::string error;
    ASSERT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "run" / "Halvora.sock").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(fd, "quit\n", 5), 5);
    ASSERT_TRUE(Readable(first.ListenFd(), 1000));
    EXPECT_EQ(first.AcceptRequest().GetKind(), InstanceRequest::Kind::kNone);
    ::close(fd);
}

// A first copy, and a later start asking it for a screenshot on a thread of its own (it waits
// for the answer); the test plays the first copy.
class ScreenshotAsk {
  public:
    // `name` inside the test's folder, or as it stands when `relative`.
    ScreenshotAsk(const std::string& name, int answerMs, bool relative = false)
        : mFile(relative ? std::filesystem::path(name) : mDir / name) {
        std::string error;
        mFirstOk = mFirst.Acquire(mDir / "run", "Halvora", error) == Role::kFirst;
        mSent = std::async(std::launch::async, [this, answerMs] {
            return SingleInstance::SendScreenshotRequest(mDir / "run", "Halvora", mFile, 1000, answerMs, mError);
        });
    }
    bool FirstOk() const { return mFirstOk; }
    const std::filesystem::path& File() const { return mFile; }
    // The request as the first copy takes it, once it has come.
    InstanceRequest Take() {
        if (!Readable(mFirst.ListenFd(), 10000)) return {};
        return mFirst.AcceptRequest();
    }
    // Whether the later start was told the file is written, and else why not.
    bool Written() { return mSent.get(); }
    const std::string& Error() const { return mError; }

  private:
    test::TempDir mDir;
    std::filesystem::path mFile;
    SingleInstance mFirst;
    bool mFirstOk = false;
    std::string mError;
    std::future<bool> mSent;
};

// A later start that asks for a screenshot learns from the first copy's answer whether the file
// was written: its exit code depends on it.
TEST(SingleInstance, ScreenshotRequestWaitsForTheFirstCopysAnswer) {
    struct Row {
        const char* name;
        std::function<void(InstanceRequest&)> firstCopy; // what the first copy does with the request
        bool written;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"written", [](InstanceRequest& r) { r.Answer(true, ""); }, true, ""},
        {"failed",
         [](InstanceRequest& r) { r.Answer(false, "the editor did not finish its first render in time"); },
         false, "the editor did not finish its first render in time"},
        {"dropped", [](InstanceRequest& r) { r = InstanceRequest(); }, false,
         "the running copy ended before it wrote the picture"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A file name with what a line-based request would trip over.
        ScreenshotAsk ask("shot\nraise\n.png", 30000);
        ASSERT_TRUE(ask.FirstOk());
        InstanceRequest request = ask.Take();
        ASSERT_EQ(request.GetKind(), InstanceRequest::Kind::kScreenshot);
        EXPECT_EQ(request.Path(), ask.File());
        row.firstCopy(request);
        request.Answer(true, ""); // a second answer changes nothing
        EXPECT_EQ(ask.Written(), row.written);
        EXPECT_EQ(ask.Error(), row.error);
    }
}

TEST(SingleInstance, ScreenshotRequestWithoutAnAnswerGivesUpAfterItsLimit) {
    ScreenshotAsk ask("shot.png", 1000);
    ASSERT_TRUE(ask.FirstOk());
    InstanceRequest request = ask.Take(); // held, never answered
    ASSERT_EQ(request.GetKind(), InstanceRequest::Kind::kScreenshot);
    EXPECT_FALSE(ask.Written());
    EXPECT_EQ(ask.Error(), "the running copy did not answer within 1 s");
}

// The first copy writes where the asking process resolved the path, never relative to its own
// working folder.
TEST(SingleInstance, ScreenshotRequestForARelativePathIsRefused) {
    ScreenshotAsk ask("shot.png", 30000, true);
    ASSERT_TRUE(ask.FirstOk());
    EXPECT_EQ(ask.Take().GetKind(), InstanceRequest::Kind::kNone);
    EXPECT_FALSE(ask.Written());
    EXPECT_EQ(ask.Error(), "the request named no absolute path");
}

TEST(SingleInstance, SocketLeftByACrashedCopyBlocksNobody) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "run");
    {
        // A bound socket file whose owner is gone.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir / "run" / "Halvora.sock").string();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    SingleInstance first;
    std::string error;
    EXPECT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
    EXPECT_GE(first.ListenFd(), 0) << error;
    EXPECT_TRUE(SingleInstance::SendRaiseRequest(dir / "run", "Halvora", 1000, error)) << error;
}

TEST(SingleInstance, NobodyToAskGivesUpAfterTheTimeout) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(SingleInstance::SendRaiseRequest(dir.Path(), "Halvora", 100, error));
    EXPECT_FALSE(error.empty());
}

TEST(SingleInstance, ExactlyOneOfManyCopiesStartedTogetherIsFirst) {
    constexpr int kCopies = 12;
    for (int round = 0; round < 5; ++round) {
        test::TempDir dir;
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kCopies; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                char c;
                (void)::read(gate[0], &c, 1); // all start when the gate closes
                SingleInstance instance;
                std::string error;
                const Role role = instance.Acquire(dir / "run", "Halvora", error);
                ::usleep(500 * 1000); // hold the lock while the others try
                ::_exit(static_cast<int>(role));
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        int first = 0, other = 0;
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            const int role = WEXITSTATUS(status);
            first += role == static_cast<int>(Role::kFirst);
            other += role == static_cast<int>(Role::kOther);
        }
        EXPECT_EQ(first, 1);
        EXPECT_EQ(other, kCopies - 1);
    }
}

} // namespace
} // namespace hlv::platform
