/*
 * Pins down the Soundpipe context and its function tables: default values, the random sequence,
 * who owns a table's storage, and the two generators that fill it. A table has one guard point
 * after its last value, so the tests read tbl[size] as well. The del field tells whether the table
 * owns its storage (1) or borrows the caller's (0), and a generator that replaces the storage must
 * update it.
 */
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

TEST(SpData, CreateSetsTheDocumentedDefaultsAndDestroyClearsThePointer) {
    sp_data* sp = nullptr;
    ASSERT_EQ(sp_create(&sp), SP_OK);
    EXPECT_EQ(sp->sr, 44100);
    EXPECT_EQ(sp->nchan, 1);
    EXPECT_EQ(sp->len, 5UL * 44100UL);
    EXPECT_EQ(sp->pos, 0UL);
    EXPECT_EQ(std::string(sp->filename), "test.wav");
    EXPECT_EQ(sp->rand, 0U);
    ASSERT_NE(sp->out, nullptr);
    EXPECT_EQ(sp->out[0], 0.0f);
    EXPECT_EQ(sp_destroy(&sp), SP_OK);
    EXPECT_EQ(sp, nullptr);
    // A second destroy finds the null pointer left by the first and reports SP_NOT_OK.
    EXPECT_EQ(sp_destroy(&sp), SP_NOT_OK);
}

TEST(SpData, RandomGeneratorIsTheDocumentedLinearCongruence) {
    SoundpipeTestContext context;
    uint64_t seed = 0;
    for (int i = 0; i < 5; ++i) {
        // The expected value is worked out in 64 bits, as the product doesn't fit in 32. From seed
        // 0 the sequence starts 12345, 1406932606, so the test relies on a context whose rand is
        // still 0.
        seed = (1103515245ULL * seed + 12345ULL) % 2147483648ULL;
        EXPECT_EQ(sp_rand(context.sp), seed);
    }
}

TEST(SpFtbl, CreateAllocatesAZeroedTableWithGuardPointAndDerivedConstants) {
    SoundpipeTestContext context(48000);
    struct Case {
        size_t size;
        uint32_t lobits;
    };
    // The expected lobits are 24 less the power of two that reaches the size: 4096 = 2^12 gives
    // 12, and 1000, rounded up to 2^10, gives 14.
    for (const Case c : {Case{4096, 12}, Case{8192, 11}, Case{1, 24}, Case{1000, 14}}) {
        sp_ftbl* ft = nullptr;
        ASSERT_EQ(sp_ftbl_create(context.sp, &ft, c.size), SP_OK);
        EXPECT_EQ(ft->size, c.size);
        EXPECT_EQ(ft->del, 1);
        EXPECT_EQ(ft->lobits, c.lobits) << c.size;
        EXPECT_EQ(ft->lomask, (1U << c.lobits) - 1U);
        EXPECT_FLOAT_EQ(ft->lodiv, 1.0f / static_cast<float>(1U << c.lobits));
        // 16777216 is 2^24, the phase units of one full table pass, so sicvt turns hertz into
        // phase steps per sample, about 349.5 at 48 kHz.
        EXPECT_FLOAT_EQ(ft->sicvt, 16777216.0f / 48000.0f);
        // The bound is inclusive to cover the guard point.
        for (size_t i = 0; i <= c.size; ++i) ASSERT_EQ(ft->tbl[i], 0.0f) << i;
        EXPECT_EQ(sp_ftbl_destroy(&ft), SP_OK);
        EXPECT_EQ(ft, nullptr);
    }
}

TEST(SpFtbl, BoundTableUsesTheCallersStorageAndLeavesItOnDestroy) {
    SoundpipeTestContext context;
    std::vector<float> storage{0.25f, 0.5f, 0.75f};
    sp_ftbl* ft = nullptr;
    ASSERT_EQ(sp_ftbl_bind(context.sp, &ft, storage.data(), storage.size()), SP_OK);
    EXPECT_EQ(ft->tbl, storage.data());
    EXPECT_EQ(ft->size, 3U);
    EXPECT_EQ(ft->del, 0);
    // Writing through the table must reach the caller's vector, and the value must still be there
    // after destroy.
    ft->tbl[1] = 9.0f;
    sp_ftbl_destroy(&ft);
    EXPECT_EQ(storage, (std::vector<float>{0.25f, 9.0f, 0.75f}));
}

TEST(SpFtbl, GenValsFillsAndResizesFromSpaceSeparatedNumbers) {
    SoundpipeTestContext context;
    struct Case {
        size_t initialSize;
        const char* text;
        std::vector<float> expected;
    };
    // The text alone decides the new size, whether the table shrinks or grows. Trailing spaces add
    // no value, empty text leaves a single 0, and a word that is not a number counts as 0.
    const std::vector<Case> cases{
        {4, "1 2 3", {1, 2, 3}},
        {1, "0 0 0 0 0 ", {0, 0, 0, 0, 0}},
        {3, "", {0}},
        {2, "  0.5   -2 ", {0.5f, -2}},
        {1, "440. -0.25 7", {440, -0.25f, 7}},
        {2, "abc 1", {0, 1}},
        {8, "1e-05", {1e-05f}},
    };
    for (const auto& c : cases) {
        sp_ftbl* ft = nullptr;
        sp_ftbl_create(context.sp, &ft, c.initialSize);
        // The 99s expose anything left over: after "1 2 3" in a table of 4, index 3 is the guard
        // point and must have become 0.
        for (size_t i = 0; i < c.initialSize; ++i) ft->tbl[i] = 99.0f;
        ASSERT_EQ(sp_gen_vals(context.sp, ft, c.text), SP_OK) << c.text;
        ASSERT_EQ(ft->size, c.expected.size()) << c.text;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(ft->tbl[i], c.expected[i]) << c.text << " #" << i;
        EXPECT_EQ(ft->tbl[ft->size], 0.0f) << "guard point of " << c.text;
        sp_ftbl_destroy(&ft);
    }
}

// Three values don't fit the two borrowed floats, so the table must switch to storage of its own
// and set del, or destroy would not free it.
TEST(SpFtbl, GenValsOnABoundTableTakesOwnStorageAndLeavesTheCallersAlone) {
    SoundpipeTestContext context;
    std::vector<float> storage{5, 6};
    sp_ftbl* ft = nullptr;
    sp_ftbl_bind(context.sp, &ft, storage.data(), storage.size());
    ASSERT_EQ(sp_gen_vals(context.sp, ft, "1 2 3"), SP_OK);
    EXPECT_NE(ft->tbl, storage.data());
    EXPECT_EQ(ft->del, 1);
    EXPECT_EQ(storage, (std::vector<float>{5, 6}));
    sp_ftbl_destroy(&ft);
}

TEST(SpFtbl, GenSineIsOnePeriodWithTheGuardPointWrapping) {
    SoundpipeTestContext context;
    for (size_t size : {size_t{4096}, size_t{1000}, size_t{4}}) {
        sp_ftbl* ft = nullptr;
        sp_ftbl_create(context.sp, &ft, size);
        ASSERT_EQ(sp_gen_sine(context.sp, ft), SP_OK);
        for (size_t i = 0; i < size; ++i) {
            // The product starts with a double, so dividing by size is not an integer division.
            ASSERT_NEAR(ft->tbl[i], std::sin(2.0 * std::numbers::pi * i / size), 1e-6) << size << " #" << i;
        }
        // Exact equality with the first value; a computed sin(2 pi) would be slightly off zero in
        // floating point.
        EXPECT_EQ(ft->tbl[size], ft->tbl[0]);
        sp_ftbl_destroy(&ft);
    }
}
