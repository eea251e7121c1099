/*
 * Builds and edits the samples of a waveform table and converts tables to JSON and back. Building
 * from a shape goes through fill, which picks the fill method for the type; the periodic shapes
 * share fillEach, which gives each entry its place in the cycle, shifted by the stored phase. A
 * fill reads the phase and count of that moment, so both must be set before it; changing the phase
 * alone leaves the samples as they were. Decoding checks every field before it creates a table.
 */
#include "SXTable.h"

#include "SXAudioFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace {

// Not the exact 2 pi: the tables' zero crossings sit where this constant puts them.
constexpr double kTwoPi = 6.2831853;

// The sample as JSON with the fewest decimal digits that read back as the same float ("0.1", not
// "0.10000000149011612").
nlohmann::json encodeSingle(float value, const char* what) {
    if (!std::isfinite(value)) throw SXTable::EncodingError(std::string("SXTable: ") + what + " is not finite");
    char text[32];
    // The digits are chosen for a float but parsed back as a double: 0.1f becomes the text 0.1 and
    // then the double nearest to 0.1, which the JSON writer can print just as briefly.
    auto result = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    std::from_chars(text, result.ptr, shortest);
    return float(shortest) == value ? shortest : double(value);  // never trade exactness for brevity
}

float decodeSingle(const nlohmann::json& value, const char* what) {
    if (!value.is_number()) throw SXTable::DecodingError(std::string("SXTable: ") + what + " is not a number");
    const float single = value.get<float>();
    // A number beyond the range of a float, such as 1e39, becomes infinite in the conversion and
    // is refused here.
    if (!std::isfinite(single)) throw SXTable::DecodingError(std::string("SXTable: ") + what + " does not fit a float");
    return single;
}

const nlohmann::json& requireKey(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end()) throw SXTable::DecodingError(std::string("SXTable: key \"") + key + "\" is missing");
    return *it;
}

}  // namespace

// The samples and the phase are initialised before the body runs, as fill reads both. A negative
// count becomes an empty table.
SXTable::SXTable(SXTableType type, float phase, int64_t count)
    : content_(std::size_t(std::max<int64_t>(count, 0)), 0.0f), phase_(phase), type_(type) {
    fill(type);
}

SXTable::SXTable(std::vector<float> content, float phase)
    : content_(std::move(content)), phase_(phase), type_(SXTableType::custom) {}

// Starts as a complete sine so that entries the file cannot supply already hold a value, then
// copies the channel over the front. With 1000 samples reported and 800 in the channel, the last
// 200 entries stay sine.
SXTable::SXTable(SXAudioFile& file) : SXTable(SXTableType::sine, 0, file.samplesCount()) {
    const auto& channels = file.floatChannelData();
    if (!channels || channels->empty()) return;
    const auto& first = channels->front();
    const std::size_t n = std::min(first.size(), content_.size());
    std::copy_n(first.begin(), n, content_.begin());
}

void SXTable::setPhase(float phase) {
    if (phase <= 0)
        phase_ = 0;
    else if (phase > 1)
        phase_ = 1;
    else
        phase_ = phase;  // NaN too
}

int64_t SXTable::phaseOffset() const {
    // A decoded phase is not clamped: an offset that is not a number or too large to count entries by is 0, never
    // an undefined conversion.
    const double offset = double(phase_) * double(count());
    // Comparisons with NaN are false, so the negated test catches NaN together with offsets that
    // are too large.
    if (!(std::abs(offset) < 0x1p53)) return 0;
    // The fraction is cut off: phase 0.25 in a table of 10 entries is 2.5 and gives 2.
    return int64_t(offset);
}

// --- Collection ---

std::vector<float> SXTable::slice(int64_t from, int64_t to) const {
    return std::vector<float>(content_.begin() + from, content_.begin() + to);
}

void SXTable::replaceSubrange(int64_t from, int64_t to, const std::vector<float>& values) {
    // erase returns the position just after the gap, which is where the new values belong. An
    // empty list therefore only deletes, and from equal to to only inserts.
    auto erased = content_.erase(content_.begin() + from, content_.begin() + to);
    content_.insert(erased, values.begin(), values.end());
}

