// The growth of the process's peak resident memory over a stretch of a test, read from
// /proc/self/status. The kernel's peak is reset at the start where it allows (clear_refs), so
// what ran before in the process does not count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace hlv::test {

class ResidentPeak {
  public:
    ResidentPeak() {
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        mBefore = Field("VmRSS:");
    }

    // Bytes by which the peak since construction exceeds the resident size at construction.
    std::uint64_t Growth() const {
        const std::uint64_t peak = std::max(Field("VmHWM:"), Field("VmRSS:"));
        return peak > mBefore ? peak - mBefore : 0;
    }

  private:
    static std::uint64_t Field(const char* name) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(name, 0) == 0) return std::stoull(line.substr(std::strlen(name))) * 1024;
        }
        return 0;
    }

    std::uint64_t mBefore = 0;
};

} // namespace hlv::test
