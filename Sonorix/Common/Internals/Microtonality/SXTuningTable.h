#pragma once

#include "KeyValueCoding.h"
#include "SXTuningTableBase.h"
#include "SXTuningTableDelta12ET.h"
#include "SXTuningTableETNN.h"

#include <map>
#include <optional>
#include <vector>

// A microtonal tuning: a scale of frequency ratios in [1, 2) (the master set) anchored at a middle-C note
// and frequency. Every rebuild also works out each note's nearest 12-ET note, as cents and as pitch bend.
//
// The five settings that rebuild the table ("middleCNoteNumber", "middleCFrequency", "middleCOctave",
// "etNNPitchBendRangeDown", "etNNPitchBendRangeUp") are also published by key: a write by key goes through the
// setter and rebuilds. An empty master set leaves the table and its dictionaries as they were.
class SXTuningTable : public SXTuningTableBase, public KeyValueCoding {
public:
    // The most notes per octave an equal temperament may have.
    static constexpr int maximumNotesPerOctave = 1024;

    SXTuningTable();

    int npo() const override { return static_cast<int>(masterSet_.size()); }

    const std::vector<double>& masterSet() const { return masterSet_; }
    // Stores the set without rebuilding.
    void setMasterSet(std::vector<double> set) { masterSet_ = std::move(set); }

    uint8_t middleCNoteNumber() const { return middleCNoteNumber_; }
    void setMiddleCNoteNumber(uint8_t value);
    double middleCFrequency() const { return middleCFrequency_; }
    void setMiddleCFrequency(double value);
    int middleCOctave() const { return middleCOctave_; }
    void setMiddleCOctave(int value);
    double etNNPitchBendRangeDown() const { return etNNPitchBendRangeDown_; }
    void setEtNNPitchBendRangeDown(double value);
    double etNNPitchBendRangeUp() const { return etNNPitchBendRangeUp_; }
    void setEtNNPitchBendRangeUp(double value);
    static constexpr double pitchBendLow = 0;
    static constexpr double pitchBendHigh = 16383.0;

    const std::map<uint8_t, SXTuningTableETNN>& etNNDictionary() const { return etNNDictionary_; }
    const std::map<uint8_t, SXTuningTableDelta12ET>& delta12ETDictionary() const { return delta12ETDictionary_; }

    int tuningTable(const std::vector<double>& frequencies);
    void tuning12ETDeviation(const std::vector<double>& centsArray);
    void updateTuningTableFromMasterSet();
    std::vector<double> masterSetInCents() const;
    std::optional<SXTuningTableETNN> etNNPitchBend(uint8_t NN) const;
    std::optional<SXTuningTableDelta12ET> delta12ET(uint8_t NN) const;

    // Counts above maximumNotesPerOctave are refused (logged, returning 0, the table unchanged).
    int equalTemperament(int notesPerOctave);
    int defaultTuning() { return equalTemperament(12); }
    int twelveToneEqualTemperament() { return equalTemperament(12); }
    int thirtyOneEqualTemperament() { return equalTemperament(31); }
    int momentOfSymmetry(double generator, int level, int murchana);

private:
    std::vector<double> masterSet_;
    uint8_t middleCNoteNumber_ = 60;
    double middleCFrequency_ = 261.6255653006;
    int middleCOctave_ = 0;
    double etNNPitchBendRangeDown_ = -50.0;
    double etNNPitchBendRangeUp_ = 50.0;
    std::map<uint8_t, SXTuningTableETNN> etNNDictionary_;
    std::map<uint8_t, SXTuningTableDelta12ET> delta12ETDictionary_;
};