void SXTable::swapAt(int64_t i, int64_t j) { std::swap(content_[std::size_t(i)], content_[std::size_t(j)]); }

int64_t SXTable::partition(const std::function<bool(float)>& belongsInSecondPartition) {
    // std::partition moves matches to the front, hence the negation. It does not keep the samples
    // of either group in their earlier order.
    auto pivot = std::partition(content_.begin(), content_.end(),
                                [&](float v) { return !belongsInSecondPartition(v); });
    return int64_t(pivot - content_.begin());
}

// --- Fills ---

template <typename Shape>
void SXTable::fillEach(Shape shape) {
    // With 8 entries and phase 0.25 the offset is 2: entry 0 gets position 2 and k 2, entry 7 gets
    // position 9 and k 1. Position runs on past the cycle while k wraps. An empty table skips the
    // loop, so the remainder is never taken by zero.
    const int64_t n = count();
    for (int64_t i = 0; i < n; ++i) {
        const int64_t off = phaseOffset();
        const int64_t k = (i + off) % n;
        content_[std::size_t(i)] = shape(i + off, k, n);
    }
}

void SXTable::fill(SXTableType type) {
    switch (type.value()) {
        case SXTableType::sine: fillSine(); break;
        case SXTableType::triangle: fillTriangle(); break;
        case SXTableType::square: fillSquare(); break;
        case SXTableType::sawtooth: fillSawtooth(); break;
        case SXTableType::reverseSawtooth: fillReverseSawtooth(); break;
        case SXTableType::positiveSine: fillPositiveSine(); break;
        case SXTableType::positiveTriangle: fillPositiveTriangle(); break;
        case SXTableType::positiveSquare: fillPositiveSquare(); break;
        case SXTableType::positiveSawtooth: fillPositiveSawtooth(); break;
        case SXTableType::positiveReverseSawtooth: fillPositiveReverseSawtooth(); break;
        case SXTableType::zero: fillZero(); break;
        case SXTableType::custom: break;
        case SXTableType::steppedRandom: fillSteppedRandom(50, 256); break;
    }
}

// The double-precision shapes take i + off, k and N through single precision first, as the tables always have.
namespace {
// A float holds whole numbers exactly up to 2^24, so the detour matters only above that: 16777217
// becomes 16777216.
double viaSingle(int64_t v) { return double(float(v)); }
// Uses the position that does not wrap, since a sine repeats by itself. With 4 entries, positions
// 0 to 3 give about 0, 1, 0 and -1.
double sineAt(int64_t position, int64_t n) { return std::sin(viaSingle(position) * kTwoPi / viaSingle(n)); }
}  // namespace

void SXTable::fillSine() {
    fillEach([](int64_t position, int64_t, int64_t n) { return float(sineAt(position, n)); });
}

void SXTable::fillPositiveSine() {
    fillEach([](int64_t position, int64_t, int64_t n) { return float(sineAt(position, n) * 0.5 + 0.5); });
}

void SXTable::fillTriangle() {
    // With 8 entries the slope is 0.5 and half is 4: k 0 gives -1, k 2 gives 0, k 4 gives the peak
    // 3 - 2 = 1, and k 7 gives -0.5. An empty table makes the slope infinite, but then no entry
    // uses it.
    const float slope = 4.0f / float(count());
    const int64_t half = count() / 2;
    fillEach([=](int64_t, int64_t k, int64_t) {
        const float rise = slope * float(k);
        return k < half ? rise - 1.0f : 3.0f - rise;
    });
}

void SXTable::fillPositiveTriangle() {
    // Half the slope of fillTriangle, for a range of 0 ... 1: with 8 entries k 0 gives 0, k 4
    // gives 2 - 1 = 1 and k 7 gives 0.25.
    const float slope = 2.0f / float(count());
    const int64_t half = count() / 2;
    fillEach([=](int64_t, int64_t k, int64_t) {
        const float rise = slope * float(k);
        return k < half ? rise : 2.0f - rise;
    });
}

void SXTable::fillSquare() {
    // The low half comes first. An odd count gives the extra entry to the high half: 5 entries
    // hold two of -1 and three of 1.
    const int64_t half = count() / 2;
    fillEach([=](int64_t, int64_t k, int64_t) { return k < half ? -1.0f : 1.0f; });
}

