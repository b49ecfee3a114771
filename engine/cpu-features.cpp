// CPUID/XGETBV checks: AVX2 is usable only when the CPU reports it (leaf 7) and the operating
// system has enabled saving of the XMM and YMM state (OSXSAVE, XCR0 bits 1 and 2).
#include "engine/cpu-features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace hlv {
namespace {

bool DetectAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    constexpr unsigned kOsxsave = 1u << 27; // leaf 1 ECX
    constexpr unsigned kAvx = 1u << 28;     // leaf 1 ECX
    if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    constexpr unsigned kXmmYmmState = 0x6; // XCR0 bit 1 (SSE) and bit 2 (AVX)
    if ((xcr0Low & kXmmYmmState) != kXmmYmmState) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned kAvx2 = 1u << 5; // leaf 7 sub-leaf 0 EBX
    return (ebx & kAvx2) != 0;
#else
    return false;
#endif
}

} // namespace

bool CpuHasAvx2() {
    static const bool sHasAvx2 = DetectAvx2();
    return sHasAvx2;
}

} // namespace hlv
