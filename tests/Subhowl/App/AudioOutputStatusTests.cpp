#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AudioOutputStatus.h"

namespace {

// The kernel's list of sound cards decides how the lines tell the player to start a server: on the sound card
// where there is one, else on the dummy driver, which nothing reaches a speaker from.
TEST(AudioOutputStatusTests, TheAdviceNamesTheSoundCardsDriverOnlyWhereThereIsACard) {
    const auto list = std::filesystem::temp_directory_path() / ("asound-cards-" + std::to_string(::getpid()));
    const struct {
        const char* contents;  // nullptr: no list at all
        bool card;
    } machines[] = {
        {" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 31\n",
         true},
        {" 1 [Keystation    ]: USB-Audio - Keystation 49\n", true},
        {"--- no soundcards ---\n", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& machine : machines) {
        SCOPED_TRACE(machine.contents ? machine.contents : "(no list)");
        std::filesystem::remove(list);
        if (machine.contents) std::ofstream(list) << machine.contents;
        EXPECT_EQ(AudioOutputStatus::soundCardPresent(list.string()), machine.card);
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
