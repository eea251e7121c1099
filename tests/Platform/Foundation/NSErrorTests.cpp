/*
 * Checks the texts that errors and exceptions produce, and that the platform's different error
 * types can be handled through one base type. An error's text comes from its user info when that
 * has one, and otherwise from a generic sentence built from the domain and code. The same
 * description is what a plain what() gives, so the status is still found in a log of either.
 */
#include "NSError.h"
#include "AVAudioFileError.h"
#include "NSException.h"
#include "OSStatusError.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

TEST(NSError, TextsComeFromUserInfoOrTheGenericForm) {
    // With no user info the optional texts are empty, while the localized description still falls
    // back to the generic sentence.
    const NSError plain("Some.Domain", 7);
    EXPECT_EQ(plain.localizedDescription(), "The operation couldn\u2019t be completed. (Some.Domain error 7.)");
    EXPECT_FALSE(plain.errorDescription());
    EXPECT_FALSE(plain.failureReason());
    EXPECT_EQ(plain.description(), "Error Domain=Some.Domain Code=7 \"The operation couldn\u2019t be completed. (Some.Domain error 7.)\"");

    // User info may hold strings as well as an exception, which is printed through its own
    // description.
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
    // Without a reason the name stands alone, with no colon after it.
    EXPECT_EQ(without.description(), "NSGenericException");
}

TEST(NSError, EveryPlatformFailureIsCaughtAsOneType) {
    // Wrapped in std::function because each lambda has a type of its own; each is paired with the
    // status its error must carry.
    const std::vector<std::pair<std::function<void()>, OSStatus>> throwers{
        {[] { throw OSStatusError(-10875, "could not start"); }, -10875},
        {[] { throw OSStatusError(-50); }, -50},
        {[] { throw AVAudioFileError(kAudioFileInvalidFileError, "truncated"); }, kAudioFileInvalidFileError},
        {[] { throw NSError::withStatus(-43, "missing"); }, -43},
    };
    for (const auto& [fail, status] : throwers) {
        try {
            fail();
            // Records the failure without leaving the test, so the remaining throwers are still
            // tried.
            ADD_FAILURE() << "nothing thrown";
        } catch (const LocalizedError& error) {
            EXPECT_EQ(error.domain(), NSOSStatusErrorDomain);
            EXPECT_EQ(error.code(), status);
            EXPECT_EQ(error.bridged().code(), status);
            EXPECT_NE(std::string(error.what()).find("Code=" + std::to_string(status)), std::string::npos) << error.what();
        }
    }
    // The texts are the localized description; the old catch sites still see the status.
    try {
        throw AVAudioFileError(kAudioFileInvalidFileError, "truncated");
    } catch (const OSStatusError& error) {
        EXPECT_EQ(error.status(), kAudioFileInvalidFileError);
        EXPECT_EQ(error.localizedDescription(), "truncated");
    }
    // Made without a message, so the generic sentence is used.
    EXPECT_EQ(OSStatusError(-50).localizedDescription(),
              "The operation couldn\u2019t be completed. (NSOSStatusErrorDomain error -50.)");
}
