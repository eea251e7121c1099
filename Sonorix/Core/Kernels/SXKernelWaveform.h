#pragma once

#include "SXKernelHandOff.h"
#include "soundpipe.h"

#include <cstdint>

// The wavetable a kernel's oscillator reads, handed over value by value off the render thread: setUp makes a
// table of that many values, which is taken into use once its last value is written, swapped in through the
// kernel's hand-off while the kernel renders (the oscillator moved onto it in the same step), and the table it
// replaces is freed off the render thread. A value written outside such a fill changes the table in use.
class SXKernelWaveform {
public:
    SXKernelWaveform(SXKernelHandOff& handOff, sp_osc*& oscillator) : handOff_(handOff), oscillator_(oscillator) {}
    ~SXKernelWaveform();
    SXKernelWaveform(const SXKernelWaveform&) = delete;
    SXKernelWaveform& operator=(const SXKernelWaveform&) = delete;

    void setUp(sp_data* sp, uint32_t size);
    void setValue(uint32_t index, float value);

    // The table in use (the render thread's); none until a fill completes.
    sp_ftbl* table() const { return table_; }
    bool hasValues() const { return table_ && table_->size > 0; }
    // The size last set up (4096 before).
    uint32_t size() const { return size_; }

    // Frees a table handed off the render thread (the hand-off's deleter for sp_ftbl).
    static void destroyTable(void* table);

private:
    void takeFilled();

    SXKernelHandOff& handOff_;
    sp_osc*& oscillator_;
    sp_ftbl* table_ = nullptr;    // in use
    sp_ftbl* filling_ = nullptr;  // set up, not all written yet; the caller's
    uint32_t size_ = 4096;
};
