// vst3-host: loads a VST3 bundle and runs the validator's checks on it.
//   vst3-host <bundle.vst3> [check ...]
#include "tools/vst3-host/checks.h"

#include <cstdio>

// Runs the named checks in order, or every check when only the bundle is given. Each gets one PASS
// or FAIL line, then a total. Exit codes: 2 for usage, 1 when any check failed, 0 when all passed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst3-host <bundle.vst3> [check ...]\nchecks:");
        for (const auto& n : hlv::vst3host::CheckNames()) std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
    // CheckNames gives the default set and the order it runs in.
    if (names.empty()) names = hlv::vst3host::CheckNames();
    int passed = 0, failed = 0;
    for (const auto& name : names) {
        const auto r = hlv::vst3host::RunCheck(name, argv[1]);
        std::printf("%s %s%s%s\n", r.passed ? "PASS" : "FAIL", r.name.c_str(), r.detail.empty() ? "" : ": ",
                    r.detail.c_str());
        (r.passed ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
