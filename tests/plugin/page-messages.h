// What the native side sent the page, read back from a recording web view: each SAMFD call as
// its tag and decoded payload, and a stand-in xdg-open that records its arguments.
#pragma once

#include "core/base64.h"
#include "platform/webview-recorder.h"
#include "tests/support/temp-dir.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hlv::test {

struct PageMessage {
    int tag = 0;
    std::string payload;
    nlohmann::json Json() const { return nlohmann::json::parse(payload, nullptr, false); }
};

// One SAMFD call's tag and decoded payload; none for any other script.
inline std::optional<PageMessage> ParsePageMessage(std::string_view s) {
    if (s.rfind("SAMFD(", 0) != 0) return std::nullopt;
    const auto comma = s.find(", ");
    const auto open = s.find('\'');
    const auto close = s.rfind('\'');
    if (comma == std::string_view::npos || open == std::string_view::npos || close <= open) return std::nullopt;
    PageMessage m;
    m.tag = std::stoi(std::string(s.substr(6, comma - 6)));
    std::vector<std::uint8_t> bytes;
    Base64Decode(s.substr(open + 1, close - open - 1), bytes);
    m.payload.assign(bytes.begin(), bytes.end());
    return m;
}

// Every SAMFD call in order; other scripts are skipped.
inline std::vector<PageMessage> PageMessages(const platform::RecordingWebView& view) {
    std::vector<PageMessage> out;
    for (const std::string& s : view.Scripts())
        if (auto m = ParsePageMessage(s)) out.push_back(std::move(*m));
    return out;
}

// The messages with one tag.
inline std::vector<PageMessage> PageMessages(const platform::RecordingWebView& view, int tag) {
    auto all = PageMessages(view);
    std::erase_if(all, [tag](const PageMessage& m) { return m.tag != tag; });
    return all;
}

// True while the process `pid` has ended but nobody has reaped it.
inline bool Zombie(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    const auto name = stat.rfind(')'); // the state follows the name, which may hold anything
    return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] == 'Z';
}

// Idle ticks of fixture `f`'s host, as the host's timer gives them, until `done` holds or ten
// seconds have passed: a program the plug-in started ends on its own time.
template <class Fixture, class Done>
bool IdleUntil(Fixture& f, const Done& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        f.Host().Idle(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A stand-in xdg-open first in PATH that records each argument it was given on a line of its
// own, then "end", and its process id in "pids"; it ends with `exitStatus` (xdg-open's 3 says
// no program could open the file).
struct FakeOpener {
    TempDir dir;
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    explicit FakeOpener(int exitStatus = 0) {
        const auto script = dir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\necho $$ >> \"" << (dir / "pids").string()
                              << "\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \""
                              << (dir / "args").string() << "\"; done\nprintf 'end\\n' >> \""
                              << (dir / "args").string() << "\"\nexit " << exitStatus << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (dir.Path().string() + ":" + savedPath).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", savedPath.c_str(), 1); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;
    // The arguments of the launches so far, waiting up to 3 s for `launches` of them.
    std::vector<std::string> Args(int launches) {
        std::vector<std::string> lines;
        for (int i = 0; i < 300; ++i) {
            lines.clear();
            std::ifstream in(dir / "args");
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            if (std::count(lines.begin(), lines.end(), "end") >= launches) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }
    // The process ids of the launches so far.
    std::vector<int> Pids() const {
        std::vector<int> pids;
        std::ifstream in(dir / "pids");
        for (int pid = 0; in >> pid;)
            pids.push_back(pid);
        return pids;
    }
};

} // namespace hlv::test
