/*
 * Checks that each error case gives the same text directly and through its NSError bridge, and
 * that its description is the case's name. One table drives all the checks, and its order matters.
 */
#include "NSError.h"
#include "SXError.h"

#include <gtest/gtest.h>

TEST(SXError, TextsAndBridgedDomainAndCode) {
    struct Case {
        SXError::Case errorCase;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {SXError::SonorixNotRunning, "SonorixNotRunning", "Sonorix is not currently running"},
        {SXError::CouldNotOpenFile, "CouldNotOpenFile", "Can't open file"},
        {SXError::DeviceNotFound, "DeviceNotFound", "Could not find the requested device"},
        {SXError::Unexplained, "Unexplained", "I'm sorry Arlo, I'm afraid I can't do that"},
    };
    int position = 0;
    for (const auto& c : cases) {
        const SXError error(c.errorCase);
        EXPECT_EQ(error.errorDescription(), c.text);
        EXPECT_EQ(error.localizedDescription(), c.text);
        EXPECT_EQ(error.description(), c.name);
        EXPECT_FALSE(error.failureReason());
        EXPECT_FALSE(error.recoverySuggestion());
        EXPECT_FALSE(error.helpAnchor());
        const NSError bridged = error.bridged();
        EXPECT_EQ(bridged.domain(), "Sonorix.SXError");
        // The expected code is the row's position, from 0 for SonorixNotRunning to 3 for
        // Unexplained, so the rows must follow the codes' order.
        EXPECT_EQ(bridged.code(), position++);
        EXPECT_EQ(bridged.localizedDescription(), c.text);
        EXPECT_FALSE(bridged.failureReason());
    }
}
