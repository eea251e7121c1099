/*
 * Turns the player's calls into items and settings for the PlayerAudioUnit, which keeps the queue
 * and the timeline. Most of the work here is carrying times between three scales: host time, the
 * node's sample clock and the player's timeline. nodeSampleTime() brings a time to the node's
 * clock, using the last render time as the anchor that ties host time to samples; subtracting the
 * unit's start time then gives player time. Without an anchor or a start, a host time given for
 * scheduling falls back to playing as soon as possible.
 */
#include "AVAudioPlayerNode.h"

#include "AVAudioEngine.h"
#include "NSException.h"
#include "PlayerAudioUnit.h"

#include <algorithm>
#include <cmath>

AVAudioPlayerNode::AVAudioPlayerNode()
    : AVAudioUnit(std::make_shared<PlayerAudioUnit>(PlayerAudioUnit::playerDescription(), 0)) {}

// The cast holds because the constructor installs a PlayerAudioUnit.
PlayerAudioUnit& AVAudioPlayerNode::unit() const { return static_cast<PlayerAudioUnit&>(*auAudioUnit()); }

double AVAudioPlayerNode::clockRate() const {
    // The rate of the last render comes first; the output format stands in until there has been
    // one.
    if (auto last = lastRenderTime(); last && last->sampleRate() > 0) return last->sampleRate();
    return outputFormat(0).sampleRate();
}

bool AVAudioPlayerNode::rendersOffline() const {
    auto e = engine();
    return e && e->isInManualRenderingMode() && e->manualRenderingMode() == AVAudioEngineManualRenderingMode::offline;
}

std::optional<int64_t> AVAudioPlayerNode::nodeSampleTime(const AVAudioTime& time) const {
    const double rate = clockRate();
    if (time.isSampleTimeValid()) {
        // Sample 44100 at 44100 Hz becomes 48000 on a 48000 Hz clock. Unknown or equal rates leave
        // the sample as it is.
        if (time.sampleRate() > 0 && rate > 0 && time.sampleRate() != rate)
            return int64_t(std::llround(double(time.sampleTime()) * rate / time.sampleRate()));
        return time.sampleTime();
    }
    if (!time.isHostTimeValid() || rendersOffline()) return std::nullopt;
    auto anchor = lastRenderTime();
    if (!anchor || rate <= 0) return std::nullopt;
    // Host times are unsigned, so the smaller is taken from the larger and the sign is put on
    // afterwards.
    const double seconds = time.hostTime() >= anchor->hostTime()
                               ? AVAudioTime::secondsForHostTime(time.hostTime() - anchor->hostTime())
                               : -AVAudioTime::secondsForHostTime(anchor->hostTime() - time.hostTime());
    // With the anchor at sample 96000 and a time half a second before it, a 48000 Hz clock gives
    // 96000 - 24000 = 72000. Flooring rounds towards the earlier frame on both sides of the
    // anchor.
    return anchor->sampleTime() + int64_t(std::floor(seconds * rate));
}

std::optional<int64_t> AVAudioPlayerNode::playerStart(const std::shared_ptr<AVAudioTime>& when) const {
    if (!when) return std::nullopt;
    // Only the rate conversion of nodeSampleTime() is wanted here; the start is not subtracted.
    if (when->isSampleTimeValid()) return nodeSampleTime(*when);  // already on the player's timeline
    auto start = unit().playerStartNodeTime();
    auto node = nodeSampleTime(*when);
    auto anchor = lastRenderTime();
    if (!start || !node || !anchor) return std::nullopt;
    // What the last cycle rendered cannot be played any more: such a time means now.
    if (*node < anchor->sampleTime() + int64_t(unit().lastCycleFrames())) return std::nullopt;
    // Node time 72000 with a start at 48000 is player time 24000.
    return *node - *start;
}

void AVAudioPlayerNode::scheduleBuffer(const std::shared_ptr<AVAudioPCMBuffer>& buffer,
                                       const std::shared_ptr<AVAudioTime>& when, AVAudioPlayerNodeBufferOptions options,
                                       AVAudioPlayerNodeCompletionCallbackType callbackType,
                                       AVAudioPlayerNodeCompletionHandler completionHandler) {
    // floatChannelData() is null for other sample types, so one test covers the type and the next
    // the layout. Both come before the queue is touched.
    if (!buffer || !buffer->floatChannelData() || buffer->format().isInterleaved())
        throw NSException(NSException::invalidArgumentException,
                          "required condition is false: buffer of deinterleaved float samples");
    PlayerAudioUnit::Item item;
    item.buffer = buffer;
    item.playerTime = playerStart(when);
    item.loops = options & AVAudioPlayerNodeBufferOptions::loops;
    item.interrupts = options & AVAudioPlayerNodeBufferOptions::interrupts;
    // The handler gets back the callback type it was scheduled with; whether the item was cut
    // short is dropped. Without a handler the completion stays empty.
    if (completionHandler)
        item.completion = [handler = std::move(completionHandler), callbackType](bool) { handler(callbackType); };
    if (!unit().schedule(std::move(item)))
        throw NSException(NSException::internalInconsistencyException, "required condition is false: a free slot");
}

void AVAudioPlayerNode::scheduleSegment(const std::shared_ptr<AVAudioFile>& file, AVAudioFramePosition startingFrame,
                                        AVAudioFrameCount frameCount, const std::shared_ptr<AVAudioTime>& when,
                                        AVAudioPlayerNodeCompletionCallbackType callbackType,
                                        AVAudioPlayerNodeCompletionHandler completionHandler) {
    // The declared type makes the call below choose the overload with the ending handler instead
    // of this one again. It stays empty when no handler was given, so that overload sets no
    // completion.
    AVAudioPlayerNodeEndingHandler ending;
    if (completionHandler)
        ending = [handler = std::move(completionHandler)](AVAudioPlayerNodeCompletionCallbackType type, bool) {
            handler(type);
        };
    scheduleSegment(file, startingFrame, frameCount, when, callbackType, std::move(ending));
}

