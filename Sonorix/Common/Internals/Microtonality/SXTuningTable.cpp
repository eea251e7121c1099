/*
 * Turns a scale, held as a list of frequency ratios, into a frequency for each of the 128 MIDI
 * notes. The scale builders produce ratios and hand them to tuningTable, which folds, sorts and
 * stores them as the master set, then calls updateTuningTableFromMasterSet. That rebuild fills the
 * frequency table and both per-note dictionaries in one pass, from the set and the middle-C and
 * bend-range settings. The setters store their value, rebuild, and only then signal the change by
 * key.
 */
#include "SXTuningTable.h"

#include "SXLog.h"

#include <algorithm>
#include <cmath>

namespace {

// Folds a positive ratio into [1, 2) the way the scale code always has: doubling by addition, halving by 0.5.
double foldIntoOctave(double value) {
    while (value < 1) value += value;
    while (value >= 2) value *= 0.5;
    return value;
}

// The last mediant of a Stern-Brocot walk towards the generator, as numerator and denominator.
std::pair<int, int> mosMediant(int level, double generator) {
    // Starting from 0/1 and 1/0 the first mediant is 1/1, so d is at least 1 once the loop has
    // run; level 0 leaves it 0, which the caller takes as no notes. Generator 0.5833 at level 5
    // goes through 1/1, 1/2, 2/3, 3/5 and 4/7 and returns {4, 7}.
    int lowN = 0, lowD = 1, highN = 1, highD = 0;
    int n = 0, d = 0;
    for (int i = 0; i < level; ++i) {
        n = lowN + highN;
        d = lowD + highD;
        if (static_cast<double>(n) / d < generator) {
            lowN = n;
            lowD = d;
        } else {
            highN = n;
            highD = d;
        }
    }
    return {n, d};
}

}  // namespace

SXTuningTable::SXTuningTable() {
    publish("middleCNoteNumber", this, &SXTuningTable::middleCNoteNumber, &SXTuningTable::setMiddleCNoteNumber);
    publish("middleCFrequency", this, &SXTuningTable::middleCFrequency, &SXTuningTable::setMiddleCFrequency);
    publish("middleCOctave", this, &SXTuningTable::middleCOctave, &SXTuningTable::setMiddleCOctave);
    publish("etNNPitchBendRangeDown", this, &SXTuningTable::etNNPitchBendRangeDown,
            &SXTuningTable::setEtNNPitchBendRangeDown);
    publish("etNNPitchBendRangeUp", this, &SXTuningTable::etNNPitchBendRangeUp,
            &SXTuningTable::setEtNNPitchBendRangeUp);
    equalTemperament(12);
}

void SXTuningTable::setMiddleCNoteNumber(uint8_t value) {
    middleCNoteNumber_ = value;
    updateTuningTableFromMasterSet();
    didChangeValue("middleCNoteNumber");
}

void SXTuningTable::setMiddleCFrequency(double value) {
    middleCFrequency_ = value;
    updateTuningTableFromMasterSet();
    didChangeValue("middleCFrequency");
}

void SXTuningTable::setMiddleCOctave(int value) {
    middleCOctave_ = value;
    updateTuningTableFromMasterSet();
    didChangeValue("middleCOctave");
}

void SXTuningTable::setEtNNPitchBendRangeDown(double value) {
    etNNPitchBendRangeDown_ = value;
    updateTuningTableFromMasterSet();
    didChangeValue("etNNPitchBendRangeDown");
}

void SXTuningTable::setEtNNPitchBendRangeUp(double value) {
    etNNPitchBendRangeUp_ = value;
    updateTuningTableFromMasterSet();
    didChangeValue("etNNPitchBendRangeUp");
}

int SXTuningTable::tuningTable(const std::vector<double>& frequencies) {
    if (frequencies.empty()) {
        SXLog("No input frequencies");
        return 0;
    }
    std::vector<double> folded;
    folded.reserve(frequencies.size());
    bool invalid = false;
    for (double f : frequencies) {
        // Zero, infinities and NaN cannot be folded into an octave (and would never leave the folding loop).
        if (f == 0 || !std::isfinite(f)) {
            invalid = true;
            folded.push_back(1);
            continue;
        }
        // The sign is dropped and octaves are ignored: 3, 0.75 and -1.5 all become 1.5, and such
        // duplicates stay as separate degrees.
        folded.push_back(foldIntoOctave(std::fabs(f)));
    }
    if (invalid) {
        SXLog("Invalid input frequencies");
        return 0;
    }
    std::sort(folded.begin(), folded.end());
    masterSet_ = std::move(folded);
    updateTuningTableFromMasterSet();
    return static_cast<int>(masterSet_.size());
}

