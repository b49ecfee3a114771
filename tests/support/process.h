// Child processes for integration tests: started with an argument vector and an environment
// of their own, waited for with time-outs and ended by process id.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hlv::test {

using EnvOverrides = std::map<std::string, std::string>; // an empty value unsets the variable

// Starts argv (argv[0] a path or a name in PATH) with this process's environment changed by
// `env`; stdout and stderr go to `output` when given. -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const EnvOverrides& env = {},
            const std::filesystem::path& output = {});
// Starts argv with `fd3` as its descriptor 3 and, when not -1, `in` and `out` as its standard
// input and output (the child's ends of pipes, say).
pid_t SpawnWithFds(const std::vector<std::string>& argv, const EnvOverrides& env, int fd3, int in = -1,
                   int out = -1);
// The exit code; 128 + signal for a signalled child; -1 when it did not end within timeoutMs
// (it is then killed).
int WaitExit(pid_t pid, int timeoutMs);
// True while the process runs (not yet reaped).
bool Running(pid_t pid);
// Sends the signal and reaps the child (SIGKILL after timeoutMs). The exit code as WaitExit.
int Stop(pid_t pid, int signal, int timeoutMs = 5000);
// Runs to the end and returns its stdout; exitCode gets the code.
std::string RunCapture(const std::vector<std::string>& argv, const EnvOverrides& env, int timeoutMs,
                       int* exitCode = nullptr);
std::string ReadText(const std::filesystem::path& path);
// Polls `done` every 50 ms for up to timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

} // namespace hlv::test