void AVAudioPlayerNode::scheduleSegment(const std::shared_ptr<AVAudioFile>& file, AVAudioFramePosition startingFrame,
                                        AVAudioFrameCount frameCount, const std::shared_ptr<AVAudioTime>& when,
                                        AVAudioPlayerNodeCompletionCallbackType callbackType,
                                        AVAudioPlayerNodeEndingHandler endingHandler) {
    if (!file) throw NSException(NSException::invalidArgumentException, "required condition is false: file != nil");
    PlayerAudioUnit::Item item;
    // Built before anything is queued, so an exception from the stream leaves the schedule
    // unchanged. The unit's file readers are passed in for reuse.
    item.stream = std::make_shared<PlayerSegmentStream>(*file, unit().fileReaders(), startingFrame, frameCount,
                                                        kReadAheadSeconds);
    item.playerTime = playerStart(when);
    if (endingHandler)
        item.completion = [handler = std::move(endingHandler), callbackType](bool cutShort) { handler(callbackType, cutShort); };
    // Set again on each segment and each start, because the engine's rendering mode may have
    // changed since the last call.
    unit().setWaitsForData(rendersOffline());
    if (!unit().schedule(std::move(item)))
        throw NSException(NSException::internalInconsistencyException, "required condition is false: a free slot");
}

void AVAudioPlayerNode::prepareWithFrameCount(AVAudioFrameCount frameCount) { unit().prepare(frameCount); }

std::size_t AVAudioPlayerNode::readAheadBytes() const { return unit().segmentReader().bytesHeld(); }
int64_t AVAudioPlayerNode::framesReadAhead() const { return unit().segmentReader().framesReadAhead(); }
uint64_t AVAudioPlayerNode::underrunFrames() const { return unit().underrunFrames(); }
double AVAudioPlayerNode::readerCPUSeconds() const { return unit().segmentReader().cpuSeconds(); }
void AVAudioPlayerNode::setBeforeSegmentRead(std::function<void()> beforeRead) {
    unit().segmentReader().setBeforeRead(std::move(beforeRead));
}

void AVAudioPlayerNode::play() {
    unit().setWaitsForData(rendersOffline());
    unit().play(std::nullopt);
}

void AVAudioPlayerNode::playAtTime(const std::shared_ptr<AVAudioTime>& when) {
    if (!when) return play();
    auto node = nodeSampleTime(*when);
    // Only a host time is checked against the last cycle: one that has passed is cleared, so
    // playing starts at the next cycle. A sample time goes to the unit as given. Unlike
    // playerStart(), the result stays a node time, because it defines where player time 0 will
    // lie.
    if (node && !when->isSampleTimeValid()) {
        auto anchor = lastRenderTime();
        if (anchor && *node < anchor->sampleTime() + int64_t(unit().lastCycleFrames())) node.reset();
    }
    unit().setWaitsForData(rendersOffline());
    unit().play(node);
}

void AVAudioPlayerNode::stop() { unit().stop(); }
bool AVAudioPlayerNode::isPlaying() const { return unit().isPlaying(); }
float AVAudioPlayerNode::volume() const { return unit().volume(); }
void AVAudioPlayerNode::setVolume(float volume) { unit().setVolume(volume); }
float AVAudioPlayerNode::pan() const { return unit().pan(); }
void AVAudioPlayerNode::setPan(float pan) { unit().setPan(pan); }

std::shared_ptr<AVAudioTime> AVAudioPlayerNode::playerTimeForNodeTime(const std::shared_ptr<AVAudioTime>& nodeTime) const {
    auto start = unit().playerStartNodeTime();
    if (!nodeTime || !start) return nullptr;
    auto node = nodeSampleTime(*nodeTime);
    if (!node) return nullptr;
    const double rate = clockRate();
    // The host time is passed on unchanged, since it names the same moment on either timeline.
    if (nodeTime->isHostTimeValid()) return AVAudioTime::make(nodeTime->hostTime(), *node - *start, rate);
    return AVAudioTime::make(*node - *start, rate);
}

std::shared_ptr<AVAudioTime> AVAudioPlayerNode::nodeTimeForPlayerTime(const std::shared_ptr<AVAudioTime>& playerTime) const {
    auto start = unit().playerStartNodeTime();
    if (!playerTime || !playerTime->isSampleTimeValid() || !start) return nullptr;
    const double rate = clockRate();
    int64_t sample = playerTime->sampleTime();
    // Converts to the node's rate before the start, which is counted at that rate, is added: 22050
    // at 44100 Hz becomes 24000 at 48000 Hz, and a start of 48000 makes it node time 72000.
    if (playerTime->sampleRate() > 0 && rate > 0 && playerTime->sampleRate() != rate)
        sample = int64_t(std::llround(double(sample) * rate / playerTime->sampleRate()));
    const int64_t node = sample + *start;
    auto anchor = lastRenderTime();
    // Without a render to anchor to, the result has a sample time but no host time.
    if (!anchor || rate <= 0) return AVAudioTime::make(node, rate);
    const double seconds = double(node - anchor->sampleTime()) / rate;
    // Times before the anchor are subtracted, limited to the anchor's own host time, so the
    // unsigned result stops at 0 instead of wrapping around.
    const uint64_t host = seconds >= 0 ? anchor->hostTime() + AVAudioTime::hostTimeForSeconds(seconds)
                                       : anchor->hostTime() - std::min(anchor->hostTime(), AVAudioTime::hostTimeForSeconds(-seconds));
    return AVAudioTime::make(host, node, rate);
}
