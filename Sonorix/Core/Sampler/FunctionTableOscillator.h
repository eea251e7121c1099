#pragma once

#include "FunctionTable.h"

namespace SonorixCore {

// Low-frequency oscillator over a one-cycle table, stepped once per render chunk.
class FunctionTableOscillator {
public:
    // Sizes the table (a table already of that length keeps its contents), phase 0.
    void init(double stepRate, float frequency, int tableLength) {
        waveTable.init(tableLength);
        sampleRate = stepRate;
        phase = 0.0f;
        phaseIncrement = float(double(frequency) / stepRate);
    }
    void deinit() { waveTable.deinit(); }
    void setFrequency(float frequency) { phaseIncrement = float(double(frequency) / sampleRate); }

    // The value at the current phase, then one step on.
    double getSample() {
        const double value = waveTable.interpolatedValue(phase);
        phase += phaseIncrement;
        if (phase >= 1.0f) phase -= 1.0f;
        return value;
    }

    void resetPhase() { phase = 0.0f; }
    float currentPhase() const { return phase; }
    FunctionTable& table() { return waveTable; }

private:
    double sampleRate = 44100.0;
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    FunctionTable waveTable;
};

} // namespace SonorixCore
