// CPUID/XGETBV checks: AVX2 is usable only when the CPU reports it (leaf 7) and the operating
// system has enabled saving of the XMM and YMM state (OSXSAVE, XCR0 bits 1 and 2); AVX-512 also
// needs the opmask and ZMM state saved (XCR0 bits 5 to 7).
#include "engine/cpu-features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace hlv {
namespace {

// Leaf 7 sub-leaf 0 EBX of a processor whose operating system saves the XCR0 state bits in
// `state`, or 0.
unsigned Leaf7Ebx(unsigned state) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return 0;
    __cpuid(1, eax, ebx, ecx, edx);
    constexpr unsigned kOsxsave = 1u << 27; // leaf 1 ECX
    constexpr unsigned kAvx = 1u << 28;     // leaf 1 ECX
    if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return 0;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & state) != state) return 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return ebx;
#else
    (void)state;
    return 0;
#endif
}

constexpr unsigned kXmmYmmState = 0x6;   // XCR0 bit 1 (SSE) and bit 2 (AVX)
constexpr unsigned kZmmState = 0xE6;     // and bits 5-7 (opmask, upper ZMM halves, ZMM16-31)

bool DetectAvx2() {
    constexpr unsigned kAvx2 = 1u << 5;
    return (Leaf7Ebx(kXmmYmmState) & kAvx2) != 0;
}

bool DetectAvx512() {
    constexpr unsigned kAvx512 = (1u << 16) | (1u << 17) | (1u << 31); // F, DQ, VL
    return DetectAvx2() && (Leaf7Ebx(kZmmState) & kAvx512) == kAvx512;
}

} // namespace

bool CpuHasAvx2() {
    static const bool sHasAvx2 = DetectAvx2();
    return sHasAvx2;
}

bool CpuHasAvx512() {
    static const bool sHasAvx512 = DetectAvx512();
    return sHasAvx512;
}

} // namespace hlv
