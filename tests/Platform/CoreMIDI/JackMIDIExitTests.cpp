// A process ending while its JACK MIDI backend hears of port changes ends cleanly: nothing of the MIDI server is
// used once it is destroyed, and no thread is left running to hang the exit. The race is short: the host runs
// many times over. Built with a sanitizer, the host reports on stderr what it finds (possibly while its status is
// still 0), so a clean run also writes nothing there.
#include "BuildTreePaths.h"
#include "JackPortChurner.h"
#include "JackTestServer.h"
#include "SpawnedProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

TEST(JackMIDIExit, AProcessEndingWhileAnotherClientChangesPortsEndsCleanlyEveryTime) {
    JackTestServer server("midi-exit");
    ASSERT_TRUE(server.connect()) << "jackd did not start";
    JackPortChurner churner(server.name(), JACK_DEFAULT_MIDI_TYPE);
    ASSERT_TRUE(churner.running());
    const auto errors = std::filesystem::temp_directory_path() / ("midi-exit-host-" + std::to_string(getpid()) + ".txt");
    for (int run = 0; run < 25; ++run) {
        SpawnedProcess host({SX_MIDI_EXIT_HOST, server.name()},
                            {.environment = std::nullopt, .errorsToFile = errors.string()});
        ASSERT_TRUE(host.started());
        const auto status = host.waitForExit(std::chrono::seconds(30));
        std::ifstream in(errors);
        const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_TRUE(status) << "run " << run << " hung on its way out\n" << written;
        ASSERT_EQ(*status, 0) << "run " << run << "\n" << written;
        ASSERT_EQ(written, "") << "run " << run;
    }
    std::filesystem::remove(errors);
}
