/*
 * Checks how SXTuningTable turns a master set of ratios within one octave into frequencies, cents
 * and pitch bends for the 128 MIDI notes. The set is filled from a frequency list, an equal
 * temperament, a moment of symmetry or cent deviations, and input that is refused leaves the
 * previous set in place. The middle C note and frequency anchor the set, and the bend range scales
 * the pitch bends. Writing these settings by key must have the same effect as using the setters.
 */
#include "SXTuningTable.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SXTuningTable, NewTableIsTwelveToneWithMiddleCAnchored) {
    SXTuningTable table;
    EXPECT_EQ(table.npo(), 12);
    EXPECT_DOUBLE_EQ(table.frequency(60), 261.6255653006);
    EXPECT_NEAR(table.frequency(69), 440.0, 1e-6);
    for (int n = 0; n < 128; ++n) {
        auto etnn = table.etNNPitchBend(static_cast<uint8_t>(n));
        auto delta = table.delta12ET(static_cast<uint8_t>(n));
        ASSERT_TRUE(etnn && delta) << n;
        EXPECT_EQ(etnn->nn, n);
        EXPECT_EQ(etnn->pitchBend, 8191);  // (0 + 0.5) * 16383 truncated
        EXPECT_NEAR(delta->cents, 0, 1e-6);
    }
}

TEST(SXTuningTable, AnchoredAtA440EqualsTheBaseTable) {
    SXTuningTable table;
    SXTuningTableBase base;
    table.setMiddleCNoteNumber(69);
    table.setMiddleCFrequency(440);
    for (int n = 0; n < 128; ++n) {
        // Notes whose base frequency reaches NYQUIST() are not compared. For the others the
        // tolerance is relative, one millionth of the frequency.
        if (base.tableData()[n] >= SXTuningTableBase::NYQUIST()) continue;
        EXPECT_NEAR(table.frequency(static_cast<uint8_t>(n)), base.tableData()[n], 1e-6 * base.tableData()[n]);
    }
}

TEST(SXTuningTable, FrequencyListsFoldSortAndValidate) {
    struct Case {
        std::vector<double> input;
        int result;
        std::vector<double> masterSet;  // empty: unchanged (still 12-ET)
    };
    // Values are folded into the octave from 1 up to 2, then sorted: 3 halves to 1.5, 0.75 doubles
    // to 1.5 and 1 stays, giving {1, 1.5, 1.5} with the duplicate kept. The sign is dropped, so -3
    // also becomes 1.5. A single zero, infinity or NaN refuses the whole list, as does an empty
    // one, and the result is 0.
    const Case cases[] = {
        {{3, 0.75, 1}, 3, {1, 1.5, 1.5}},
        {{-3}, 1, {1.5}},
        {{1, 0}, 0, {}},
        {{}, 0, {}},
        {{1, INFINITY}, 0, {}},
        {{1, NAN}, 0, {}},
    };
    for (const auto& c : cases) {
        SXTuningTable table;
        EXPECT_EQ(table.tuningTable(c.input), c.result);
        if (c.masterSet.empty()) {
            EXPECT_EQ(table.npo(), 12);
        } else {
            EXPECT_EQ(table.masterSet(), c.masterSet);
        }
    }
}

