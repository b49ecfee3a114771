// hlv-rtsan-run [SEED [BLOCKS]]: the randomized instrument run of rtsan-driver.cpp under
// RealtimeSanitizer. Built by clang-22 with -fsanitize=realtime: each block runs inside a
// nonblocking function, so the sanitizer stops the run (non-zero exit, with a stack) at the first
// allocation, lock or blocking system call the block makes, in the g++-built library as well.
#include <cstdio>
#include <cstdlib>

extern "C" int HlvRtsanRun(unsigned seed, int blocks, void (*realtime)(void (*)(void*), void*));

namespace {

void Realtime(void (*block)(void*), void* state) [[clang::nonblocking]] {
    // The block is the code under test; the sanitizer checks it at run time instead.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
    block(state);
#pragma clang diagnostic pop
}

} // namespace

int main(int argc, char** argv) {
    const unsigned seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1u;
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int result = HlvRtsanRun(seed, blocks, Realtime);
    std::printf("hlv-rtsan-run: seed %u, %d blocks of 128 frames: %s\n", seed, blocks,
                result == 0 ? "clean" : "non-finite output");
    return result;
}
