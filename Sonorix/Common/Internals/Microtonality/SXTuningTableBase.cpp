/*
 * Holds the 128 note frequencies, filled at construction by equal temperament around note 69, so
 * note 81 starts at 880 Hz.
 */
#include "SXTuningTableBase.h"

#include "SXSettings.h"

#include <algorithm>
#include <cmath>

double SXTuningTableBase::NYQUIST() {
    // A static local, so a sample rate changed after the first call has no effect here.
    static const double nyquist = SXSettings::sampleRate() / 2.0;
    return nyquist;
}

SXTuningTableBase::SXTuningTableBase() {
    tableData_.fill(1.0);
    for (int n = 0; n < midiNoteCount; ++n) tableData_[n] = 440.0 * std::exp2((n - 69) / 12.0);
}

double SXTuningTableBase::frequency(uint8_t noteNumber) const {
    return tableData_[std::min<int>(noteNumber, midiNoteCount - 1)];
}

void SXTuningTableBase::setFrequency(double frequency, uint8_t noteNumber) {
    if (noteNumber < midiNoteCount) tableData_[noteNumber] = frequency;
}
