#include "NSError.h"
#include "NSException.h"

#include <gtest/gtest.h>

TEST(NSError, TextsComeFromUserInfoOrTheGenericForm) {
    const NSError plain("Some.Domain", 7);
    EXPECT_EQ(plain.localizedDescription(), "The operation couldn\u2019t be completed. (Some.Domain error 7.)");
    EXPECT_FALSE(plain.errorDescription());
    EXPECT_FALSE(plain.failureReason());
    EXPECT_EQ(plain.description(), "Error Domain=Some.Domain Code=7 \"The operation couldn\u2019t be completed. (Some.Domain error 7.)\"");

    const NSError described(NSOSStatusErrorDomain, -50,
                            {{NSLocalizedDescriptionKey, std::string("Bad parameter")},
                             {NSLocalizedFailureReasonErrorKey, std::string("It was negative")},
                             {"exception", NSException("NSGenericException", "boom")}});
    EXPECT_EQ(described.localizedDescription(), "Bad parameter");
    EXPECT_EQ(described.failureReason(), "It was negative");
    EXPECT_EQ(described.description(),
              "Error Domain=NSOSStatusErrorDomain Code=-50 \"Bad parameter\" UserInfo={NSLocalizedDescription=Bad "
              "parameter, NSLocalizedFailureReason=It was negative, exception=NSGenericException: boom}");
    EXPECT_STREQ(described.what(), described.description().c_str());
}

TEST(NSException, DescriptionWithAndWithoutReason) {
    const NSException withReason("NSInvalidArgumentException", "no format");
    EXPECT_TRUE(withReason.hasReason());
    EXPECT_EQ(withReason.description(), "NSInvalidArgumentException: no format");
    const NSException without("NSGenericException");
    EXPECT_FALSE(without.hasReason());
    EXPECT_EQ(without.description(), "NSGenericException");
}
