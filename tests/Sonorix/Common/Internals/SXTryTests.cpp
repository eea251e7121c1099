/*
 * Checks the two wrappers that run an operation and deal with platform exceptions thrown from it.
 * SXTry turns an NSException into a thrown NSError and lets other errors through unchanged, while
 * SXTryOperation hands the exception to a handler and returns normally.
 */
#include "SXError.h"
#include "SXTry.h"
#include "SXTryOperation.h"

#include "NSError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Derives from nothing, so it passes through only if SXTry leaves unknown types alone; the tag
// shows that the value survives.
struct OwnError {
    int tag;
};

}  // namespace

TEST(SXTry, ReturnsNormallyWhenTheOperationDoes) {
    int ran = 0;
    EXPECT_NO_THROW(SXTry([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
}

TEST(SXTry, PassesTheOperationsOwnErrorsOnUnchanged) {
    EXPECT_THROW(SXTry([] { throw SXError(SXError::DeviceNotFound); }), SXError);
    try {
        SXTry([] { throw OwnError{42}; });
        FAIL() << "no error";
    } catch (const OwnError& error) {
        EXPECT_EQ(error.tag, 42);
    }
    try {
        SXTry([] { throw NSError("Own.Domain", 9); });
        FAIL() << "no error";
    } catch (const NSError& error) {
        EXPECT_EQ(error.domain(), "Own.Domain");
        EXPECT_EQ(error.code(), 9);
    }
    EXPECT_THROW(SXTry([] { throw std::runtime_error("plain"); }), std::runtime_error);
}

TEST(SXTry, TurnsPlatformExceptionsIntoErrors) {
    struct Case {
        NSException exception;
        // Empty when the exception has no reason; the failure reason key must then be absent from
        // the user info, not present with an empty value.
        std::optional<std::string> failureReason;
    };
    const Case cases[] = {
        {NSException(NSException::invalidArgumentException, "bad format"), "bad format"},
        {NSException(NSException::genericException), std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            SXTry([&] { throw c.exception; });
            ADD_FAILURE() << "no error";
        } catch (const NSError& error) {
            EXPECT_EQ(error.domain(), SXTryErrorDomain);
            EXPECT_EQ(error.code(), 0);
            EXPECT_EQ(error.localizedDescription(), c.exception.description());
            EXPECT_EQ(error.failureReason(), c.failureReason);
            EXPECT_EQ(error.userInfo().count(NSLocalizedFailureReasonErrorKey), c.failureReason ? 1u : 0u);
            auto it = error.userInfo().find("exception");
            ASSERT_NE(it, error.userInfo().end());
            // The original exception travels in the user info; any_cast throws if the stored type
            // is not exactly NSException.
            EXPECT_EQ(std::any_cast<NSException>(it->second).description(), c.exception.description());
        }
    }
}

TEST(SXTryOperation, CatchesOnlyPlatformExceptions) {
    std::string caught;
    EXPECT_NO_THROW(SXTryOperation([] { throw NSException("Name", "why"); },
                                   [&](const NSException& e) { caught = e.description(); }));
    EXPECT_EQ(caught, "Name: why");
    // Without a handler the platform exception is swallowed silently.
    EXPECT_NO_THROW(SXTryOperation([] { throw NSException("Name", "why"); }, nullptr));
    EXPECT_THROW(SXTryOperation([] { throw std::logic_error("other"); }, [&](const NSException&) { caught = "wrong"; }),
                 std::logic_error);
    // Still the text from the first call, so the handler did not run for the logic_error.
    EXPECT_EQ(caught, "Name: why");
}
