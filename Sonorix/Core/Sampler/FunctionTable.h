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
    // Reads the other table's entries without a copy of its own: tables that never change (one per voice, all
    // alike) then cost their memory once. Writing to this table (data(), sinusoid, triangle) first gives it
    // a copy, so the other is never changed through it. Off the render thread.
    void shareContents(const FunctionTable& other);
    // One 2048-entry sine shared by every filter that reads one, built on first use (off the render thread:
    // the filters ask for it when they are made).
    static const FunctionTable& sharedSine() {
        static const FunctionTable sine = [] {
            FunctionTable table;
            table.init(2048);
            table.sinusoid(1.0f);
            return table;
        }();
        return sine;
    }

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

    float* data() {
        ownContents();
        return data_.get();
    }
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

    // Before a write: entries shared with another table become this table's own copy.
    void ownContents();

    std::shared_ptr<float[]> data_;
    int length_ = 0;
};

} // namespace SonorixCore
