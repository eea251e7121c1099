#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The state of one System Exclusive message being gathered across packets. Each receive path keeps its
// own, so an unterminated message from one source never holds up another. A message is dropped when it
// reaches maximumSize or when a status byte other than a real-time one interrupts it (as MIDI says).
class SXMIDISysExGatherer {
public:
    static constexpr std::size_t maximumSize = 64 * 1024;

    bool isReceiving() const;
    std::vector<uint8_t> bytes() const;  // kept after the message ends, until the next start

    void start(std::vector<uint8_t> bytes);  // logs "Starting to receive SysEx"
    void stop();                              // logs "Done receiving SysEx"

    struct Step {
        enum Kind {
            needsMore,    // every byte taken, no 0xF7 yet
            complete,     // `message` is the whole message, through its 0xF7
            realTime,     // `message` is one real-time byte found inside the message
            interrupted,  // a status byte at `next` ended it; the message is dropped
            tooLong,      // the message reached maximumSize and is dropped
        } kind;
        std::size_t next;  // where reading goes on
        std::vector<uint8_t> message;
    };
    // Takes bytes [position, length) while gathering.
    Step feed(const uint8_t* bytes, std::size_t length, std::size_t position);

private:
    mutable std::mutex mutex_;
    bool receiving_ = false;
    std::vector<uint8_t> bytes_;
};
