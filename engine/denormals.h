// Flush-to-zero and denormals-are-zero for the span of an audio block, restoring the
// caller's floating-point mode afterwards (hosts expect their mode back).
#pragma once

#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace hlv {

class ScopedFlushDenormals {
public:
#if defined(__SSE__) || defined(__x86_64__)
    ScopedFlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); } // FTZ | DAZ
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
#endif
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    unsigned int mSaved;
#endif
};

// Output samples quieter than this (-300 dBFS, 150 dB below a 24-bit converter's last step)
// are written as exact zeros. The tails of long reverbs and delay feedback decay towards zero
// for ever; the host turns what is left into denormal floats (below 1.2e-38), which slow its
// own processing. A 10 s hall falls 6 dB a second: it passes this level within a minute,
// where 1e-30 would take it nearly two.
inline constexpr double kInaudibleLevel = 1e-15;

inline double FlushInaudible(double x) { return std::fabs(x) < kInaudibleLevel ? 0.0 : x; }

} // namespace hlv
