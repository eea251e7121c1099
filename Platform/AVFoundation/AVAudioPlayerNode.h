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
// returns). A looping buffer completes only when interrupted or stopped. Segments are read from the file when
// scheduled (off the render thread), so the render thread never touches a file.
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
    // The frames of the file from startingFrame (as many as it holds there), in its processing format. A segment
    // that cannot be read plays nothing and completes at once.
    void scheduleSegment(const std::shared_ptr<AVAudioFile>& file, AVAudioFramePosition startingFrame,
                         AVAudioFrameCount frameCount, const std::shared_ptr<AVAudioTime>& when,
                         AVAudioPlayerNodeCompletionCallbackType callbackType,
                         AVAudioPlayerNodeCompletionHandler completionHandler);
    // Everything is in memory once scheduled: nothing to prepare.
    void prepareWithFrameCount(AVAudioFrameCount) {}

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