void SXTuningTable::tuning12ETDeviation(const std::vector<double>& centsArray) {
    if (centsArray.size() != 12) {
        SXLog("user error: centsArray must have 12 elements");
        return;
    }
    equalTemperament(12);
    if (masterSet_.size() != 12) {
        SXLog("internal error: 12 et must have 12 tones");
        return;
    }
    // Neither folded nor sorted again, so each deviation stays with its own degree: -10 cents on
    // the first one gives 0.9942, just under 1.
    for (std::size_t i = 0; i < 12; ++i) masterSet_[i] *= std::exp2(centsArray[i] / 1200.0);
    updateTuningTableFromMasterSet();
}

void SXTuningTable::updateTuningTableFromMasterSet() {
    const int N = static_cast<int>(masterSet_.size());
    if (N == 0) return;  // nothing to tune to: the table and its dictionaries stay as they were
    etNNDictionary_.clear();
    delta12ETDictionary_.clear();
    const int C = middleCNoteNumber_;
    const double F = middleCFrequency_;
    const double range = etNNPitchBendRangeUp_ - etNNPitchBendRangeDown_;
    for (int i = 0; i < midiNoteCount; ++i) {
        const int d = i - C;
        // floor, not integer division, keeps degree within 0 to N - 1 below middle C: with N = 12
        // and C = 60, note 59 has d = -1, octave -1 and degree 11.
        const int octave = static_cast<int>(std::floor(static_cast<double>(d) / N));
        const int degree = d - octave * N;
        double f = std::exp2(octave) * masterSet_[degree] * F;
        // The negated test also turns NaN into 0; a note at 0 then gets no dictionary entries, as
        // its logarithm would be meaningless.
        if (!(f > 0)) f = 0;
        else if (f > NYQUIST()) f = NYQUIST();
        tableData_[i] = f;
        if (f <= 0) continue;

        // The pitch as a fractional 12-ET note number. 61.7 first gives n = 61 with 70 cents, then
        // moves to n = 62 with -30 cents.
        const double t = 12.0 * std::log2(f / F) + C;
        if (!(t >= 0 && t < 128)) continue;
        int n = static_cast<int>(t);
        double cents = (t - n) * 100.0;
        if (cents >= 50 && n < 127) {
            n += 1;
            cents -= 100;
        }
        // With the default range of 100, -30 cents gives e = -0.3 and a bend of 0.2 * 16383, cut
        // to 3276. A zero range gives infinity or NaN, which the negated test below drops along
        // with deviations the bend cannot reach.
        const double e = cents / range;
        if (!(e >= -0.5 && e <= 0.5)) continue;
        const auto note = static_cast<uint8_t>(i);
        etNNDictionary_.insert_or_assign(note, SXTuningTableETNN(static_cast<uint8_t>(n),
                                                                  static_cast<int>((e + 0.5) * pitchBendHigh + pitchBendLow)));
        delta12ETDictionary_.insert_or_assign(note, SXTuningTableDelta12ET(static_cast<uint8_t>(n), cents));
    }
}

std::vector<double> SXTuningTable::masterSetInCents() const {
    std::vector<double> cents;
    cents.reserve(masterSet_.size());
    for (double ratio : masterSet_) cents.push_back(1200.0 * std::log2(ratio));
    return cents;
}

std::optional<SXTuningTableETNN> SXTuningTable::etNNPitchBend(uint8_t NN) const {
    auto it = etNNDictionary_.find(NN);
    return it == etNNDictionary_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<SXTuningTableDelta12ET> SXTuningTable::delta12ET(uint8_t NN) const {
    auto it = delta12ETDictionary_.find(NN);
    return it == delta12ETDictionary_.end() ? std::nullopt : std::optional(it->second);
}

int SXTuningTable::equalTemperament(int notesPerOctave) {
    // A set that large would tune nothing a player could hear apart, and would cost memory without bound.
    if (notesPerOctave > maximumNotesPerOctave) {
        SXLog("Notes per octave refused (at most 1024):", notesPerOctave);
        return 0;
    }
    std::vector<double> set;
    for (int i = 0; i < notesPerOctave; ++i) set.push_back(std::exp2(static_cast<double>(i) / notesPerOctave));
    tuningTable(set);
    return notesPerOctave;
}

// Stacks M generators, measured in octaves, and wraps them into one octave; M is the mediant's
// denominator. murchana picks the pivot by its place in that stack, before sorting. With generator
// 7/12 and level 5 the stack is 0, 7, 2, 9, 4, 11, 6 semitones; murchana 1 makes 7 the new root,
// which gives 0, 2, 4, 5, 7, 9, 11.
int SXTuningTable::momentOfSymmetry(double generator, int level, int murchana) {
    generator = std::clamp(std::isfinite(generator) ? generator : 0.0, 0.0, 1.0);
    level = std::clamp(level, 0, 7);
    const int M = mosMediant(level, generator).second;
    if (M <= 0) return 0;  // no notes: the table stays as it was
    std::vector<double> values;
    for (int i = 0; i < M; ++i) values.push_back(std::exp2(std::fmod(generator * i, 1.0)));
    const double pivot = values[std::clamp(murchana, 0, M - 1)];
    for (double& v : values) v = foldIntoOctave(v / pivot);
    std::sort(values.begin(), values.end());
    tuningTable(values);
    return M;
}
