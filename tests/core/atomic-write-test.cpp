#include "core/atomic-write.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Only the named entries are in the folder: no ".hlv-install-" leftovers.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicWrite, WritesReplacesOrRefusesAndLeavesNoTemporaryFolder) {
    struct Case {
        const char* name;
        bool existing;
        bool replace;
        bool ok;
        int error;
        const char* content;
    };
    for (const Case c : {Case{"new, no replace", false, false, true, 0, "new"},
                         Case{"new, replace", false, true, true, 0, "new"},
                         Case{"existing, replace", true, true, true, 0, "new"},
                         Case{"existing, no replace", true, false, false, EEXIST, "old old old"}})
    for (const AtomicSync sync : {AtomicSync::kNow, AtomicSync::kLater}) {
        SCOPED_TRACE(sync == AtomicSync::kNow ? "synced" : "sync later");
        test::TempDir dir;
        const fs::path target = dir / "patch.hvp";
        if (c.existing) std::ofstream(target) << "old old old";
        std::error_code error;
        EXPECT_EQ(WriteFileAtomic(target, "new", c.replace, error, sync), c.ok) << c.name;
        EXPECT_EQ(error.value(), c.error) << c.name;
        if (c.error != 0) {
            EXPECT_EQ(error, std::errc::file_exists) << c.name;
        }
        EXPECT_EQ(ReadText(target), c.content) << c.name;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"patch.hvp"}) << c.name;
    }
}

