// The simulator as a child process; see mks80-sim-process.h.
#include "tests/support/mks80-sim-process.h"

#include "tools/mks80-sim/mks80-unit.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace hlv::test {

Mks80SimProcess::Mks80SimProcess(const std::string& name, const EnvOverrides& env,
                                 const std::vector<std::string>& options) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    std::vector<std::string> argv{HLV_MKS80_SIM_PATH, "--name", name};
    argv.insert(argv.end(), options.begin(), options.end());
    mPid = SpawnWithFds(argv, env, -1, toChild[0], fromChild[1]);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    mIn = toChild[1];
    mOut = fromChild[0];
    mReader = std::thread([this] { ReadReports(); });
    mReady = WaitFor(
        [&name](const std::vector<std::string>& r) {
            for (const auto& line : r)
                if (line == "ready " + name) return true;
            return false;
        },
        15000);
}

Mks80SimProcess::~Mks80SimProcess() {
    Kill();
}

void Mks80SimProcess::Kill() {
    if (mIn >= 0) ::close(mIn); // the end of its input ends it
    mIn = -1;
    if (mPid > 0 && WaitExit(mPid, 3000) < 0) Stop(mPid, SIGKILL);
    mPid = -1;
    if (mReader.joinable()) mReader.join();
    if (mOut >= 0) ::close(mOut);
    mOut = -1;
}

void Mks80SimProcess::Command(const std::string& line) {
    if (mIn < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(mIn, text.data(), text.size());
}

void Mks80SimProcess::ReadReports() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(mOut, buffer, sizeof buffer);
        if (n <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
            std::lock_guard<std::mutex> lock(mMutex);
            mReports.push_back(pending.substr(0, at));
            pending.erase(0, at + 1);
        }
    }
}

std::vector<std::string> Mks80SimProcess::Reports() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReports;
}

std::vector<std::string> Mks80SimProcess::Received() const {
    std::vector<std::string> out;
    for (const auto& r : Reports())
        if (r.rfind("recv ", 0) == 0) out.push_back(r.substr(5));
    return out;
}

std::vector<std::string> Mks80SimProcess::DatsReceived() const {
    std::vector<std::string> dats;
    for (auto& r : Received())
        if (r.rfind("F0 41 42", 0) == 0) dats.push_back(std::move(r));
    return dats;
}

bool Mks80SimProcess::Said(const std::string& line) const {
    const auto r = Reports();
    return std::find(r.begin(), r.end(), line) != r.end();
}

bool Mks80SimProcess::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done, int timeoutMs) const {
    return test::WaitFor([&] { return done(Reports()); }, timeoutMs);
}

std::vector<std::uint8_t> Mks80SimProcess::MemoryFrames() {
    const sim::Unit unit;
    std::vector<std::uint8_t> out;
    for (const auto& data : unit.Memory()) {
        out.insert(out.end(), {0xF0, 0x41, 0x42, 0x00, 0x20});
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), {sim::Unit::Checksum(data.data(), sim::kFrameData), 0xF7});
    }
    return out;
}

std::string Mks80SimProcess::Hex(const std::uint8_t* bytes, std::size_t length) {
    return sim::Unit::Hex(sim::Frame(bytes, bytes + length));
}

} // namespace hlv::test
