// One running copy: the lock decides atomically, a later copy reaches the first through its
// socket (to bring it forward, or to have it write a screenshot and say how that went), a
// crashed copy's leftovers block nobody, and of many copies started at once exactly one becomes
// the first. The first copy never waits for a peer: silent, slow or too many clients and a
// lack of descriptors leave it free, and every request is answered or waits its turn. A later
// start names its picture's file as another process would open it.
#include "platform/single-instance.h"
#include "tests/support/scope-exit.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace hlv::platform {
namespace {

using Role = SingleInstance::Role;

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// The requests the first copy takes each time its descriptor is readable, until `enough` holds
// of all taken so far or the guard time has passed.
std::vector<InstanceRequest> TakeUntil(SingleInstance& first,
                                       const std::function<bool(const std::vector<InstanceRequest>&)>& enough,
                                       int guardMs = 10000) {
    std::vector<InstanceRequest> taken;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!enough(taken)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Readable(first.WatchFd(), static_cast<int>(left.count()))) break;
        std::string trouble;
        for (InstanceRequest& request : first.TakeRequests(trouble))
            taken.push_back(std::move(request));
    }
    return taken;
}

// The first request taken whole; kNone when none came within the guard time.
InstanceRequest NextRequest(SingleInstance& first) {
    auto taken = TakeUntil(first, [](const auto& t) { return !t.empty(); });
    return taken.empty() ? InstanceRequest() : std::move(taken.front());
}

// A client of the first copy's socket, as any local program could be.
class Client {
  public:
    explicit Client(const std::filesystem::path& socket) : mFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        mConnected = ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(mFd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return mConnected; }
    bool Send(const std::string& bytes, bool end) {
        return ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()) &&
               (!end || ::shutdown(mFd, SHUT_WR) == 0);
    }
    // Whether the first copy has ended the connection (or answered on it) by now.
    bool Ended() const { return Readable(mFd, 0); }
    // What the first copy said before it ended the connection, waiting for that end.
    std::string Answer() const {
        std::string text;
        char buf[256];
        while (Readable(mFd, 10000)) {
            const ssize_t n = ::read(mFd, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    int mFd;
    bool mConnected = false;
};

TEST(SingleInstance, FirstHoldsTheLockUntilItReleasesIt) {
    test::TempDir dir;
    SingleInstance a, b;
    std::string error;
    EXPECT_EQ(a.Acquire(dir / "run", "Halvora", error), Role::kFirst) << error;
    EXPECT_GE(a.WatchFd(), 0);
    EXPECT_EQ(b.Acquire(dir / "run", "Halvora", error), Role::kOther);
    EXPECT_EQ(b.WatchFd(), -1);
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
    EXPECT_EQ(NextRequest(first).GetKind(), InstanceRequest::Kind::kRaise);
}

TEST(SingleInstance, OtherTalkOnTheSocketIsNotARaiseRequest) {
    test::TempDir dir;
    SingleInstance first;
    std::string error;
    ASSERT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
    Client other(dir / "run" / "Halvora.sock");
    ASSERT_TRUE(other.Connected());
    ASSERT_TRUE(other.Send("quit\n", true));
    const auto taken = TakeUntil(first, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].GetKind(), InstanceRequest::Kind::kNone);
    EXPECT_EQ(other.Answer(), "") << "ended without a word";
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
    InstanceRequest Take() { return NextRequest(mFirst); }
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

// Clients that connect and send nothing, or send their request slowly, hold up neither the
// first copy nor the requests queued behind them: it takes what has come and goes on. (It used to
// wait up to 200 ms for each connection's bytes, and dropped a slow one.)
TEST(SingleInstance, SilentOrSlowClientsHoldUpNeitherTheFirstCopyNorOtherRequests) {
    test::TempDir dir;
    RequestListener::Limits limits;
    limits.requestMs = 600000; // no deadline within the test: the clients decide what happens
    SingleInstance first(limits);
    std::string error;
    ASSERT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
    const auto socket = dir / "run" / "Halvora.sock";
    Client silent(socket), slow(socket), raise(socket);
    ASSERT_TRUE(silent.Connected() && slow.Connected() && raise.Connected());
    const auto file = dir / "slow shot.png";
    const std::string request = kInstanceScreenshotRequest + file.string();
    ASSERT_TRUE(slow.Send(request.substr(0, 14), false));
    ASSERT_TRUE(raise.Send(kInstanceRaiseRequest, true));

    const auto taken = TakeUntil(first, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].GetKind(), InstanceRequest::Kind::kRaise);
    EXPECT_FALSE(silent.Ended());
    EXPECT_FALSE(slow.Ended());

    ASSERT_TRUE(slow.Send(request.substr(14), true));
    InstanceRequest shot = NextRequest(first);
    ASSERT_EQ(shot.GetKind(), InstanceRequest::Kind::kScreenshot);
    EXPECT_EQ(shot.Path(), file);
    shot.Answer(true, "");
    EXPECT_EQ(slow.Answer(), kInstanceWrittenAnswer);
    EXPECT_FALSE(silent.Ended());
}

// A connection has a limited time to bring its whole request; then what came counts: a raise
// request without its end still raises (an older copy's came so), a screenshot request without
// its end is refused (its path may be cut short, naming another file), anything else is dropped.
TEST(SingleInstance, AConnectionThatDoesNotEndItsRequestInTimeIsEnded) {
    using Kind = InstanceRequest::Kind;
    struct Row {
        const char* name;
        std::string sent;
        Kind kind;
        std::string answer;
    };
    const Row rows[] = {
        {"silent", "", Kind::kNone, ""},
        {"raise without its end", kInstanceRaiseRequest, Kind::kRaise, ""},
        {"screenshot without its end", std::string(kInstanceScreenshotRequest) + "/tmp/pictures/sh", Kind::kNone,
         "failed\nthe request did not arrive whole in time"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        RequestListener::Limits limits;
        limits.requestMs = 50;
        SingleInstance first(limits);
        std::string error;
        ASSERT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
        Client client(dir / "run" / "Halvora.sock");
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(row.sent, false));
        // Nothing more arrives: the deadline itself wakes the first copy.
        const auto taken = TakeUntil(first, [](const auto& t) { return !t.empty(); });
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].GetKind(), row.kind);
        EXPECT_EQ(client.Answer(), row.answer);
    }
}

