/*
 * Runs a loop that tops up the rings of a shared list of segments, while other threads change or
 * query that list. One mutex guards the list, the hook and the quit flag. Disk reads happen
 * outside it, on a copied list of shared pointers, so a segment removed during a pass stays alive
 * until that pass drops its copy.
 */
#include "PlayerSegmentReader.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>

PlayerSegmentReader::~PlayerSegmentReader() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so the thread cannot check the flag, miss the change and then sleep
        // through the notify.
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PlayerSegmentReader::add(std::shared_ptr<PlayerSegmentStream> stream) {
    {
        const std::lock_guard lock(mutex_);
        streams_.push_back(std::move(stream));
        // Under the lock, so two concurrent adds cannot both start a thread; the new one blocks on
        // mutex_ until this block ends.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void PlayerSegmentReader::remove(const PlayerSegmentStream* stream) {
    // Declared outside the locked block: finishReading may wait up to 50 ms for a read under way,
    // and must not hold up add or the queries.
    std::shared_ptr<PlayerSegmentStream> removed;
    {
        const std::lock_guard lock(mutex_);
        auto found = std::find_if(streams_.begin(), streams_.end(), [&](const auto& s) { return s.get() == stream; });
        if (found == streams_.end()) return;
        removed = std::move(*found);
        streams_.erase(found);
    }
    // Here, not when the reader thread lets go of it: the next segment of the file finds its reader.
    removed->finishReading();
}

void PlayerSegmentReader::prepare(int64_t frames) {
    std::vector<std::shared_ptr<PlayerSegmentStream>> streams;
    PlayerSegmentStream::BeforeRead beforeRead;
    {
        const std::lock_guard lock(mutex_);
        streams = streams_;
        beforeRead = beforeRead_;
    }
    // Each stream stops at a quarter of its ring: with 192000 frames (4 s at 48 kHz), a request
    // for 96000 is cut to 48000, met after six chunks of 8192.
    for (const auto& stream : streams) stream->prefill(frames, beforeRead);
}

std::size_t PlayerSegmentReader::bytesHeld() const {
    const std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const auto& stream : streams_) bytes += stream->ringBytes();
    return bytes;
}

int64_t PlayerSegmentReader::framesReadAhead() const {
    const std::lock_guard lock(mutex_);
    return streams_.empty() ? 0 : streams_.front()->framesAhead();
}

double PlayerSegmentReader::cpuSeconds() const {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return 0;
    clockid_t clock;
    timespec used{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    return double(used.tv_sec) + double(used.tv_nsec) * 1e-9;
}

void PlayerSegmentReader::setBeforeRead(PlayerSegmentStream::BeforeRead beforeRead) {
    const std::lock_guard lock(mutex_);
    beforeRead_ = std::move(beforeRead);
}

void PlayerSegmentReader::run() {
    std::vector<std::shared_ptr<PlayerSegmentStream>> streams;
    PlayerSegmentStream::BeforeRead beforeRead;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (streams_.empty()) {
            wake_.wait(lock, [this] { return quit_ || !streams_.empty(); });
            continue;
        }
        streams = streams_;
        beforeRead = beforeRead_;
        lock.unlock();
        bool worked = false;
        for (const auto& stream : streams) {
            // fill stands first so that it runs for every segment; after `worked ||` one
            // successful read would skip the rest of the pass.
            worked = stream->fill(beforeRead) || worked;
            stream->reportUnderrun();
        }
        streams.clear();  // a removed segment's ring is freed here, not kept until the next pass
        lock.lock();
        // Every ring is full (or done): look again shortly, or as soon as a segment arrives.
        if (!worked) wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
}
