#pragma once

#include <atomic>

// The framework's output sample rate (SXSettings' shared format) as the render thread reads it: one relaxed
// atomic load, no lock, no copy of the format. SXSettings keeps it up to date whenever its format changes.
class SXRenderSampleRate {
public:
    static double get() { return rate_.load(std::memory_order_relaxed); }
    static void set(double rate) { rate_.store(rate, std::memory_order_relaxed); }

private:
    static inline std::atomic<double> rate_{44100.0};
};
