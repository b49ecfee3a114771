// The tests' private JACK server; see jack-server.h.
#include "tests/support/jack-server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace hlv::test {

namespace {
std::filesystem::path LogPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-jackd.log");
}
} // namespace

JackServer::JackServer(std::string name, int period, bool start) : mName(std::move(name)), mPeriod(period) {
    if (start) Start();
}

bool JackServer::Start() {
    Kill();
    // Synchronous mode: each cycle waits for every client. In the default mode a client that a
    // loaded machine starts late reads its peer's buffers of the cycle before (a MIDI message
    // arrives twice) or misses them (it never arrives); a test needs every message exactly once.
    mPid = Spawn({"jackd", "--no-realtime", "--sync", "-t", "5000", "-n", mName, "-d", "dummy", "-r", "48000",
                  "-p", std::to_string(mPeriod)},
                 Env(), LogPath(mName));
    mOk = WaitFor(
        [this] {
            int code = -1;
            RunCapture({HLV_JACK_PORTS_PATH}, Env(), 3000, &code);
            return code == 0;
        },
        30000);
    return mOk;
}

JackServer::~JackServer() {
    Kill();
    std::error_code ec;
    std::filesystem::remove(LogPath(mName), ec);
}

void JackServer::Kill() {
    if (mPid > 0) Stop(mPid, SIGTERM);
    mPid = -1;
    mOk = false;
}

std::string JackServer::Log() const {
    return ReadText(LogPath(mName));
}

EnvOverrides JackServer::Env() const {
    return {{"JACK_DEFAULT_SERVER", mName}, {"JACK_NO_START_SERVER", "1"}};
}

void JackServer::UseInThisProcess() const {
    for (const auto& [key, value] : Env())
        ::setenv(key.c_str(), value.c_str(), 1);
}

std::string JackServer::Ports(const std::vector<std::string>& flags) const {
    std::vector<std::string> argv{HLV_JACK_PORTS_PATH};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return RunCapture(argv, Env(), 5000);
}

bool JackServer::Connect(const std::string& source, const std::string& destination) const {
    int code = -1;
    RunCapture({HLV_JACK_PORTS_PATH, "--connect", source, destination}, Env(), 5000, &code);
    return code == 0;
}

bool JackServer::Send(const std::string& destination, const std::vector<int>& bytes) const {
    std::vector<std::string> argv{HLV_JACK_PORTS_PATH, "--send", destination};
    for (int b : bytes) argv.push_back(std::to_string(b));
    int code = -1;
    RunCapture(argv, Env(), 10000, &code);
    return code == 0;
}

double JackServer::Peak(double seconds, const std::vector<std::string>& ports) const {
    std::vector<std::string> argv{HLV_JACK_PORTS_PATH, "--peak", std::to_string(seconds)};
    argv.insert(argv.end(), ports.begin(), ports.end());
    int code = -1;
    const std::string out = RunCapture(argv, Env(), static_cast<int>(seconds * 1000) + 10000, &code);
    if (code != 0 || out.empty()) {
        std::fprintf(stderr, "jack-ports --peak failed (exit %d): %s\n", code, out.c_str());
        return -1.0;
    }
    return std::strtod(out.c_str(), nullptr);
}

} // namespace hlv::test
