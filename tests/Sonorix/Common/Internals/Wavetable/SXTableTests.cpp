/*
 * Checks the wavetable from several sides: the entries its shapes write, the way a phase becomes
 * an entry offset, its use as a mutable collection, filling from an audio file and the trip
 * through JSON. Small tables written out by hand fix the shapes, then a second set of formulas
 * checks large tables for exact equality. The constructor stores a phase as given while setPhase
 * clamps it, and several tests rely on that difference to get an out-of-range phase into a table.
 * The file tests write their own WAV into a temporary directory, which is removed after each test.
 */
#include "SXTable.h"

#include "SXAudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numeric>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using T = SXTableType;

// Entries of a few small tables, written out by hand: phase offsets, the halves of odd sizes and the wrap of k.
TEST(SXTable, FillsGiveTheShapesEntries) {
    struct Case {
        SXTableType type;
        int64_t count;
        float phase;
        std::vector<float> expected;
    };
    const float nearPi = 3.5897931e-9f;  // sin(6.2831853 / 2): the constant is not exactly 2 pi
    // With count 4 and phase 0.25 the offset is 1, so the last entry is the sine of 4 * 6.2831853
    // / 4. That angle falls just short of a full cycle, hence a tiny negative value instead of 0.
    const float nearTwoPi = -7.1795862e-9f;
    // Halves use integer division: a square of 5 has 5 / 2 = 2 low entries and 3 high ones. An
    // offset starts the shape later and wraps: 4 entries at phase 0.5 begin at k = 2, so the
    // sawtooth reads 0.5, 0.75, 0, 0.25.
    const Case cases[] = {
        {T::sine, 4, 0, {0, 1, nearPi, -1}},
        {T::sine, 4, 0.25f, {1, nearPi, -1, nearTwoPi}},  // i + off is not reduced
        {T::positiveSine, 4, 0, {0.5f, 1, 0.5f, 0}},
        {T::triangle, 8, 0, {-1, -0.5f, 0, 0.5f, 1, 0.5f, 0, -0.5f}},
        {T::triangle, 8, 0.25f, {0, 0.5f, 1, 0.5f, 0, -0.5f, -1, -0.5f}},
        {T::positiveTriangle, 8, 0, {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f}},
        {T::square, 5, 0, {-1, -1, 1, 1, 1}},
        {T::square, 4, 0.5f, {1, 1, -1, -1}},
        {T::positiveSquare, 5, 0, {0, 0, 1, 1, 1}},
        {T::sawtooth, 4, 0, {-1, -0.5f, 0, 0.5f}},
        {T::sawtooth, 4, 1, {-1, -0.5f, 0, 0.5f}},  // a whole cycle of offset
        {T::reverseSawtooth, 4, 0, {1, 0.5f, 0, -0.5f}},
        {T::positiveSawtooth, 4, 0.5f, {0.5f, 0.75f, 0, 0.25f}},
        {T::positiveReverseSawtooth, 4, 0, {1, 0.75f, 0.5f, 0.25f}},
        {T::zero, 3, 0, {0, 0, 0}},
        {T::custom, 3, 0.5f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SXTable table(c.type, c.phase, c.count);
        ASSERT_EQ(table.count(), c.count);
        EXPECT_EQ(table.type(), c.type);
        EXPECT_EQ(table.phase(), c.phase);
        // The tolerance has to stay far below 3.6e-9, or the sine's entries near pi could no
        // longer be told from a plain 0.
        for (int64_t i = 0; i < c.count; ++i)
            EXPECT_NEAR(table[i], c.expected[std::size_t(i)], 1e-12)
                << "type " << c.type.rawValue() << " phase " << c.phase << " entry " << i;
    }
}

// Every entry of an odd-sized, phase-shifted table against the shape's formula with its own precision: "double"
// shapes take i + off, k and N through float and compute in double, "single" shapes compute in float.
TEST(SXTable, FillsFollowTheirFormulasExactly) {
    using Formula = std::function<float(int64_t position, int64_t k, int64_t n)>;
    auto f = [](int64_t v) { return double(float(v)); };
    // Takes the unreduced position, unlike the other shapes, which use k. Reducing it first would
    // change the low bits of the entries after the wrap, because 6.2831853 is not a whole cycle.
    auto sine = [&](int64_t p, int64_t n) { return std::sin(f(p) * 6.2831853 / f(n)); };
    struct Case {
        SXTableType type;
        Formula formula;
    };
    const Case cases[] = {
        {T::sine, [&](int64_t p, int64_t, int64_t n) { return float(sine(p, n)); }},
        {T::positiveSine, [&](int64_t p, int64_t, int64_t n) { return float(sine(p, n) * 0.5 + 0.5); }},
        {T::triangle, [](int64_t, int64_t k, int64_t n) {
             // The two slopes meet at the peak: for n = 4096 and k = 2048, a * k is 2, so the
             // rising line gives 2 - 1 = 1 and the falling one 3 - 2 = 1. Everything stays in
             // float here, since doubles could round differently and break the exact comparison.
             const float a = 4.0f / float(n);
             return k < n / 2 ? a * float(k) - 1.0f : 3.0f - a * float(k);
         }},
        {T::positiveTriangle, [](int64_t, int64_t k, int64_t n) {
             const float a = 2.0f / float(n);
             return k < n / 2 ? a * float(k) : 2.0f - a * float(k);
         }},
        {T::square, [](int64_t, int64_t k, int64_t n) { return k < n / 2 ? -1.0f : 1.0f; }},
        {T::positiveSquare, [](int64_t, int64_t k, int64_t n) { return k < n / 2 ? 0.0f : 1.0f; }},
        {T::sawtooth, [&](int64_t, int64_t k, int64_t n) { return float(2.0 * f(k) / f(n) - 1.0); }},
        {T::reverseSawtooth, [&](int64_t, int64_t k, int64_t n) { return float(1.0 - 2.0 * f(k) / f(n)); }},
        {T::positiveSawtooth, [](int64_t, int64_t k, int64_t n) { return float(k) / float(n); }},
        {T::positiveReverseSawtooth, [](int64_t, int64_t k, int64_t n) { return 1.0f - float(k) / float(n); }},
        {T::zero, [](int64_t, int64_t, int64_t) { return 0.0f; }},
    };
    // An odd size, a power of two and the smallest table that has an entry. With the phase 0.3
    // their offsets are 1229, 1228 and 0, so the two large tables wrap partway through.
    for (int64_t n : {4097, 4096, 1}) {
        for (const auto& c : cases) {
            SXTable table(c.type, 0.3f, n);
            const auto off = int64_t(double(0.3f) * double(n));
            // Counting the differences gives one failure per shape and size; an expectation on
            // each entry could print thousands of lines for one wrong formula.
            int mismatches = 0;
            for (int64_t i = 0; i < n; ++i)
                if (table[i] != c.formula(i + off, (i + off) % n, n)) ++mismatches;
            EXPECT_EQ(mismatches, 0) << "type " << c.type.rawValue() << " count " << n;
        }
    }
}

// With 4096 entries the steps are powers of two, so the values are exact in float. The triangle's
// last entry is 3 - 4095 * 4 / 4096, one step above -1, and the sawtooth ends one step of 2 / 4096
// below 1: the end point belongs to the next cycle.
TEST(SXTable, FullSizeTablesHitTheirLandmarks) {
    SXTable triangle(T::triangle, 0, 4096);
    EXPECT_EQ(triangle[0], -1.0f);
    EXPECT_EQ(triangle[2048], 1.0f);
    EXPECT_EQ(triangle[4095], -1.0f + 4.0f / 4096.0f);
    SXTable square(T::square, 0, 4096);
    EXPECT_EQ(square[2047], -1.0f);
    EXPECT_EQ(square[2048], 1.0f);
    SXTable sawtooth(T::sawtooth, 0, 4096);
    EXPECT_EQ(sawtooth[0], -1.0f);
    EXPECT_EQ(sawtooth[4095], 1.0f - 2.0f / 4096.0f);
}

// The formulas divide by the count, so an empty table must come out without evaluating any of
// them. Going through allCases also brings in steppedRandom, which the formula tests leave out.
TEST(SXTable, EveryShapeOfCountZeroIsEmpty) {
    for (auto type : SXTableType::allCases()) EXPECT_EQ(SXTable(type, 0, 0).count(), 0) << type.rawValue();
}

// The raw value is what encode writes as "type", so the order is part of the stored format: moving
// a case would make existing records decode as another shape.
TEST(SXTableType, RawValuesNameTheThirteenCasesInOrder) {
    const auto all = SXTableType::allCases();
    for (int64_t raw = 0; raw < 13; ++raw) {
        EXPECT_EQ(all[std::size_t(raw)].rawValue(), raw);
        EXPECT_EQ(SXTableType::make(raw), all[std::size_t(raw)]);
    }
    // The values just outside 0 ... 12 on both sides, and the most negative one, must yield no
    // type.
    for (int64_t raw : {int64_t(-1), int64_t(13), std::numeric_limits<int64_t>::min()})
        EXPECT_FALSE(SXTableType::make(raw)) << raw;
}

TEST(SXTable, PhaseIsClampedOnAssignmentOnly) {
    SXTable table(std::vector<float>{0.1f, 0.2f}, 2);
    EXPECT_EQ(table.phase(), 2.0f);
    EXPECT_EQ(table.type(), T::custom);
    EXPECT_EQ(table.content(), (std::vector<float>{0.1f, 0.2f}));
    struct Case {
        float assigned, stored;
    };
    // The stored phase stays within 0 ... 1: 2 and infinity become 1, -0.5 becomes 0. Negative
    // zero is listed because it has to lose its sign as well.
    for (auto c : {Case{2, 1}, Case{-0.5f, 0}, Case{0.5f, 0.5f}, Case{1, 1}, Case{0, 0}, Case{-0.0f, 0},
                   Case{std::numeric_limits<float>::infinity(), 1}}) {
        table.setPhase(c.assigned);
        EXPECT_EQ(table.phase(), c.stored) << c.assigned;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs a check of its own.
        EXPECT_FALSE(std::signbit(table.phase())) << c.assigned;
    }
    // NaN passes through the clamp. The encoding test further down depends on this to build a
    // table whose phase cannot be written.
    table.setPhase(std::nanf(""));
    EXPECT_TRUE(std::isnan(table.phase()));
}

TEST(SXTable, PhaseOffsetTruncatesThePhaseTimesTheCount) {
    struct Case {
        float phase;
        int64_t count, offset;
    };
    // 0.3f is 0.300000011920929: 1228.8 truncates to 1228.
    const float huge = 1e30f, nan = std::nanf("");
    // Truncation goes toward zero: 0.999 * 4 = 3.996 gives 3. A phase of 1 gives the whole count,
    // 4, so fills must wrap the index. 4e30 does not fit an int64_t and NaN has no integer value;
    // converting either is undefined in C++, and the expected result is 0.
    for (auto c : {Case{0.3f, 4096, 1228}, Case{0.25f, 4, 1}, Case{0.999f, 4, 3}, Case{1, 4, 4}, Case{0.5f, 0, 0},
                   Case{-0.25f, 4, -1}, Case{huge, 4, 0}, Case{nan, 4, 0}}) {
        // The phase goes in through the constructor because setPhase would clamp -0.25 and 1e30
        // before the offset is computed. The zero shape keeps the entries independent of the
        // offset.
        SXTable table(T::zero, c.phase, c.count);
        EXPECT_EQ(table.phaseOffset(), c.offset) << c.phase << " x " << c.count;
    }
}

TEST(SXTable, FillsOverwriteEveryEntryAndKeepTheType) {
    // No fill produces a 9, so an entry that the first fill skipped would stand out.
    SXTable table(std::vector<float>{9, 9, 9, 9, 9, 9, 9, 9}, 0);
    struct Case {
        std::function<void(SXTable&)> fill;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {[](SXTable& t) { t.fillTriangle(); }, {-1, -0.5f, 0, 0.5f, 1, 0.5f, 0, -0.5f}},
        {[](SXTable& t) { t.fillSquare(); }, {-1, -1, -1, -1, 1, 1, 1, 1}},
        {[](SXTable& t) { t.fillSawtooth(); }, {-1, -0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f, 0.75f}},
        {[](SXTable& t) { t.fillReverseSawtooth(); }, {1, 0.75f, 0.5f, 0.25f, 0, -0.25f, -0.5f, -0.75f}},
        {[](SXTable& t) { t.fillPositiveTriangle(); }, {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f}},
        {[](SXTable& t) { t.fillPositiveSquare(); }, {0, 0, 0, 0, 1, 1, 1, 1}},
        {[](SXTable& t) { t.fillZero(); }, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // One table is reused for the whole list, so each fill starts from the previous shape's
    // entries. Its type stays custom because a fill changes the entries and not the declared
    // shape.
    for (const auto& c : cases) {
        c.fill(table);
        EXPECT_EQ(table.content(), c.expected);
        EXPECT_EQ(table.type(), T::custom);
    }
    table.fillPositiveSine();
    EXPECT_NEAR(table[2], 1.0f, 1e-7);
    EXPECT_NEAR(table[6], 0.0f, 1e-7);
    // A fill reads the phase of the moment.
    table.setPhase(0.5f);
    // The phase 0.5 of 8 entries is an offset of 4, which swaps the low and high halves of the
    // square.
    table.fillSquare();
    EXPECT_EQ(table.content(), (std::vector<float>{1, 1, 1, 1, -1, -1, -1, -1}));
}

// Runs of one value: every run but the last within the hold range, values within -1 ... 1.
std::vector<int64_t> runLengths(const SXTable& table) {
    // The values a, a, b give the runs 2, 1, and the runs add up to the count. An empty table
    // gives an empty list; the test for i == 0 comes first so that entry -1 is not read.
    std::vector<int64_t> runs;
    for (int64_t i = 0; i < table.count(); ++i) {
        if (i == 0 || table[i] != table[i - 1])
            runs.push_back(1);
        else
            ++runs.back();
    }
    return runs;
}

TEST(SXTable, SteppedRandomHoldsRandomValuesForRandomRuns) {
    struct Case {
        int64_t count, shortest, longest;
        bool byInitialiser;
    };
    // The constructor is expected to use holds of 50 to 256. Equal bounds of 3 leave no choice of
    // length: 1000 entries make 333 full runs and a last one of 1. With 10 entries and a shortest
    // hold of 50, a single cut-off run fills the table and nothing remains to check after it is
    // dropped.
    for (auto c : {Case{4096, 50, 256, true}, Case{1000, 3, 3, false}, Case{10, 50, 256, false}}) {
        SXTable table(c.byInitialiser ? T::steppedRandom : T::zero, 0, c.count);
        if (!c.byInitialiser) table.fillSteppedRandom(c.shortest, c.longest);
        ASSERT_EQ(table.count(), c.count);
        for (float v : table) EXPECT_TRUE(v >= -1 && v <= 1) << v;
        auto runs = runLengths(table);
        // Must be an ASSERT: pop_back on an empty vector is undefined, so the test has to stop
        // here if there are no runs.
        ASSERT_FALSE(runs.empty());
        runs.pop_back();  // the last run ends with the table
        // Neighbouring runs could draw the same value; with 2^24 + 1 levels that does not happen here.
        for (auto run : runs) EXPECT_TRUE(run >= c.shortest && run <= c.longest) << run;
    }
    // Two fills differ: the values come from the system's random source.
    SXTable a(T::steppedRandom, 0, 512), b(T::steppedRandom, 0, 512);
    EXPECT_NE(a.content(), b.content());
    EXPECT_EQ(a.type(), T::steppedRandom);
}

TEST(SXTable, BehavesAsAMutableCollection) {
    SXTable table(std::vector<float>{5, 1, 4, 2, 3}, 0);
    EXPECT_EQ(table.startIndex(), 0);
    EXPECT_EQ(table.endIndex(), 5);
    table[0] = 0.5f;
    EXPECT_EQ(table[0], 0.5f);
    // The end index is exclusive, here and in replaceSubrange: 1 to 3 covers entries 1 and 2.
    EXPECT_EQ(table.slice(1, 3), (std::vector<float>{1, 4}));
    EXPECT_FLOAT_EQ(std::accumulate(table.begin(), table.end(), 0.0f), 10.5f);

    table.replaceSubrange(1, 3, {7, 8, 9});  // two replaced by three
    EXPECT_EQ(table.content(), (std::vector<float>{0.5f, 7, 8, 9, 2, 3}));
    // An empty replacement removes the range, and the count shrinks with it from 6 to 2.
    table.replaceSubrange(0, 4, {});
    EXPECT_EQ(table.content(), (std::vector<float>{2, 3}));
    EXPECT_EQ(table.count(), 2);
    table.swapAt(0, 1);
    EXPECT_EQ(table.content(), (std::vector<float>{3, 2}));

    SXTable mixed(std::vector<float>{-1, 2, -3, 4, 5}, 0);
    // Entries that fail the predicate move to the front, and the result is the index of the first
    // one that meets it. Here -1 and -3 go first, so it is 2. The loop below checks only this
    // grouping, not the order inside a group.
    const auto pivot = mixed.partition([](float v) { return v > 0; });
    EXPECT_EQ(pivot, 2);
    for (int64_t i = 0; i < mixed.count(); ++i) EXPECT_EQ(mixed[i] > 0, i >= pivot) << i;
}

// --- Reading a file ---

class SXTableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test processes running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("sxtable-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A 32-bit float WAV: channel 0 counts up in hundredths, channel 1 is -1.
    fs::path writeWav(uint16_t channels, uint32_t frames) {
        // The name is fixed, so a second call within a test replaces the earlier file.
        const auto path = dir / "table.wav";
        const uint32_t rate = 44100, dataBytes = frames * channels * 4;
        std::ofstream out(path, std::ios::binary);
        // Both helpers write the bytes in the machine's own order. WAV fields are little-endian,
        // so the header is right only on a little-endian machine.
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
        // for the data chunk's header make 36. For 2 channels and 64 frames the data adds 2 * 64 *
        // 4 = 512.
        u32(36 + dataBytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        // Format 3 is IEEE float, which goes with the 32 bits per sample below. The samples need
        // no integer conversion, so the reading test can compare exactly.
        u16(3);
        u16(channels);
        u32(rate);
        u32(rate * channels * 4);
        u16(uint16_t(channels * 4));
        u16(32);
        out.write("data", 4);
        u32(dataBytes);
        for (uint32_t f = 0; f < frames; ++f)
            for (uint16_t c = 0; c < channels; ++c) {
                const float x = c == 0 ? float(f) / 100.0f : -1.0f;
                out.write(reinterpret_cast<const char*>(&x), 4);
            }
        // The stream is flushed and closed as the function returns, so the caller can open the
        // path straight away.
        return path;
    }

    fs::path dir;
};

TEST_F(SXTableFileTest, ATableReadsTheFilesFirstChannel) {
    SXAudioFile file(writeWav(2, 64));
    SXTable table(file);
    ASSERT_EQ(table.count(), 64);
    // Channel 1 holds -1, which channel 0 does not contain, so reading the wrong channel or mixing
    // the two would show here.
    for (int64_t i = 0; i < 64; ++i) EXPECT_EQ(table[i], float(i) / 100.0f);
    EXPECT_EQ(table.type(), T::sine);
    EXPECT_EQ(table.phase(), 0.0f);
}

TEST_F(SXTableFileTest, MissingOrShortChannelDataLeavesTheSine) {
    const SXTable sine(T::sine, 0, 32);
    struct Case {
        const char* what;
        std::optional<SXAudioFile::ChannelData> data;
        std::size_t copied;
    };
    // The length still comes from the file's 32 frames, and only the samples present replace the
    // sine. In the last case entries 0 to 2 become 7 and the rest stay sine; the second channel is
    // full length but must not fill the gap.
    const Case cases[] = {
        {"no float data", std::nullopt, 0},
        {"no channel", SXAudioFile::ChannelData{}, 0},
        {"a short first channel", SXAudioFile::ChannelData{{7, 7, 7}, std::vector<float>(32, 1)}, 3},
    };
    for (const auto& c : cases) {
        SXAudioFile file(writeWav(1, 32));
        file.setFloatChannelData(c.data);
        SXTable table(file);
        ASSERT_EQ(table.count(), 32) << c.what;
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_EQ(table[int64_t(i)], i < c.copied ? 7.0f : sine[int64_t(i)]) << c.what << " entry " << i;
        EXPECT_EQ(table.type(), T::sine);
    }
}

// --- Coding ---

TEST(SXTableCoding, ARecordRoundTripsExactly) {
    // The samples sit at the edges of float: negative zero, a subnormal, the largest finite value
    // and the smallest normal one. They are the ones a careless number format would lose.
    std::vector<SXTable> tables{
        SXTable(T::triangle, 0.3f, 4096),
        SXTable(T::steppedRandom, 1, 300),
        SXTable(std::vector<float>{0.1f, -0.0f, 1e-40f, 3.4028235e38f, -1.17549435e-38f}, 2),  // unclamped phase
        SXTable(T::sine, 0, 0),
    };
    for (const auto& table : tables) {
        const auto record = table.encode();
        ASSERT_EQ(record.size(), 3u);
        const auto text = record.dump();
        EXPECT_LT(text.find("\"content\""), text.find("\"phase\""));
        EXPECT_LT(text.find("\"phase\""), text.find("\"type\""));
        const auto decoded = SXTable::decode(nlohmann::json::parse(text));
        ASSERT_EQ(decoded->count(), table.count());
        // Bit for bit (memcmp of an empty table would pass null pointers).
        if (table.count() > 0) {
            // Comparing bytes also catches a lost sign on -0.0, which == would let pass.
            EXPECT_EQ(std::memcmp(decoded->content().data(), table.content().data(), table.content().size() * 4), 0);
        }
        EXPECT_EQ(decoded->phase(), table.phase());
        EXPECT_EQ(decoded->type(), table.type());
    }
    // Samples are written with the fewest digits that read back as the same float.
    EXPECT_EQ(SXTable(std::vector<float>{0.1f}, 0.3f).encode().dump(), R"({"content":[0.1],"phase":0.3,"type":11})");
}

TEST(SXTableCoding, DecodingNeedsEveryKeyOfTheRightKind) {
    const auto valid = nlohmann::json::parse(R"({"content":[0.5,1],"phase":0.25,"type":2,"other":"ignored"})");
    auto table = SXTable::decode(valid);
    EXPECT_EQ(table->content(), (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(table->type(), T::square);

    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
    };
    // Several values would slip through a plain conversion: true would become 1 and 2.5 would
    // become 2, a valid type. 1e39 is a fine double but exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"no content", [](nlohmann::json& j) { j.erase("content"); }},
        {"no phase", [](nlohmann::json& j) { j.erase("phase"); }},
        {"no type", [](nlohmann::json& j) { j.erase("type"); }},
        {"content not a list", [](nlohmann::json& j) { j["content"] = "0.5 1"; }},
        {"a sample not a number", [](nlohmann::json& j) { j["content"][1] = true; }},
        {"a sample beyond a float", [](nlohmann::json& j) { j["content"][0] = 1e39; }},
        {"phase a text", [](nlohmann::json& j) { j["phase"] = "0.25"; }},
        {"phase null", [](nlohmann::json& j) { j["phase"] = nullptr; }},
        {"type 13", [](nlohmann::json& j) { j["type"] = 13; }},
        {"type -1", [](nlohmann::json& j) { j["type"] = -1; }},
        {"type huge", [](nlohmann::json& j) { j["type"] = std::numeric_limits<uint64_t>::max(); }},
        {"type with a fraction", [](nlohmann::json& j) { j["type"] = 2.5; }},
        {"type a text", [](nlohmann::json& j) { j["type"] = "2"; }},
        {"not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); }},
    };
    for (const auto& c : cases) {
        // Each change works on a fresh copy, so a failure comes from that one change alone.
        auto record = valid;
        c.change(record);
        EXPECT_THROW(SXTable::decode(record), SXTable::DecodingError) << c.what;
    }
}

// JSON has no NaN or infinity, and nlohmann::json dumps them as null. Without the exception,
// encode would hand out a record that decode then rejects.
TEST(SXTableCoding, EncodingRefusesValuesJSONCannotCarry) {
    SXTable table(std::vector<float>{0, 1}, 0);
    table.setPhase(std::nanf(""));
    EXPECT_THROW(table.encode(), SXTable::EncodingError);
    SXTable infinite(std::vector<float>{std::numeric_limits<float>::infinity()}, 0);
    EXPECT_THROW(infinite.encode(), SXTable::EncodingError);
}

}  // namespace
