// Proves Arctangents::of equal to the C library's atanf over every float: all 2^32 bit patterns, lane by lane,
// four lanes wide and (where the processor has them) eight lanes wide as the saturation compiles it, once in the
// default floating-point environment and once with denormals flushed to zero on input and output (as many hosts
// run their audio threads). NaNs must come back as NaNs; every other result bit for bit.
// A tool run by hand (minutes on three cores), not a test:
//   ./build/bench/arctangents_exhaustive_check [threads]
// It prints the first mismatches it finds and exits non-zero on any.

#include "Arctangents.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kPatterns = uint64_t(1) << 32;
constexpr uint64_t kSlice = uint64_t(1) << 24;  // patterns a thread takes at a time

std::atomic<uint64_t> nextSlice{0};
std::atomic<uint64_t> mismatches{0};
std::mutex printing;

bool agrees(float mine, float library) {
    if (std::isnan(library) || std::isnan(mine)) return std::isnan(library) && std::isnan(mine);
    return std::bit_cast<uint32_t>(mine) == std::bit_cast<uint32_t>(library);
}

void compare(const float* in, const float* out, int count) {
    for (int l = 0; l < count; ++l) {
        // Through a volatile so that the compiler calls the library rather than folding it.
        volatile float x = in[l];
        const float library = atanf(x);
        if (agrees(out[l], library)) continue;
        if (mismatches.fetch_add(1) < 20) {
            std::lock_guard lock(printing);
            std::printf("mismatch at 0x%08x (%a), %d lanes: library %a (0x%08x), block %a (0x%08x)\n",
                        std::bit_cast<uint32_t>(in[l]), double(in[l]), count, double(library),
                        std::bit_cast<uint32_t>(library), double(out[l]), std::bit_cast<uint32_t>(out[l]));
        }
    }
}

template <typename Floats>
[[gnu::always_inline]] inline void checkSlice(uint64_t first) {
    constexpr int lanes = Arctangents::kLanes<Floats>;
    for (uint64_t p = first; p < first + kSlice; p += lanes) {
        Floats x;
        for (int l = 0; l < lanes; ++l) x[l] = std::bit_cast<float>(uint32_t(p + uint64_t(l)));
        const Floats y = Arctangents::of(x);
        float in[lanes], out[lanes];
        std::memcpy(in, &x, sizeof x);
        std::memcpy(out, &y, sizeof y);
        compare(in, out, lanes);
    }
}

void checkFour(uint64_t first) { checkSlice<Arctangents::Floats4>(first); }
[[gnu::target("avx2")]] void checkEight(uint64_t first) { checkSlice<Arctangents::Floats8>(first); }

void check(bool flushDenormals, bool eight) {
    const unsigned saved = _mm_getcsr();
    // Flush to zero (bit 15) and denormals are zero (bit 6).
    if (flushDenormals) _mm_setcsr(saved | 0x8040);
    for (;;) {
        const uint64_t first = nextSlice.fetch_add(kSlice);
        if (first >= kPatterns) break;
        eight ? checkEight(first) : checkFour(first);
    }
    _mm_setcsr(saved);
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    __builtin_cpu_init();
    const bool canEight = __builtin_cpu_supports("avx2");
    if (!canEight) std::printf("no 256-bit lanes here: the eight-lane form is not checked\n");
    for (bool eight : {false, true}) {
        if (eight && !canEight) continue;
        for (bool flush : {false, true}) {
            nextSlice = 0;
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) workers.emplace_back(check, flush, eight);
            for (auto& w : workers) w.join();
            std::printf("%d lanes, %s: every 2^32 float checked, %llu mismatches so far\n", eight ? 8 : 4,
                        flush ? "denormals flushed" : "default environment", (unsigned long long)mismatches.load());
            std::fflush(stdout);
        }
    }
    return mismatches == 0 ? 0 : 1;
}
