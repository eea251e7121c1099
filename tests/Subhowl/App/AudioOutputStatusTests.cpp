#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AudioOutputStatus.h"

namespace {

// The kernel's list of PCM devices decides how the lines tell the player to start a server: on the sound card
// where a device plays, else on the dummy driver, which nothing reaches a speaker from. A USB MIDI keyboard is a
// card with no PCM device, and a microphone one that only records: neither gives jackd -d alsa anything to play on.
TEST(AudioOutputStatusTests, TheAdviceNamesTheSoundCardsDriverOnlyWhereADevicePlays) {
    const auto list = std::filesystem::temp_directory_path() / ("asound-pcm-" + std::to_string(::getpid()));
    const struct {
        const char* contents;  // nullptr: no list at all
        bool plays;
    } machines[] = {
        {"00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
         "00-03: HDMI 0 : HDMI 0 : playback 1\n",
         true},
        {"01-00: USB Audio : USB Audio : capture 1\n", false},
        {"", false},  // a MIDI keyboard alone
        {nullptr, false},
    };
    for (const auto& machine : machines) {
        SCOPED_TRACE(machine.contents ? machine.contents : "(no list)");
        std::filesystem::remove(list);
        if (machine.contents) std::ofstream(list) << machine.contents;
        EXPECT_EQ(AudioOutputStatus::playbackDevicePresent(list.string()), machine.plays);
    }
    std::filesystem::remove(list);

    for (const auto& line : {AudioOutputStatus::noServerLine(true), AudioOutputStatus::serverGoneLine(true)}) {
        EXPECT_NE(line.find("jackd -d alsa"), std::string::npos) << line;
        EXPECT_EQ(line.find("dummy"), std::string::npos) << line;
    }
    for (const auto& line : {AudioOutputStatus::noServerLine(false), AudioOutputStatus::serverGoneLine(false)}) {
        EXPECT_NE(line.find("jackd -d dummy"), std::string::npos) << line;
        EXPECT_EQ(line.find("alsa"), std::string::npos) << line;
    }
    EXPECT_NE(AudioOutputStatus::noServerLine(false).find("pw-jack"), std::string::npos);
}

}  // namespace
