#pragma once

#include "PlayerSegmentStream.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The reader thread of one player node: keeps the rings of the node's scheduled segments topped up, a chunk
// each in turn, oldest segment first, and reports underruns. The thread starts with the first segment and
// sleeps while every ring is full or there is none (the render thread cannot wake it: it looks again every few
// milliseconds while segments are held).
//
// Threads: add, remove, prepare and the queries from the node's control and completion threads.
class PlayerSegmentReader {
public:
    PlayerSegmentReader() = default;
    ~PlayerSegmentReader();
    PlayerSegmentReader(const PlayerSegmentReader&) = delete;
    PlayerSegmentReader& operator=(const PlayerSegmentReader&) = delete;

    void add(std::shared_ptr<PlayerSegmentStream> stream);
    // The segment is no longer read (after a read under way) and its file reader is given back; its ring goes with
    // the last reference (this thread or the reader's).
    void remove(const PlayerSegmentStream* stream);
    // Reads ahead on this thread for every segment held, up to `frames` frames past its render position.
    void prepare(int64_t frames);

    // The bytes of every ring held.
    std::size_t bytesHeld() const;
    // The frames read ahead of the render position in the oldest segment held (0 with none).
    int64_t framesReadAhead() const;
    // CPU time the reader thread has used (0 before it started).
    double cpuSeconds() const;
    // Called on the reading thread before each chunk is read (tests make a slow disk with it).
    void setBeforeRead(PlayerSegmentStream::BeforeRead beforeRead);

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<PlayerSegmentStream>> streams_;
    PlayerSegmentStream::BeforeRead beforeRead_;
    bool quit_ = false;
    std::thread thread_;
};
