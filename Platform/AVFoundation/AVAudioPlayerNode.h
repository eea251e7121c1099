#pragma once

#include "AVAudioFile.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioTime.h"
#include "AVAudioUnit.h"

#include <cstdint>
#include <functional>
#include <memory>

class PlayerAudioUnit;

enum class AVAudioPlayerNodeBufferOptions : uint32_t { none = 0, loops = 1, interrupts = 2, interruptsAtLoop = 4 };
constexpr AVAudioPlayerNodeBufferOptions operator|(AVAudioPlayerNodeBufferOptions a, AVAudioPlayerNodeBufferOptions b) {
    return AVAudioPlayerNodeBufferOptions(uint32_t(a) | uint32_t(b));
}
constexpr bool operator&(AVAudioPlayerNodeBufferOptions a, AVAudioPlayerNodeBufferOptions b) {
    return (uint32_t(a) & uint32_t(b)) != 0;
}

enum class AVAudioPlayerNodeCompletionCallbackType { dataConsumed = 0, dataRendered = 1, dataPlayedBack = 2 };
using AVAudioPlayerNodeCompletionHandler = std::function<void(AVAudioPlayerNodeCompletionCallbackType)>;
// Stand-in extra: a completion that also learns whether the item was cut short (stopped, replaced by an
// interrupting buffer, or a segment whose file could not be read on) rather than played to its end.
using AVAudioPlayerNodeEndingHandler = std::function<void(AVAudioPlayerNodeCompletionCallbackType, bool cutShort)>;

// Plays buffers and file segments into the graph. What is scheduled plays on the player's timeline: the frames of
// the node's clock counted from the moment it starts playing (player time 0). A time given with a valid sample
// time is a player time; one with only a host time is carried onto the node's render clock (not in offline
// manual rendering, where host time does not run with the render), and plays as soon as possible when that
// fails or lies in the past; none plays right after what is scheduled before it.
//
// Samples play one to one at the node's clock: a file at another rate is converted by the mixer input it feeds.
// Volume and pan are applied by the node itself, so they hold whatever it is connected to.
//
// Completions run on a thread of the node's own (never the render thread), once each: when the last frame has
// been rendered, when an interrupting buffer replaced the item, or when stop() dropped it (those run before stop
// returns). A looping buffer completes only when interrupted or stopped.
//
// Segments stream from disk: a reader thread of the node's own reads each one from the file into a ring of
// kReadAheadSeconds ahead of the render position, converting the samples to floats on the way, and the render
// thread only copies from the ring; stopping frees what was read ahead. In real time a render never waits: frames
// the reader has not brought in time (a slow disk) play as silence, are counted and logged once, and the segment
// keeps its time. Rendering offline waits for the reader instead. A read error ends the segment where it happened
// (logged), and its completion tells that it was cut short. The file reader of a segment that is done is kept for the
// node's next segment of that file while the file is unchanged, so that starting it again, seeking and looping open
// nothing anew (opening a long compressed file reads its container's whole index).
//
// The stand-in renders through a unit of its own; control calls come from one thread.
class AVAudioPlayerNode : public AVAudioUnit {
public:
    AVAudioPlayerNode();
    static std::shared_ptr<AVAudioPlayerNode> make() { return std::make_shared<AVAudioPlayerNode>(); }

    // Raises the platform exception for a buffer whose samples are not float, or when 64 items wait already.
    void scheduleBuffer(const std::shared_ptr<AVAudioPCMBuffer>& buffer, const std::shared_ptr<AVAudioTime>& when,
                        AVAudioPlayerNodeBufferOptions options, AVAudioPlayerNodeCompletionCallbackType callbackType,
                        AVAudioPlayerNodeCompletionHandler completionHandler);
    static constexpr double kReadAheadSeconds = 4.0;

    // The frames of the file from startingFrame (as many as it holds there), at the file's rate and channel count.
    // A segment that cannot be played is refused, and nothing is scheduled: the file cannot be opened (gone,
    // unreadable: AVAudioFileError), or the segment lies outside it, has no frames, or has more channels than the
    // node plays (NSException, invalid argument); 64 items waiting already raise as scheduleBuffer does.
    void scheduleSegment(const std::shared_ptr<AVAudioFile>& file, AVAudioFramePosition startingFrame,
                         AVAudioFrameCount frameCount, const std::shared_ptr<AVAudioTime>& when,
                         AVAudioPlayerNodeCompletionCallbackType callbackType,
                         AVAudioPlayerNodeCompletionHandler completionHandler);
    void scheduleSegment(const std::shared_ptr<AVAudioFile>& file, AVAudioFramePosition startingFrame,
                         AVAudioFrameCount frameCount, const std::shared_ptr<AVAudioTime>& when,
                         AVAudioPlayerNodeCompletionCallbackType callbackType,
                         AVAudioPlayerNodeEndingHandler endingHandler);
    // Reads the scheduled segments' first frames (up to frameCount, a second at most) on this thread, so that
    // playing starts from memory.
    void prepareWithFrameCount(AVAudioFrameCount frameCount);

    // Starts the player's timeline at the next render cycle, or at that node time. Nothing while playing.
    void play();
    void playAtTime(const std::shared_ptr<AVAudioTime>& when);
    // Drops everything scheduled (running its completions) and sets the timeline back to 0.
    void stop();
    bool isPlaying() const;

    float volume() const;
    void setVolume(float volume);
    float pan() const;
    void setPan(float pan);

    // Player time of a node time (none while the player is not playing or the time cannot be carried).
    std::shared_ptr<AVAudioTime> playerTimeForNodeTime(const std::shared_ptr<AVAudioTime>& nodeTime) const;
    // Node time of a player time (none while not playing).
    std::shared_ptr<AVAudioTime> nodeTimeForPlayerTime(const std::shared_ptr<AVAudioTime>& playerTime) const;

    // Stand-in extras about streaming: the bytes read ahead and held for segments, the frames of the oldest segment
    // read ahead of the render, the frames played as silence because the reader was behind, the reader thread's CPU
    // time, and a call the reader makes before each read (tests make a slow disk with it).
    std::size_t readAheadBytes() const;
    int64_t framesReadAhead() const;
    uint64_t underrunFrames() const;
    double readerCPUSeconds() const;
    void setBeforeSegmentRead(std::function<void()> beforeRead);

    const char* className() const override { return "AVAudioPlayerNode"; }

private:
    PlayerAudioUnit& unit() const;
    double clockRate() const;
    bool rendersOffline() const;
    // A time's node sample time at the node's clock rate; none when it cannot be carried.
    std::optional<int64_t> nodeSampleTime(const AVAudioTime& time) const;
    // Where a scheduled item starts on the player's timeline; none: as soon as possible.
    std::optional<int64_t> playerStart(const std::shared_ptr<AVAudioTime>& when) const;
};
