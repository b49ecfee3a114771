// Fixed power-of-two delay memory for the reverb and its cores, with a reset that costs the
// same whatever the line size.
#pragma once

#include "dsp/zeroed-buffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace hlv::dsp {

// Writes since the last reset, counted per core (every line of a core is written once per
// sample) and saturating well above the longest line (65536).
class FreshCount {
  public:
    static constexpr std::uint32_t kSaturated = 1u << 20;
    void Restart() { mWrites = 0; }
    void Advance() {
        if (mWrites < kSaturated) ++mWrites;
    }
    std::uint32_t Writes() const { return mWrites; }

  private:
    std::uint32_t mWrites = 0;
};

// A circular line addressed by a free-running write position shared by all lines of a core
// (position & mask is the line's own index). Nothing ever zeroes it: a reset restarts the core's
// FreshCount, and a slot older than the writes since the reset reads as 0, exactly what a cleared
// line would give, so a reset touches no memory and a line that never plays stays unmapped.
// Age 1 is the sample written last; age 0 means the oldest slot (size writes ago).
template <std::size_t N> class ReverbLine {
  public:
    static_assert(N > 0 && (N & (N - 1)) == 0, "line size must be a power of two");
    static constexpr std::uint32_t kSize = static_cast<std::uint32_t>(N);
    static constexpr std::uint32_t kMask = kSize - 1;

    // A line with zeroed memory of its own.
    ReverbLine() : mOwn(N), mData(mOwn.data()) {}
    // A line in N doubles of a zeroed block that its owner keeps for all its lines (one allocation
    // for a whole core instead of one per line).
    explicit ReverbLine(double* memory) : mData(memory) {}

    void Write(std::uint32_t pos, double v) { mData[pos & kMask] = v; }

    double Tap(std::uint32_t pos, std::uint32_t age, std::uint32_t writes) const {
        return ((age - 1u) & kMask) < writes ? mData[(pos - age) & kMask] : 0.0;
    }

    // Linear interpolation at a fractional age (>= 0): between the slots age floor(a) and
    // floor(a) + 1 with weights 1 - frac and frac.
    double TapFrac(std::uint32_t pos, double age, std::uint32_t writes) const {
        if (!(age >= 0.0)) age = 0.0; // only reached at absurdly low rates
        const auto whole = static_cast<std::uint32_t>(age);
        const double frac = age - static_cast<double>(whole);
        const double newer = Tap(pos, whole, writes);
        const double older = Tap(pos, whole + 1u, writes);
        return newer + (older - newer) * frac;
    }

    // Schroeder all-pass of length `age` and gain g on this line: d = line[pos - age],
    // v = x - g d, line[pos] = v, output g v + d. The caller advances pos.
    double AllPass(std::uint32_t pos, std::uint32_t age, double g, double x, std::uint32_t writes) {
        const double d = Tap(pos, age, writes);
        const double v = x - g * d;
        Write(pos, v);
        return g * v + d;
    }

  private:
    ZeroedBuffer mOwn; // empty for a line in its owner's block
    double* mData;
};

// K lines of N samples laid end to end in `block` (K x N doubles).
template <std::size_t N, std::size_t K> std::array<ReverbLine<N>, K> LinesIn(double* block) {
    return [block]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<ReverbLine<N>, K>{ReverbLine<N>(block + I * N)...};
    }(std::make_index_sequence<K>{});
}

} // namespace hlv::dsp