// Every descriptor this process may have is taken, until the object ends.
class DescriptorsUsedUp {
  public:
    DescriptorsUsedUp() {
        ::getrlimit(RLIMIT_NOFILE, &mLimit);
        rlimit low = mLimit;
        low.rlim_cur = std::min<rlim_t>(mLimit.rlim_cur, 256); // quick to fill
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            mFds.push_back(fd);
        mErrno = errno;
    }
    ~DescriptorsUsedUp() { Free(); }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;
    bool UsedUp() const { return mErrno == EMFILE; }
    void Free() {
        for (int fd : mFds)
            ::close(fd);
        mFds.clear();
        ::setrlimit(RLIMIT_NOFILE, &mLimit);
    }

  private:
    rlimit mLimit{};
    std::vector<int> mFds;
    int mErrno = 0;
};

// Out of descriptors, taking a connection fails while it stays queued and the socket readable.
// The first copy stops watching the socket for a while rather than being called again at once
// for as long as the lack lasts (the UI thread spun at 100 % for good), says so once, and takes
// the request when descriptors are free again.
TEST(SingleInstance, OutOfDescriptorsTheSocketRestsAndItsRequestsWait) {
    struct Row {
        const char* name;
        int pauseMs;
    };
    const Row rows[] = {{"a long pause: the socket rests", 600000}, {"a short pause: tried again", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        RequestListener::Limits limits;
        limits.pauseMs = row.pauseMs;
        SingleInstance first(limits);
        std::string error;
        ASSERT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
        Client client(dir / "run" / "Halvora.sock");
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(kInstanceRaiseRequest, true));
        ASSERT_TRUE(Readable(first.WatchFd(), 10000));

        DescriptorsUsedUp used;
        ASSERT_TRUE(used.UsedUp());
        std::string trouble;
        EXPECT_TRUE(first.TakeRequests(trouble).empty());
        EXPECT_EQ(trouble, "accept: Too many open files; new requests wait");
        if (row.pauseMs > 60000) {
            EXPECT_FALSE(Readable(first.WatchFd(), 0)) << "the socket is not watched";
            EXPECT_FALSE(client.Ended()) << "the request waits";
            continue;
        }
        // Tried again after the pause, still in vain: said once.
        ASSERT_TRUE(Readable(first.WatchFd(), 10000));
        trouble.clear();
        EXPECT_TRUE(first.TakeRequests(trouble).empty());
        EXPECT_EQ(trouble, "");
        used.Free();
        EXPECT_EQ(NextRequest(first).GetKind(), InstanceRequest::Kind::kRaise);
    }
}