TEST(AtomicWrite, SyncFileSystemNeedsAPathThatExists) {
    test::TempDir dir;
    std::error_code error;
    EXPECT_TRUE(SyncFileSystem(dir.Path(), error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(SyncFileSystem(dir / "missing", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(AtomicWrite, MissingParentFolderFailsWithTheSystemsErrorAndCreatesNothing) {
    test::TempDir dir;
    std::error_code error;
    EXPECT_FALSE(WriteFileAtomicReplace(dir / "none" / "a.json", "x", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(AtomicWrite, TargetThatIsAFolderFailsAndStaysAFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "t" / "inner");
    std::error_code error;
    EXPECT_FALSE(WriteFileAtomicReplace(dir / "t", "x", error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(dir / "t" / "inner"));
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"t"});
}

TEST(AtomicWrite, ConcurrentWritersWithoutReplaceCreateTheFileExactlyOnce) {
    test::TempDir dir;
    const fs::path target = dir / "manifest.json";
    std::atomic<int> created{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::error_code error;
            if (WriteFileAtomic(target, "writer " + std::to_string(t), false, error)) {
                ++created;
            } else if (error == std::errc::file_exists) {
                ++refused;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(created.load(), 1);
    EXPECT_EQ(refused.load(), 7);
    EXPECT_EQ(ReadText(target).rfind("writer ", 0), 0u);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"manifest.json"});
}

TEST(AtomicWrite, AProcessKilledMidWriteLeavesTheOldOrTheNewFileWhole) {
    test::TempDir dir;
    const fs::path target = dir / "cache.json";
    const std::string a(1 << 20, 'A');
    const std::string b(1 << 20, 'B');
    std::ofstream(target, std::ios::binary) << a;
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) {
                std::error_code error;
                WriteFileAtomicReplace(target, (i % 2) ? a : b, error);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 4));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string now = ReadText(target);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": size " << now.size();
    }
}

TEST(AtomicWrite, ThroughALinkReplacesTheFileItNamesAndKeepsTheLinks) {
    // Links made by hand: relative and absolute, to a file elsewhere, and a chain of two.
    struct Case {
        const char* name;
        bool chain;
        bool absolute;
    };
    for (const Case c : {Case{"relative link", false, false}, Case{"absolute link", false, true},
                         Case{"chain of two", true, false}}) {
        test::TempDir dir;
        fs::create_directories(dir / "lib");
        fs::create_directories(dir / "elsewhere");
        const fs::path file = dir / "elsewhere" / "real.hvp";
        std::ofstream(file) << "old";
        const fs::path link = dir / "lib" / "patch.hvp";
        if (c.chain) {
            fs::create_symlink("../elsewhere/real.hvp", dir / "lib" / "middle.hvp");
            fs::create_symlink("middle.hvp", link);
        } else {
            fs::create_symlink(c.absolute ? file : fs::path("../elsewhere/real.hvp"), link);
        }
        std::error_code error;
        ASSERT_TRUE(WriteFileAtomicReplaceThroughLink(link, "new", error)) << c.name << ": " << error.message();
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_EQ(ReadText(file), "new") << c.name;
        EXPECT_FALSE(fs::is_symlink(file)) << c.name;
        EXPECT_EQ(Entries(dir / "elsewhere"), std::vector<std::string>{"real.hvp"}) << c.name;
        EXPECT_EQ(Entries(dir / "lib").size(), c.chain ? 2u : 1u) << c.name;
    }
}

TEST(AtomicWrite, ThroughALinkWritesPlainAndNewFilesAndRefusesLinkLoops) {
    test::TempDir dir;
    std::error_code error;
    ASSERT_TRUE(WriteFileAtomicReplaceThroughLink(dir / "plain.hvp", "one", error));
    ASSERT_TRUE(WriteFileAtomicReplaceThroughLink(dir / "plain.hvp", "two", error));
    EXPECT_EQ(ReadText(dir / "plain.hvp"), "two");

    // A dangling link is written through, as opening it for writing would.
    fs::create_symlink("target.hvp", dir / "dangling.hvp");
    ASSERT_TRUE(WriteFileAtomicReplaceThroughLink(dir / "dangling.hvp", "made", error));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.hvp"));
    EXPECT_EQ(ReadText(dir / "target.hvp"), "made");

    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    EXPECT_FALSE(WriteFileAtomicReplaceThroughLink(dir / "loop-a", "x", error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    EXPECT_TRUE(fs::is_symlink(dir / "loop-a"));
    EXPECT_EQ(Entries(dir.Path()),
              (std::vector<std::string>{"dangling.hvp", "loop-a", "loop-b", "plain.hvp", "target.hvp"}));
}

// Sets a file's or folder's times back, as if it had been left there that long ago.
void AgeLeftover(const fs::path& path, std::chrono::seconds age) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec then{now.tv_sec - static_cast<time_t>(age.count()), now.tv_nsec};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<fs::path> WriteFoldersIn(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (IsWriteFolderName(e.path().filename().string())) found.push_back(e.path());
    return found;
}

// A writer killed with SIGKILL in the middle of a save, as a crashed host is: started again
// until one leaves its temporary folder behind (it is killed as soon as a folder appears).
fs::path KillAWriterMidSave(const fs::path& dir, const fs::path& target) {
    const std::string big(8 << 20, 'x');
    for (int round = 0; round < 50; ++round) {
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_ONLYDIR) < 0) return {};
        const pid_t pid = fork();
        if (pid == 0) {
            for (;;) {
                std::error_code error;
                WriteFileAtomicReplace(target, big, error);
            }
        }
        alignas(inotify_event) char events[4096];
        fs::path folder;
        while (folder.empty()) {
            const ssize_t n = read(watch, events, sizeof events);
            if (n <= 0) break;
            for (char* p = events; p < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if ((e->mask & IN_ISDIR) != 0 && e->len > 0 && IsWriteFolderName(e->name)) folder = dir / e->name;
                p += sizeof(inotify_event) + e->len;
            }
        }
        // The folder appears before its file: wait until the writer is inside it, so that a
        // loaded machine does not kill it every time between the two.
        std::error_code ignored;
        while (!folder.empty() && fs::exists(folder, ignored) && !fs::exists(folder / "content", ignored)) {
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(watch);
        // Killed between making its folder and writing into it: nothing to learn from, try again.
        const auto left = WriteFoldersIn(dir);
        for (const auto& found : left)
            if (fs::exists(found / "content")) return found;
        for (const auto& found : left) fs::remove_all(found);
    }
    return {};
}

TEST(AtomicWrite, AFolderAKilledSaveLeftIsRemovedByALaterWriteThereOnceItIsStale) {
    test::TempDir dir;
    const fs::path target = dir / "Deep.hvp";
    const fs::path leftover = KillAWriterMidSave(dir.Path(), target);
    ASSERT_FALSE(leftover.empty()) << "no writer was caught inside its temporary folder";
    ASSERT_TRUE(fs::exists(leftover / "content"));

    // Moments later another save may still be running there: nothing is touched yet.
    std::error_code error;
    ASSERT_TRUE(WriteFileAtomicReplace(target, "saved", error)) << error.message();
    EXPECT_TRUE(fs::exists(leftover / "content"));

    AgeLeftover(leftover / "content", kStaleWriteFolderAge + std::chrono::seconds(1));
    AgeLeftover(leftover, kStaleWriteFolderAge + std::chrono::seconds(1));
    ASSERT_TRUE(WriteFileAtomicReplace(target, "saved again", error)) << error.message();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"Deep.hvp"});
    EXPECT_EQ(ReadText(target), "saved again");
}

TEST(AtomicWrite, OnlyStaleFoldersOfOurOwnShapeAreEverRemoved) {
    test::TempDir dir, elsewhere;
    const auto stale = kStaleWriteFolderAge + std::chrono::seconds(1);
    const auto make = [&](const std::string& name, const std::vector<std::string>& files, bool old) {
        fs::create_directory(dir / name);
        for (const auto& f : files) std::ofstream(dir / name / f) << "partial";
        if (old) {
            for (const auto& f : files)
                AgeLeftover(dir / name / f, stale);
            AgeLeftover(dir / name, stale);
        }
    };
    make(".hlv-install-123456789-0", {"content"}, true);     // a killed save: removed
    make(".hlv-install--42-7", {}, true);                    // killed before writing: removed
    make(".hlv-install-99-1", {"content"}, false);           // a save still running: kept
    make(".hlv-install-98-2", {"content", "notes"}, true);   // something we did not write: kept
    make(".hlv-install-x-3", {"content"}, true);             // not our name: kept
    make(".hlv-install-97", {"content"}, true);              // not our name: kept
    std::ofstream(elsewhere / "content") << "someone's";
    AgeLeftover(elsewhere / "content", stale);
    fs::create_directory_symlink(elsewhere.Path(), dir / ".hlv-install-96-4"); // a link: kept, not followed
    std::ofstream(dir / ".hlv-install-95-5") << "a file";                      // no folder: kept
    AgeLeftover(dir / ".hlv-install-95-5", stale);

    EXPECT_EQ(RemoveStaleWriteFolders(dir.Path()), 2u);
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{".hlv-install-95-5", ".hlv-install-96-4",
                                                              ".hlv-install-97", ".hlv-install-98-2",
                                                              ".hlv-install-99-1", ".hlv-install-x-3"}));
    EXPECT_EQ(ReadText(elsewhere / "content"), "someone's");
}

} // namespace
} // namespace hlv
