#pragma once

#include <array>
#include <cstdint>

// A table of 128 frequencies, one per MIDI note number; starts tuned to 12-ET with note 69 at 440 Hz.
class SXTuningTableBase {
public:
    static constexpr int midiNoteCount = 128;
    // Half the framework's sample rate, taken once on first use.
    static double NYQUIST();

    SXTuningTableBase();
    virtual ~SXTuningTableBase() = default;

    virtual int npo() const { return 12; }

    // Note numbers above 127 read the top note and write nothing.
    double frequency(uint8_t noteNumber) const;
    void setFrequency(double frequency, uint8_t noteNumber);

    const std::array<double, midiNoteCount>& tableData() const { return tableData_; }

protected:
    std::array<double, midiNoteCount> tableData_{};
};
