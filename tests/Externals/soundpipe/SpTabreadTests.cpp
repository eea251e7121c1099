/*
 * Checks how Soundpipe's table reader turns an index into a position and interpolates between
 * neighbouring entries, in raw, normalised and wrapped use. The tests change the reader's public
 * fields between computes, and each compute must act on their current values. Ramp tables make
 * every expected result easy to derive, while a bound table and non-finite indices probe the
 * limits of the storage.
 */
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A reader on a created table of `size` entries holding 10 × (entry + 1), so that every entry differs from 0 and
// from the guard entry.
struct RampReader {
    // The table must be created and filled before init binds it to the reader.
    RampReader(sp_data* sp, size_t size, int mode = 0) : sp(sp) {
        sp_ftbl_create(sp, &table, size);
        for (size_t i = 0; i < size; ++i) table->tbl[i] = 10.0f * float(i + 1);
        sp_tabread_create(&reader);
        sp_tabread_init(sp, reader, table, mode);
    }
    ~RampReader() {
        // The reader goes first, so it never points at a destroyed table.
        sp_tabread_destroy(&reader);
        sp_ftbl_destroy(&table);
    }
    float at(float index) {
        reader->index = index;
        // No expected value is -1, so an output left unwritten shows up.
        float out = -1.0f;
        EXPECT_EQ(sp_tabread_compute(sp, reader, nullptr, &out), SP_OK);
        return out;
    }

    sp_data* sp;
    sp_ftbl* table = nullptr;
    sp_tabread* reader = nullptr;
};

}  // namespace

TEST(SpTabread, InitBindsTheTableAndModeAndClearsOffsetAndWrapButNotTheIndex) {
    SoundpipeTestContext context;
    RampReader r(context.sp, 4);
    // Non-default values written after the first init, so the second init below has something to
    // clear or keep.
    r.reader->index = 2.5f;
    r.reader->offset = 1.0f;
    r.reader->wrap = 1.0f;
    ASSERT_EQ(sp_tabread_init(context.sp, r.reader, r.table, 1), SP_OK);
    EXPECT_EQ(r.reader->ft, r.table);
    EXPECT_EQ(r.reader->mode, 1.0f);
    EXPECT_EQ(r.reader->offset, 0.0f);
    EXPECT_EQ(r.reader->wrap, 0.0f);
    EXPECT_EQ(r.reader->index, 2.5f);
}

