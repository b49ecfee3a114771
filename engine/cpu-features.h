// Run-time processor feature checks for the optional vector kernels.
#pragma once

namespace hlv {

// True when the processor has AVX2 and the operating system saves the YMM registers.
// Worked out once, on first call; cheap afterwards.
bool CpuHasAvx2();
// True when the processor also has AVX-512 F, DQ and VL and the operating system saves the ZMM and
// opmask registers.
bool CpuHasAvx512();

} // namespace hlv
