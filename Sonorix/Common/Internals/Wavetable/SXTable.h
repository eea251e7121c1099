#pragma once

#include "SXTableType.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class SXAudioFile;

// One cycle of a waveform as single-precision samples, with a start phase and the shape it was built from.
// Oscillating nodes copy a table's values into their unit; the render thread never reads a table.
//
// The table is a random-access, mutable collection of its samples (indices 0 ... count - 1). Indices and ranges
// outside the table, a negative count and a shortest run above the longest are the caller's to avoid.
// Not thread-safe: writers need the caller's own exclusion.
class SXTable {
public:
    // Thrown by decode for a missing key, a value of the wrong kind or a type outside 0 ... 12.
    class DecodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Thrown by encode for a value JSON cannot carry (a sample or phase that is not finite).
    class EncodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // `count` entries filled with the shape; type and phase stored as given (the phase unclamped).
    // `custom` leaves zeros.
    SXTable(SXTableType type, float phase, int64_t count);
    // Exactly those values, type `custom`, the phase unclamped; no fill.
    SXTable(std::vector<float> content, float phase);
    // As long as the file, holding its first channel; a sine of that length where the file gives no float
    // data, and beyond the end of a first channel shorter than the file. Type `sine`, phase 0.
    explicit SXTable(SXAudioFile& file);

    static std::shared_ptr<SXTable> make(SXTableType type, float phase, int64_t count) {
        return std::make_shared<SXTable>(type, phase, count);
    }
    static std::shared_ptr<SXTable> make(std::vector<float> content, float phase) {
        return std::make_shared<SXTable>(std::move(content), phase);
    }

    const std::vector<float>& content() const { return content_; }
    void setContent(std::vector<float> content) { content_ = std::move(content); }
    float phase() const { return phase_; }
    // Clamped into [0, 1]: 0 or less gives 0, above 1 gives 1; NaN is stored as it is.
    void setPhase(float phase);
    SXTableType type() const { return type_; }
    void setType(SXTableType type) { type_ = type; }
    // The phase as a number of entries: trunc(double(phase) x double(count)); 0 when that is not a number or
    // beyond 2^53 (possible only with a decoded, unclamped phase).
    int64_t phaseOffset() const;

    // --- Collection ---
    int64_t startIndex() const { return 0; }
    int64_t endIndex() const { return count(); }
    int64_t count() const { return int64_t(content_.size()); }
    float operator[](int64_t index) const { return content_[std::size_t(index)]; }
    float& operator[](int64_t index) { return content_[std::size_t(index)]; }
    // A copy of the samples in [from, to).
    std::vector<float> slice(int64_t from, int64_t to) const;
    // Replaces the samples in [from, to) by the values; the count changes when the lengths differ.
    void replaceSubrange(int64_t from, int64_t to, const std::vector<float>& values);
    void swapAt(int64_t i, int64_t j);
    // Moves the samples matching the predicate behind the others; returns the index of the first of them.
    int64_t partition(const std::function<bool(float)>& belongsInSecondPartition);
    std::vector<float>::iterator begin() { return content_.begin(); }
    std::vector<float>::iterator end() { return content_.end(); }
    std::vector<float>::const_iterator begin() const { return content_.begin(); }
    std::vector<float>::const_iterator end() const { return content_.end(); }

    // --- Fills: overwrite every entry with the shape, reading the current phase; the type stays. ---
    void fillTriangle();
    void fillSquare();
    void fillSawtooth();
    void fillReverseSawtooth();
    void fillPositiveSine();
    void fillPositiveTriangle();
    void fillPositiveSquare();
    void fillZero();
    // Random values in -1 ... 1, each held for a random run of minimumHold ... maximumHold entries (the last
    // run ends with the table); drawn from the system's random source.
    void fillSteppedRandom(int64_t minimumHold, int64_t maximumHold);

    // --- Coding: the keys "content", "phase" and "type" (its raw integer). ---
    nlohmann::json encode() const;
    // Needs all three keys and ignores others; the phase is kept unclamped.
    static std::shared_ptr<SXTable> decode(const nlohmann::json& json);

private:
    // The shapes only the initialiser fills.
    void fillSine();
    void fillPositiveSawtooth();
    void fillPositiveReverseSawtooth();
    void fill(SXTableType type);
    // Writes shape(i, k) to every entry i, k being (i + phaseOffset) remainder count.
    template <typename Shape>
    void fillEach(Shape shape);

    std::vector<float> content_;
    float phase_;
    SXTableType type_;
};
