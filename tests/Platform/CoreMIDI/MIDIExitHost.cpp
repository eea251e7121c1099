// A program that starts this process's MIDI stack on the JACK server named on its command line, with a client that
// hears of every change, and ends by returning from main once it has heard a few. With another client changing its
// ports all along, the process ends while the stack's threads are at work. Exit status 0 when it ended as it should
// have; a sanitizer's report makes it another.
#include "CoreMIDI.h"
#include "JackMIDIBackend.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
// Not on main's stack: the delivery thread may still tell of a change while the process ends.
std::atomic<int> changesHeard{0};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s jack-server-name\n", argv[0]);
        return 2;
    }
    setenv("JACK_DEFAULT_SERVER", argv[1], 1);
    MIDIClientRef client = 0;
    if (MIDIClientCreateWithBlock("exit host", &client, [](const MIDINotification*) { ++changesHeard; }) != noErr)
        return 3;
    if (!JackMIDIBackend::current()) {
        std::fprintf(stderr, "%s: the MIDI server did not join JACK server %s\n", argv[0], argv[1]);
        return 4;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (changesHeard.load() < 4) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "%s: heard of no port changes\n", argv[0]);
            return 5;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