void SXTable::fillPositiveSquare() {
    const int64_t half = count() / 2;
    fillEach([=](int64_t, int64_t k, int64_t) { return k < half ? 0.0f : 1.0f; });
}

void SXTable::fillSawtooth() {
    // With 4 entries k 0 to 3 give -1, -0.5, 0 and 0.5; the value 1 would fall on k = n, where the
    // next cycle starts again at -1.
    fillEach([](int64_t, int64_t k, int64_t n) { return float(2.0 * viaSingle(k) / viaSingle(n) - 1.0); });
}

void SXTable::fillReverseSawtooth() {
    fillEach([](int64_t, int64_t k, int64_t n) { return float(1.0 - 2.0 * viaSingle(k) / viaSingle(n)); });
}

void SXTable::fillPositiveSawtooth() {
    fillEach([](int64_t, int64_t k, int64_t n) { return float(k) / float(n); });
}

void SXTable::fillPositiveReverseSawtooth() {
    // With 4 entries k 0 to 3 give 1, 0.75, 0.5 and 0.25.
    fillEach([](int64_t, int64_t k, int64_t n) { return 1.0f - float(k) / float(n); });
}

void SXTable::fillZero() { std::fill(content_.begin(), content_.end(), 0.0f); }

void SXTable::fillSteppedRandom(int64_t minimumHold, int64_t maximumHold) {
    std::random_device source;
    // Both bounds are included, and each level converts to a float exactly: 0 becomes -1 and 2^23
    // becomes 0.
    std::uniform_int_distribution<uint32_t> level(0, 1u << 24);
    std::uniform_int_distribution<int64_t> run(minimumHold, maximumHold);
    int64_t remaining = 0;
    float value = 0;
    for (auto& entry : content_) {
        // Starting at 0 makes the first entry draw a level. minimumHold has to be at least 1: a
        // run of 0 would be stepped down to -1, miss this test from then on and hold one value to
        // the end of the table.
        if (remaining == 0) {
            value = float(level(source)) * 0x1p-24f * 2.0f - 1.0f;  // 2^24 gives exactly 1
            remaining = run(source);
        }
        entry = value;
        --remaining;
    }
}

// --- Coding ---

nlohmann::json SXTable::encode() const {
    nlohmann::json samples = nlohmann::json::array();
    // The JSON value has no reserve of its own, so the space is reserved in the array inside it.
    samples.get_ref<nlohmann::json::array_t&>().reserve(content_.size());
    for (float v : content_) samples.push_back(encodeSingle(v, "a sample"));
    return {{"content", std::move(samples)}, {"phase", encodeSingle(phase_, "the phase")}, {"type", type_.rawValue()}};
}

std::shared_ptr<SXTable> SXTable::decode(const nlohmann::json& json) {
    // find on a value of another kind finds nothing, so without this check the error would speak
    // of a missing key.
    if (!json.is_object()) throw DecodingError("SXTable: the record is not an object");
    const auto& samples = requireKey(json, "content");
    if (!samples.is_array()) throw DecodingError("SXTable: \"content\" is not a list");
    std::vector<float> content;
    content.reserve(samples.size());
    for (const auto& v : samples) content.push_back(decodeSingle(v, "a sample"));
    const float phase = decodeSingle(requireKey(json, "phase"), "\"phase\"");
    const auto& rawType = requireKey(json, "type");
    if (!rawType.is_number_integer()) throw DecodingError("SXTable: \"type\" is not an integer");
    std::optional<SXTableType> type;
    // The limit is tested while the number is still unsigned, because a huge one would wrap when
    // read as signed: 18446744073709551615 would become -1.
    if (rawType.is_number_unsigned())
        type = rawType.get<uint64_t>() <= 12 ? SXTableType::make(rawType.get<int64_t>()) : std::nullopt;
    else
        type = SXTableType::make(rawType.get<int64_t>());
    if (!type) throw DecodingError("SXTable: \"type\" " + rawType.dump() + " is not a table type");
    // This constructor marks the table custom and fills nothing, so the decoded type is stored
    // afterwards and the decoded samples stay untouched.
    auto table = std::make_shared<SXTable>(std::move(content), phase);
    table->type_ = *type;
    return table;
}