TEST(SXTuningTable, EqualTemperamentsAndMomentsOfSymmetry) {
    SXTuningTable table;
    EXPECT_EQ(table.thirtyOneEqualTemperament(), 31);
    EXPECT_EQ(table.npo(), 31);
    // A refused count returns 0 and keeps the 31 notes set before.
    EXPECT_EQ(table.equalTemperament(0), 0);
    EXPECT_EQ(table.npo(), 31);

    EXPECT_EQ(table.momentOfSymmetry(0.585, 5, 0), 7);
    // The generator 0.585 is a fraction of an octave, 702 cents. Its multiples 0 to 6, reduced by
    // 1200, are 0, 702, 204, 906, 408, 1110 and 612; sorted, they give this list.
    const double expected[] = {0, 204, 408, 612, 702, 906, 1110};
    auto cents = table.masterSetInCents();
    ASSERT_EQ(cents.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(std::round(cents[i]), expected[i], 1.0) << i;
    EXPECT_EQ(table.momentOfSymmetry(0.585, 6, 0), 12);
    EXPECT_EQ(table.momentOfSymmetry(0.585, 7, 0), 17);
    EXPECT_EQ(table.momentOfSymmetry(0.585, 0, 0), 0);

    // A murchana past the last degree rotates to the last one; a negative one to degree 0.
    SXTuningTable last, top, first, zero;
    last.momentOfSymmetry(0.585, 5, 6);
    top.momentOfSymmetry(0.585, 5, 99);
    first.momentOfSymmetry(0.585, 5, -4);
    zero.momentOfSymmetry(0.585, 5, 0);
    EXPECT_EQ(last.masterSet(), top.masterSet());
    EXPECT_EQ(first.masterSet(), zero.masterSet());
}

TEST(SXTuningTable, CentDeviationsGiveCentsAndPitchBend) {
    SXTuningTable table;
    table.setEtNNPitchBendRangeDown(-200);
    table.setEtNNPitchBendRangeUp(200);
    std::vector<double> deviation(12, 0.0);
    // Index 2 counts from C, so it reaches note 60 + 2 = 62, which is read back below.
    deviation[2] = 30;  // D a little sharp
    table.tuning12ETDeviation(deviation);
    auto d = table.delta12ET(62);
    auto bend = table.etNNPitchBend(62);
    ASSERT_TRUE(d && bend);
    EXPECT_EQ(d->nn, 62);
    EXPECT_NEAR(d->cents, 30, 1e-6);
    // 30 cents in a range of 400 is 0.075; (0.075 + 0.5) * 16383 = 9420.2, truncated to 9420.
    EXPECT_EQ(bend->pitchBend, 9420);

    table.tuning12ETDeviation({1, 2, 3});  // refused: the 12-ET set stays
    EXPECT_EQ(table.npo(), 12);
}

// The settings that rebuild the table are written by key as by their setters, and read back by key.
TEST(SXTuningTable, TheRebuildingSettingsAreWritableByKey) {
    SXTuningTable byKey, bySetter;
    byKey.setValue(NSNumber(69), "middleCNoteNumber");
    byKey.setValue(NSNumber(440.0), "middleCFrequency");
    byKey.setValue(NSNumber(-200.0), "etNNPitchBendRangeDown");
    byKey.setValue(NSNumber(200.0), "etNNPitchBendRangeUp");
    // Only byKey gets an octave, and the two tables must still agree, so this write may not move
    // any frequency.
    byKey.setValue(NSNumber(3), "middleCOctave");
    bySetter.setMiddleCNoteNumber(69);
    bySetter.setMiddleCFrequency(440);
    bySetter.setEtNNPitchBendRangeDown(-200);
    bySetter.setEtNNPitchBendRangeUp(200);
    EXPECT_EQ(byKey.tableData(), bySetter.tableData());
    EXPECT_NEAR(byKey.frequency(69), 440, 1e-9);
    EXPECT_EQ(byKey.etNNPitchBend(61)->pitchBend, bySetter.etNNPitchBend(61)->pitchBend);
    EXPECT_EQ(byKey.value("middleCNoteNumber").value<int>(), 69);
    EXPECT_EQ(byKey.value("middleCFrequency").doubleValue(), 440);
    EXPECT_EQ(byKey.value("middleCOctave").value<int>(), 3);
    EXPECT_EQ(byKey.value("etNNPitchBendRangeUp").doubleValue(), 200);

    int told = 0;
    // Only a notification carrying 432 is counted, so a repeated one would give 2 and one with the
    // old value would give 0.
    auto observation = byKey.observe("middleCFrequency", [&](const NSNumber& v) { told += v.doubleValue() == 432; });
    byKey.setMiddleCFrequency(432);
    EXPECT_EQ(told, 1);
}

// An empty master set tunes nothing: a rebuild keeps the frequencies and both dictionaries as they were.
TEST(SXTuningTable, AnEmptyMasterSetLeavesTheTableAsItWas) {
    SXTuningTable table;
    // Moving middle C away from its default first means that a fall back to a new table's
    // frequencies would show up in the comparison.
    table.setMiddleCFrequency(250);
    const auto frequencies = table.tableData();
    table.setMasterSet({});
    table.updateTuningTableFromMasterSet();
    table.setMiddleCNoteNumber(62);  // a rebuild again
    EXPECT_EQ(table.tableData(), frequencies);
    EXPECT_EQ(table.etNNDictionary().size(), 128u);
    EXPECT_EQ(table.delta12ETDictionary().size(), 128u);
    ASSERT_TRUE(table.etNNPitchBend(70));
    EXPECT_EQ(table.etNNPitchBend(70)->nn, 70);
}

TEST(SXTuningTable, AnAbsurdEqualTemperamentIsRefused) {
    SXTuningTable table;
    // 1025 is the first count refused and 1024 the largest accepted, so both sides of the limit
    // are tested.
    EXPECT_EQ(table.equalTemperament(1025), 0);
    EXPECT_EQ(table.npo(), 12);
    EXPECT_EQ(table.equalTemperament(1024), 1024);
    EXPECT_EQ(table.npo(), 1024);
}
