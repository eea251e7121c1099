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
        incrementFrequency = frequency;
    }
    void deinit() { waveTable.deinit(); }
    void setFrequency(float frequency) {
        if (frequency == incrementFrequency) return;   // stepped every chunk, changed seldom
        incrementFrequency = frequency;
        phaseIncrement = float(double(frequency) / sampleRate);
    }

    // The value at the current phase, then one step on.
    double getSample() {
        const double value = waveTable.interpolatedValue(phase);
        advance();
        return value;
    }
    // One step on without reading: for a caller that would scale the value by 0.
    void advance() {
        phase += phaseIncrement;
        if (phase >= 1.0f) phase -= 1.0f;
    }

    void resetPhase() { phase = 0.0f; }
    float currentPhase() const { return phase; }
    FunctionTable& table() { return waveTable; }

private:
    // What setFrequency and advance touch come first, together: an oscillator whose value goes unheard is
    // stepped every chunk without its table ever being read.
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    float incrementFrequency = -1.0f;   // the frequency phaseIncrement was computed for
    double sampleRate = 44100.0;
    FunctionTable waveTable;
};

} // namespace SonorixCore
