// The output status on a JACK server of the test's own, which the test takes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioOutputStatus.h"
#include "DispatchQueue.h"
#include "JackAudioDevice.h"
#include "JackTestServer.h"
#include "WaitFor.h"

namespace {

// A server can go away while the app is still starting: after the device started playing on it, before the
// status began to watch the device. The player must still hear of it, once.
TEST(AudioOutputStatusIntegrationTests, AServerGoneBeforeTheStatusWatchesIsReportedAtOnceAndOnlyOnce) {
    JackTestServer server("status-gone");
    auto client = server.connect("status");
    ASSERT_NE(client, nullptr);
    auto device = JackAudioDevice::make(client);
    ASSERT_NE(device, nullptr);
    device->start([](uint64_t, uint32_t, const float* const*, uint32_t, float* const*, uint32_t) {});
    server.stop();
    ASSERT_TRUE(waitFor([&] { return !client->alive() && !device->isRunning(); }));

    std::vector<std::string> reported;
    AudioOutputStatus status(device, {[&](const std::string& line) { reported.push_back(line); },
                                      [&](const std::string& title) { reported.push_back("title: " + title); }});
    std::vector<std::string> silent{AudioOutputStatus::serverGoneLine()};
    silent.push_back(std::string("title: ").append(AudioOutputStatus::silentTitle));
    EXPECT_TRUE(status.isSilent());
    EXPECT_EQ(reported, silent);

    // The device's own news of the shutdown, if still on its way, and a report of the ports add nothing.
    DispatchQueue::main().runUntil([] { return false; }, 0.3);
    status.reportPlaying();
    EXPECT_EQ(reported, silent);
}

}  // namespace
