#pragma once

#include <cmath>
#include <memory>

namespace SonorixCore {

// One cycle of a waveform, read with linear interpolation at a phase in cycles.
class FunctionTable {
public:
    // Gives the table `length` entries (contents undefined); an equal length keeps table and contents.
    void init(int length);
    void deinit();
    // amplitude × sin(2πi/n); an empty table is first given 256 entries.
    void sinusoid(float amplitude);
    // A two-entry table becomes -A, +A; longer ones run from -A/2 at the ends to +A/2 in the middle.
    // An empty table is first given 2 entries.
    void triangle(float amplitude);

    // Value at `phase` cycles, wrapped into 0 up to 1.
    double interpolatedValue(float phase) const {
        if (length_ <= 0) return 0.0;
        phase = wrapped(phase);
        const float x = phase * float(length_);
        int i = int(x);
        if (i >= length_) i = length_ - 1;   // rounding of phase × n can land on n itself
        const int j = i + 1 == length_ ? 0 : i + 1;
        const float f = x - float(i);
        return (1.0 - double(f)) * double(data_[i]) + double(f) * double(data_[j]);
    }

    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    int length() const { return length_; }

private:
    static float wrapped(float phase) {
        if (!std::isfinite(phase)) return 0.0f;
        if (phase < -4.0f || phase >= 4.0f) phase -= std::floor(phase);
        while (phase < 0.0f) phase += 1.0f;
        while (phase >= 1.0f) phase -= 1.0f;
        return phase;
    }

    std::unique_ptr<float[]> data_;
    int length_ = 0;
};

} // namespace SonorixCore
