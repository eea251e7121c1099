/*
 * Collects a SysEx message byte by byte under a mutex, across as many feed() calls as it takes.
 * start() opens a message, and feed() reads until the message ends, is dropped, meets a real-time
 * byte or runs out of input. feed() does not test receiving_ itself, so callers ask isReceiving()
 * first.
 */
#include "SXMIDISysExGatherer.h"

#include "SXLog.h"

bool SXMIDISysExGatherer::isReceiving() const {
    std::lock_guard lock(mutex_);
    return receiving_;
}

std::vector<uint8_t> SXMIDISysExGatherer::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void SXMIDISysExGatherer::start(std::vector<uint8_t> bytes) {
    SXLogTo(SXSettings::midi(), OSLogType::info, "Starting to receive SysEx");
    std::lock_guard lock(mutex_);
    receiving_ = true;
    if (bytes.size() > maximumSize) bytes.resize(maximumSize);
    bytes_ = std::move(bytes);
}

void SXMIDISysExGatherer::stop() {
    SXLogTo(SXSettings::midi(), OSLogType::info, "Done receiving SysEx");
    std::lock_guard lock(mutex_);
    receiving_ = false;
}

SXMIDISysExGatherer::Step SXMIDISysExGatherer::feed(const uint8_t* bytes, std::size_t length, std::size_t position) {
    std::unique_lock lock(mutex_);
    for (std::size_t i = position; i < length; ++i) {
        uint8_t b = bytes[i];
        if (b == 0xF7) {
            bytes_.push_back(b);
            Step step{Step::complete, i + 1, bytes_};
            // stop() takes the same non-recursive mutex and would deadlock if it were still held;
            // the message is already copied into step.
            lock.unlock();
            stop();
            return step;
        }
        if (b >= 0xF8) return {Step::realTime, i + 1, {b}};
        if (b >= 0x80) {
            receiving_ = false;
            bytes_.clear();
            lock.unlock();
            SXLogTo(SXSettings::midi(), OSLogType::info, "SysEx interrupted by status byte", static_cast<int>(b),
                    "- dropped");
            // Returns i, not i + 1, so the caller still gets to read the interrupting status byte.
            return {Step::interrupted, i, {}};
        }
        bytes_.push_back(b);
        // Begun with one byte, a message can hold 65,535 bytes before its 0xF7, thus 65,536 in
        // all.
        if (bytes_.size() >= maximumSize) {
            receiving_ = false;
            bytes_.clear();
            lock.unlock();
            SXLogTo(SXSettings::midi(), OSLogType::error, "SysEx longer than", maximumSize, "bytes - dropped");
            return {Step::tooLong, i + 1, {}};
        }
    }
    return {Step::needsMore, length, {}};
}
