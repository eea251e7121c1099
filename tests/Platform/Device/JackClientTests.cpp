#include "AudioDevice.h"
#include "JackAudioDevice.h"
#include "JackClient.h"
#include "NullAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Points JACK at a server name nobody runs, for the length of a test.
class NoServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) saved = old;
        setenv("JACK_DEFAULT_SERVER", ("nobody-runs-this-" + std::to_string(getpid())).c_str(), 1);
    }
    void TearDown() override {
        if (saved) setenv("JACK_DEFAULT_SERVER", saved->c_str(), 1);
        else unsetenv("JACK_DEFAULT_SERVER");
    }
    std::optional<std::string> saved;
};

}  // namespace

TEST_F(NoServer, withoutAServerTheDefaultDeviceIsTheNullDeviceAndNoServerIsStarted) {
    EXPECT_EQ(JackClient::shared(), nullptr);
    EXPECT_EQ(JackAudioDevice::makeIfServerReachable(), nullptr);
    auto device = AudioDevice::makeDefault();
    EXPECT_TRUE(std::dynamic_pointer_cast<NullAudioDevice>(device)) << device->name();
    EXPECT_TRUE(device->outputPorts().empty());
    // Had a server been started for the probe, it would answer now.
    EXPECT_EQ(JackClient::open(), nullptr);
}