// Entries 10, 20, ..., 80 and a zero guard entry after them.
TEST(SpTabread, RawIndexInterpolatesAndHoldsItsEntryInsideTheTable) {
    SoundpipeTestContext context;
    RampReader r(context.sp, 8);
    struct Case {
        float index;
        float expected;
    };
    // Position 2.25 gives 30 + 0.25 × 10 = 32.5. For -0.5 the floor is -1 and the fraction 0.5, so
    // entry 0 leans halfway to entry 1: 15.
    const Case cases[] = {
        {0.0f, 10.0f},     {3.0f, 40.0f},     {2.25f, 32.5f},
        {7.0f, 80.0f},     {7.5f, 40.0f},     // the last entry leans towards the guard entry
        {9.5f, 40.0f},     {1e9f, 80.0f},     // past the end: the last entry, with the position's own fraction
        {-0.5f, 15.0f},    {-3.0f, 10.0f},    // before the start: entry 0, with the position's own fraction
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(r.at(c.index), c.expected) << "index " << c.index;
}

TEST(SpTabread, NormalisedModeScalesIndexAndOffsetByTheSize) {
    SoundpipeTestContext context;
    RampReader r(context.sp, 8, 1);
    EXPECT_FLOAT_EQ(r.at(0.5f), 50.0f);
    EXPECT_FLOAT_EQ(r.at(0.3125f), 35.0f);  // position 2.5
    r.reader->offset = 0.25f;
    EXPECT_FLOAT_EQ(r.at(0.0f), 30.0f);
    // Switching mode takes effect without init: 1 + 1.5 is read as raw position 2.5, giving 35.
    // Scaling by 8 would land past the end and give 80.
    r.reader->mode = 0.0f;
    r.reader->offset = 1.5f;
    EXPECT_FLOAT_EQ(r.at(1.0f), 35.0f);
}

TEST(SpTabread, WrapReadsModuloTheSizeForAnySize) {
    SoundpipeTestContext context;
    // Six is not a power of two, so wrapping by bit mask would fail. With size 6, index 19.25
    // wraps to 1.25 and reads 20 + 0.25 × 10 = 22.5.
    for (size_t size : {size_t(8), size_t(6)}) {
        RampReader r(context.sp, size);
        r.reader->wrap = 1.0f;
        const float n = float(size);
        EXPECT_FLOAT_EQ(r.at(n + 2.0f), 30.0f) << size;
        EXPECT_FLOAT_EQ(r.at(-1.0f), 10.0f * n) << size;
        EXPECT_FLOAT_EQ(r.at(3.0f * n + 1.25f), 22.5f) << size;
    }
}

// A bound table has no guard entry: the reader never looks past the storage it was given.
TEST(SpTabread, BoundTableIsNeverReadPastItsEnd) {
    SoundpipeTestContext context;
    std::vector<float> storage{1.0f, 2.0f, 3.0f, std::numeric_limits<float>::quiet_NaN()};
    sp_ftbl* bound = nullptr;
    // Declares only three of the four floats; the NaN beyond them turns any overread into a NaN
    // output, even at weight zero. The vector keeps ownership of the storage.
    sp_ftbl_bind(context.sp, &bound, storage.data(), 3);
    sp_tabread* reader = nullptr;
    sp_tabread_create(&reader);
    sp_tabread_init(context.sp, reader, bound, 0);
    for (float index : {2.0f, 2.5f, 3.0f, 100.25f}) {
        reader->index = index;
        float out = 0;
        sp_tabread_compute(context.sp, reader, nullptr, &out);
        EXPECT_FALSE(std::isnan(out)) << index;
        // Past the last entry the value fades towards zero by the fraction: 2.5 gives 1.5 and
        // 100.25 gives 2.25.
        EXPECT_FLOAT_EQ(out, 3.0f * (1.0f - (index - std::floor(index)))) << index;
    }
    sp_tabread_destroy(&reader);
    sp_ftbl_destroy(&bound);
}

TEST(SpTabread, NonFiniteIndicesAndMissingTablesReadSafely) {
    SoundpipeTestContext context;
    RampReader r(context.sp, 4);
    EXPECT_FLOAT_EQ(r.at(std::numeric_limits<float>::quiet_NaN()), 10.0f);
    EXPECT_FLOAT_EQ(r.at(std::numeric_limits<float>::infinity()), 40.0f);
    EXPECT_FLOAT_EQ(r.at(-std::numeric_limits<float>::infinity()), 10.0f);
    r.reader->wrap = 1.0f;
    // A remainder of infinity is NaN, so wrapping needs its own guard; only a finite result is
    // required, not a particular entry.
    EXPECT_TRUE(std::isfinite(r.at(std::numeric_limits<float>::infinity())));

    sp_tabread* reader = nullptr;
    sp_tabread_create(&reader);
    // A null table is accepted: compute reports success and writes silence.
    sp_tabread_init(context.sp, reader, nullptr, 0);
    float out = -1.0f;
    EXPECT_EQ(sp_tabread_compute(context.sp, reader, nullptr, &out), SP_OK);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(sp_tabread_destroy(&reader), SP_OK);
    EXPECT_EQ(reader, nullptr);
    // The first destroy nulled the pointer, and a second one must report failure rather than free
    // again.
    EXPECT_EQ(sp_tabread_destroy(&reader), SP_NOT_OK);
}
