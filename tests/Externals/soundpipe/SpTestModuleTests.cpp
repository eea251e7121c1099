#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string digestOf(sp_test* t) {
    char hex[33] = {};
    EXPECT_EQ(sp_test_md5(t, hex), SP_OK);
    return hex;
}

// The digest is RFC 1321's MD5 over the buffer's bytes: the RFC's vectors whose messages are whole floats (the
// empty one and the eighty digits), recorded as the floats those bytes make.
TEST(SpTestModule, DigestIsMd5OfTheWholeBuffer) {
    struct Case {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        const std::size_t bytes = std::strlen(c.message);
        sp_test* t = nullptr;
        ASSERT_EQ(sp_test_create(&t, uint32_t(bytes / 4)), SP_OK);
        for (std::size_t i = 0; i < bytes; i += 4) {
            float sample;
            std::memcpy(&sample, c.message + i, 4);
            sp_test_add_sample(t, sample);
        }
        EXPECT_EQ(digestOf(t), c.digest) << c.message;
        EXPECT_EQ(digestOf(t), c.digest) << "asked twice";
        sp_test_destroy(&t);
    }
}

// The buffer starts zeroed, so an early digest covers zeros; samples past the size are ignored.
TEST(SpTestModule, UnrecordedSamplesAreZeroAndExtraSamplesIgnored) {
    sp_test* early = nullptr;
    sp_test* full = nullptr;
    sp_test_create(&early, 4);
    sp_test_create(&full, 4);
    sp_test_add_sample(early, 1.5f);
    for (float v : {1.5f, 0.0f, 0.0f, 0.0f, 7.0f}) sp_test_add_sample(full, v);
    EXPECT_EQ(full->pos, 4u);
    EXPECT_EQ(digestOf(early), digestOf(full));
    sp_test_destroy(&early);
    sp_test_destroy(&full);
    sp_test* empty = nullptr;
    ASSERT_EQ(sp_test_create(&empty, 0), SP_OK);
    sp_test_add_sample(empty, 1.0f);
    EXPECT_EQ(digestOf(empty), "d41d8cd98f00b204e9800998ecf8427e");
    sp_test_destroy(&empty);
}

}  // namespace
