// tools/mks80-sim run as a program of its own on a test's JACK server (a second JACK client in
// the test's process could stall the server, see platform/jack-session.h): commands go to its
// standard input, its reports are collected from its standard output.
#pragma once

#include "tests/support/process.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hlv::test {

class Mks80SimProcess {
public:
    // Starts the simulator with its ports NAME:in and NAME:out and the given options
    // ("--echo", "--unit", "3", ...); Ready() tells whether its ports exist.
    Mks80SimProcess(const std::string& name, const EnvOverrides& env, const std::vector<std::string>& options = {});
    ~Mks80SimProcess();
    Mks80SimProcess(const Mks80SimProcess&) = delete;
    Mks80SimProcess& operator=(const Mks80SimProcess&) = delete;

    bool Ready() const { return mReady; }
    void Command(const std::string& line);
    // Every report so far ("recv F0 41 ...", "sent ...", "state ...").
    std::vector<std::string> Reports() const;
    // The hex of every message it received, in order.
    std::vector<std::string> Received() const;
    // The hex of every DAT frame ("F0 41 42 ...") it received, in order.
    std::vector<std::string> DatsReceived() const;
    // True once it has reported exactly this line.
    bool Said(const std::string& line) const;
    // Waits until `done` holds for the reports; false after timeoutMs.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done, int timeoutMs) const;
    // Ends it (the unit's program quits); the ports leave the server.
    void Kill();

    // The memory a freshly started simulator holds, as it sends it: its 16 DAT frames (unit 0)
    // back to back.
    static std::vector<std::uint8_t> MemoryFrames();
    // Bytes as the simulator reports them: "F0 41 ..." (upper-case hex, one blank between).
    static std::string Hex(const std::uint8_t* bytes, std::size_t length);

private:
    void ReadReports();

    pid_t mPid = -1;
    int mIn = -1, mOut = -1; // our ends of its standard input and output
    bool mReady = false;
    std::thread mReader;
    mutable std::mutex mMutex;
    std::vector<std::string> mReports;
};

} // namespace hlv::test
