// A fresh HOME started twice, each time in a process of its own (as two starts of the
// application, or two hosts): the first installs the factory library and lists it; the second
// finds the manifest up to date, installs nothing, logs no install line and reads no file,
// the summary cache answering for every patch.
#include "tests/plugin/halvora-helpers.h"
#include "tests/plugin/page-messages.h"
#include "tests/support/log-capture.h"

#include "editor/web-protocol.h"
#include "presets/factory-presets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace hlv {
namespace {

// What one start saw: its snapshot's size and flag, the files its scan read and its install lines.
nlohmann::json StartOnce(const std::filesystem::path& home) {
    test::LogCapture log;
    test::HalvoraFixture f;
    // The fixture pointed the folders at its own; the instance restarts in the shared ones.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    f.Restart();
    platform::RecordingWebView& view = f.Host().OpenEditor();
    view.ClearScripts();
    f.Tagged(kUiPresetAction, R"({"operation":"refreshLibrary"})");
    nlohmann::json seen = {{"snapshots", 0}, {"installLines", 0}, {"filesRead", -1}};
    for (const test::PageMessage& m : test::PageMessages(view)) {
        if (m.tag != kUiPresetLibrary) continue;
        const nlohmann::json snapshot = m.Json();
        seen["snapshots"] = seen["snapshots"].get<int>() + 1;
        seen["entries"] = snapshot["patches"].size();
        seen["missing"] = snapshot["factoryPresetsMissing"];
        seen["syncError"] = snapshot.contains("factorySyncError");
    }
    const std::regex read(R"(PresetLibrary snapshot: .*, (\d+) files read .*)");
    for (const std::string& line : log.Lines()) {
        std::smatch match;
        if (std::regex_match(line, match, read)) seen["filesRead"] = std::stoi(match[1]);
        if (line.rfind("FactoryPresets: ", 0) == 0) seen["installLines"] = seen["installLines"].get<int>() + 1;
    }
    return seen;
}

// StartOnce in a child process with `home` as its HOME; what it saw, or null when it died.
nlohmann::json StartInChild(const std::filesystem::path& home) {
    int out[2];
    if (pipe(out) != 0) return nullptr;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const std::string text = StartOnce(home).dump();
        (void)!write(out[1], text.data(), text.size());
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
    return nlohmann::json::parse(text, nullptr, false);
}

TEST(FactoryFirstStart, TheSecondProcessFindsTheLibraryInstalledAndReadsNothing) {
    test::TempDir home;
    std::size_t patches = 0;
    for (const auto& row : kFactoryPresets) patches += std::string_view(row.path).ends_with(".hvp") ? 1 : 0;

    const nlohmann::json first = StartInChild(home.Path());
    ASSERT_TRUE(first.is_object()) << "the first start died";
    EXPECT_EQ(first["snapshots"], 1);
    EXPECT_EQ(first["entries"], patches + 1) << "the factory patches and the built-in Init";
    EXPECT_EQ(first["missing"], false);
    EXPECT_EQ(first["syncError"], false);
    EXPECT_EQ(first["installLines"], 1);

    const nlohmann::json second = StartInChild(home.Path());
    ASSERT_TRUE(second.is_object()) << "the second start died";
    EXPECT_EQ(second["entries"], patches + 1);
    EXPECT_EQ(second["missing"], false);
    EXPECT_EQ(second["installLines"], 0);
    EXPECT_EQ(second["filesRead"], 0);
}

} // namespace
} // namespace hlv