// Only so many connections are open at once, being read or waiting for their answer; the rest
// wait in the socket's queue and are taken as answers close connections. So requests cannot use
// up the descriptors the program needs for its own work (about a thousand waiting pictures left
// none, not even to write them).
TEST(SingleInstance, ConnectionsBeyondTheLimitWaitTheirTurn) {
    test::TempDir dir;
    RequestListener::Limits limits;
    limits.maxConnections = 2;
    limits.pauseMs = 1;
    SingleInstance first(limits);
    std::string error;
    ASSERT_EQ(first.Acquire(dir / "run", "Halvora", error), Role::kFirst);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(dir / "run" / "Halvora.sock"));
        ASSERT_TRUE(clients.back()->Connected());
        ASSERT_TRUE(clients.back()->Send(kInstanceScreenshotRequest + (dir / std::to_string(i)).string(), true));
    }
    auto taken = TakeUntil(first, [](const auto& t) { return t.size() >= 2; });
    ASSERT_EQ(taken.size(), 2u);
    // The socket is looked at again after each pause; the third stays queued meanwhile.
    for (int look = 0; look < 20; ++look) {
        ASSERT_TRUE(Readable(first.WatchFd(), 10000));
        std::string trouble;
        EXPECT_TRUE(first.TakeRequests(trouble).empty());
        EXPECT_EQ(trouble, "");
    }
    EXPECT_FALSE(clients[2]->Ended());
    taken[0].Answer(true, "");
    InstanceRequest third = NextRequest(first);
    ASSERT_EQ(third.GetKind(), InstanceRequest::Kind::kScreenshot);
    EXPECT_EQ(third.Path(), dir / "2");
    EXPECT_EQ(clients[0]->Answer(), kInstanceWrittenAnswer);
}

// A later start sends its picture's path as another process opens it: every link followed, those
// into this process's own descriptors (/dev/stdout is /proc/self/fd/1) included; a file not there
// yet by its folder's resolved name. A file that no other process can open by name is refused.
TEST(SingleInstance, APathIsResolvedAsAnotherProcessWouldOpenIt) {
    test::TempDir dir;
    const auto real = std::filesystem::canonical(dir.Path());
    std::filesystem::create_directories(real / "pictures");
    std::ofstream(real / "pictures" / "there.png") << "a picture";
    std::filesystem::create_directory_symlink(real / "pictures", real / "link-to-folder");
    std::filesystem::create_symlink("pictures/there.png", real / "relative-link.png");
    std::filesystem::create_symlink(real / "pictures" / "new.png", real / "link-to-nothing.png");
    std::filesystem::create_symlink("loop-b", real / "loop-a");
    std::filesystem::create_symlink("loop-a", real / "loop-b");
    const int there = ::open((real / "pictures" / "there.png").c_str(), O_RDONLY | O_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    // Removed while open: its link reads "<path> (deleted)", which may name another file.
    const int gone = ::open((real / "gone.png").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::unlink((real / "gone.png").c_str());
    const int decoyed = ::open((real / "decoy.png").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::unlink((real / "decoy.png").c_str());
    std::ofstream(real / "decoy.png (deleted)") << "another file";
    const test::ScopeExit closeAll([&] {
        for (int fd : {there, pipeFds[0], pipeFds[1], gone, decoyed})
            ::close(fd);
    });
    const auto byFd = [](int fd) { return std::filesystem::path("/proc/self/fd") / std::to_string(fd); };
    const std::string noName =
        "it names no file another process can open (a pipe, a socket, or a file removed while open)";
    struct Row {
        std::filesystem::path given;
        std::filesystem::path resolved;
        std::string error;
    };
    const Row rows[] = {
        {real / "link-to-folder" / "there.png", real / "pictures" / "there.png", ""},
        {real / "relative-link.png", real / "pictures" / "there.png", ""},
        {byFd(there), real / "pictures" / "there.png", ""},
        {real / "link-to-folder" / "new.png", real / "pictures" / "new.png", ""},
        {real / "link-to-nothing.png", real / "pictures" / "new.png", ""},
        {byFd(pipeFds[1]), "", noName},
        {byFd(gone), "", noName},
        {byFd(decoyed), "", noName},
        {real / "missing" / "new.png", "", "cannot resolve the folder: No such file or directory"},
        {real / "loop-a", "", "cannot resolve the path: Too many levels of symbolic links"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        std::filesystem::path resolved;
        std::string error;
        EXPECT_EQ(ResolveForAnotherProcess(row.given, resolved, error), row.error.empty());
        EXPECT_EQ(error, row.error);
        if (row.error.empty()) EXPECT_EQ(resolved, row.resolved);
    }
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
    EXPECT_GE(first.WatchFd(), 0) << error;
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
