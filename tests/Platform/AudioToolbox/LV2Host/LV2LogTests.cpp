// What a hosted plug-in logs through the log feature, in the process's log.
#include "LV2HostTestSupport.h"
#include "LV2TestFolder.h"
#include "OSLog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace LV2HostTest;

constexpr const char* kLogLevels = "urn:sonorix:tests:log-levels";

struct Logged {
    OSLogType type;
    std::string text;
    // Lets whole vectors be compared, so a missing, extra or reordered message fails the test.
    bool operator==(const Logged&) const = default;
    friend void PrintTo(const Logged& logged, std::ostream* out) { *out << toString(logged.type) << ": " << logged.text; }
};

TEST(LV2Log, APlugInRequiringTheLogFeatureIsMadeAndItsMessagesAreLoggedAtTheirLevels) {
    LV2TestFolder folder;
    folder.linkBuilt("log-levels.lv2");
    // Opened before the unit is made: the expected messages come while it is being made, and no
    // cycle is rendered.
    OSLogCapture capture;
    auto unit = make(kLogLevels);
    ASSERT_TRUE(unit);

    std::vector<Logged> logged;
    // Other subsystems and plug-ins may log meanwhile; only this plug-in's entries are kept, in
    // the order captured.
    for (const auto& entry : capture.entries())
        if (entry.subsystem == "LV2" && entry.category == kLogLevels) logged.push_back({entry.type, entry.text});
    const std::vector<Logged> expected = {
        {OSLogType::error, "an error, number 1"},
        {OSLogType::defaultType, "a warning, second"},
        {OSLogType::info, "a note, 3.5"},
        {OSLogType::debug, "a trace, 4th"},
    };
    EXPECT_EQ(logged, expected);
}

}  // namespace
