// A private JACK server on the dummy driver in synchronous mode for integration tests, started
// under a name of its own and ended by process id. Its ports are read and connected with tools/jack-ports, whose
// client names are unique: JACK names a client's notification socket after the client alone,
// so same-named clients of tests on other servers of the machine (jack_lsp's "lsp", polled by
// every run) reach each other's sockets and break both servers' graphs.
#pragma once

#include "tests/support/process.h"

#include <string>
#include <vector>

namespace hlv::test {

class JackServer {
  public:
    // `period`: samples per cycle, at 48000 Hz. `start` false: not running until Start().
    explicit JackServer(std::string name, int period = 256, bool start = true);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool Ok() const { return mOk; }
    const std::string& Name() const { return mName; }
    // Every port, one per line; with {"-c"} each followed by its connections.
    std::string Ports(const std::vector<std::string>& flags = {}) const;
    bool Connect(const std::string& source, const std::string& destination) const;
    // The largest sample magnitude the audio ports carry during `seconds`; -1 on failure.
    double Peak(double seconds, const std::vector<std::string>& ports) const;
    // Three-byte MIDI messages into a MIDI input port, one a process cycle; true once all went.
    bool Send(const std::string& destination, const std::vector<int>& bytes) const;
    // Variables that point JACK clients at this server and never start another one.
    EnvOverrides Env() const;
    // Sets them in this process too, for clients the test itself opens.
    void UseInThisProcess() const;
    // What the server printed so far, for failure messages.
    std::string Log() const;
    // Ends the server now: what its clients do when it goes away.
    void Kill();
    // Starts it (again, after Kill) under the same name; true once it answers.
    bool Start();

  private:
    std::string mName;
    int mPeriod;
    pid_t mPid = -1;
    bool mOk = false;
};

} // namespace hlv::test
