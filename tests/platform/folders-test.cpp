/*
 * Tests the platform's folder lookups. PrivateTempFolder chooses an absolute TMPDIR, then
 * XDG_RUNTIME_DIR, then a per-user folder under /tmp that counts only while its mode is 0700.
 * InstalledDataFolder maps a module's path to its data folder, and ThisModuleFile finds the
 * running program. EnvGuard records the variables a test touches and puts them back when the test
 * ends.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace hlv::platform {
namespace {

namespace fs = std::filesystem;

// Restores the environment variables a test changes.
class EnvGuard {
public:
    // The names are kept as raw pointers, so they must outlive the guard; the tests pass string
    // literals.
    explicit EnvGuard(std::vector<const char*> names) : mNames(std::move(names)) {
        for (auto* n : mNames) mSaved.push_back(GetEnv(n));
    }
    // Variables that had a value get it back, and those that were unset at the start are unset
    // again.
    ~EnvGuard() {
        for (std::size_t i = 0; i < mNames.size(); ++i) {
            if (mSaved[i]) {
                setenv(mNames[i], mSaved[i]->c_str(), 1);
            } else {
                unsetenv(mNames[i]);
            }
        }
    }

private:
    std::vector<const char*> mNames;
    // Parallel to mNames by index; nullopt means the variable was unset when the guard was made.
    std::vector<std::optional<std::string>> mSaved;
};

TEST(PrivateTempFolder, PrefersTmpdirThenTheRuntimeFolder) {
    EnvGuard guard({"TMPDIR", "XDG_RUNTIME_DIR"});
    setenv("TMPDIR", "/var/tmp/x", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/1", 1);
    EXPECT_EQ(PrivateTempFolder(), fs::path("/var/tmp/x"));
    unsetenv("TMPDIR");
    EXPECT_EQ(PrivateTempFolder(), fs::path("/run/user/1"));
    // A TMPDIR that is not absolute is skipped, and the choice falls back to XDG_RUNTIME_DIR.
    setenv("TMPDIR", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(PrivateTempFolder(), fs::path("/run/user/1"));
}

// With both variables unset, the result is /tmp/halvora-<uid>, which exists with mode 0700 after
// the call. Once it is opened to mode 0777 the function returns an empty path instead, and setting
// 0700 again makes the folder valid once more.
TEST(PrivateTempFolder, OwnFolderIsUsedOnlyWhilePrivate) {
    EnvGuard guard({"TMPDIR", "XDG_RUNTIME_DIR"});
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
    const fs::path own = fs::path("/tmp") / ("halvora-" + std::to_string(getuid()));
    const fs::path got = PrivateTempFolder();
    ASSERT_EQ(got, own);
    struct stat st {};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opened up to others, it no longer counts as private.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    EXPECT_TRUE(PrivateTempFolder().empty());
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);
    EXPECT_EQ(PrivateTempFolder(), own);
}

// A module inside "<name>.vst3/Contents/<arch>/" maps to that bundle's Contents/Resources. Any
// other module maps to share/Halvora beside its parent folder. A bare name or an empty path gives
// an empty result.
TEST(InstalledDataFolder, BundlesKeepDataInResourcesProgramsInShare) {
    const struct {
        const char* module;
        const char* folder;
    } cases[] = {
        {"/home/u/.vst3/Halvora.vst3/Contents/x86_64-linux/Halvora.so", "/home/u/.vst3/Halvora.vst3/Contents/Resources"},
        {"/b/vst3/HalvoraFX.vst3/Contents/x86_64-linux/HalvoraFX.so", "/b/vst3/HalvoraFX.vst3/Contents/Resources"},
        {"/usr/bin/halvora", "/usr/share/Halvora"},
        {"/work/build/default/app/halvora-fx", "/work/build/default/share/Halvora"},
        // "Contents" alone is no bundle: a folder that only looks like one keeps the program rule.
        {"/opt/Contents/x86_64-linux/halvora", "/opt/Contents/share/Halvora"},
        {"/opt/Halvora.vst3/x86_64-linux/Halvora.so", "/opt/Halvora.vst3/share/Halvora"},
        {"halvora", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(InstalledDataFolder(c.module), fs::path(c.folder)) << c.module;
}

TEST(ThisModuleFile, IsTheRunningProgramItself) {
    // The tests are programs, so the code's module is the executable the kernel started.
    const fs::path file = ThisModuleFile();
    EXPECT_TRUE(file.is_absolute()) << file;
    // fs::equivalent compares the files themselves, so the link /proc/self/exe matches the path
    // found.
    EXPECT_TRUE(fs::equivalent(file, "/proc/self/exe")) << file;
}

} // namespace
} // namespace hlv::platform
