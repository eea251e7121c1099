/*
 * Turns the placement of each message into the frame it lands on, and remembers the notes begun
 * while the timeline stands still. Each public method takes the mutex and calls placed() first, as
 * that clears the remembered notes when the timeline has begun again. The note-offs then ask
 * takeUnheard() which notes must be cut off.
 */
#include "SourceTimeline.h"

#include <algorithm>
#include <utility>

AUEventSampleTime SourceTimeline::placed(const MIDIEventTime::Placement& placement) {
    if (placement.renderSampleTime < lastRender_) {
        // The timeline began again (an engine reset): what was placed on the old one says nothing of the new.
        latest_ = kNone;
        begunWhileStopped_ = {};
    }
    lastRender_ = placement.renderSampleTime;
    // With latest_ at 500, a stopped placement at 480 lands on 501 and the next one on 502. While
    // the timeline runs, a message keeps its own frame, even one before latest_.
    const AUEventSampleTime at =
        placement.timelineStopped && latest_ != kNone ? std::max(placement.sampleTime, latest_ + 1) : placement.sampleTime;
    latest_ = latest_ == kNone ? at : std::max(latest_, at);
    return at;
}

bool SourceTimeline::takeUnheard(uint8_t note, const MIDIEventTime::Placement& placement, Cut& cut) {
    // The entry is cleared before the test: a note-off at a later render finds a note that has
    // already sounded, which must not be cut afterwards.
    const Begun begun = std::exchange(begunWhileStopped_[note], Begun{});
    if (!placement.timelineStopped || begun.render == kNone || begun.render != placement.renderSampleTime) return false;
    cut = {note, begun.sampleTime};
    return true;
}

AUEventSampleTime SourceTimeline::order(const MIDIEventTime::Placement& placement) {
    const std::lock_guard lock(mutex_);
    return placed(placement);
}

AUEventSampleTime SourceTimeline::noteOn(uint8_t note, const MIDIEventTime::Placement& placement) {
    const std::lock_guard lock(mutex_);
    const AUEventSampleTime at = placed(placement);
    if (note < begunWhileStopped_.size())
        begunWhileStopped_[note] = placement.timelineStopped ? Begun{placement.renderSampleTime, at} : Begun{};
    return at;
}

SourceTimeline::End SourceTimeline::noteOff(uint8_t note, const MIDIEventTime::Placement& placement) {
    const std::lock_guard lock(mutex_);
    const AUEventSampleTime at = placed(placement);
    if (Cut cut{}; note < begunWhileStopped_.size() && takeUnheard(note, placement, cut)) return {cut.sampleTime, {cut}};
    return {at, {}};
}

SourceTimeline::End SourceTimeline::allNotesOff(const MIDIEventTime::Placement& placement) {
    const std::lock_guard lock(mutex_);
    End end{placed(placement), {}};
    for (std::size_t note = 0; note < begunWhileStopped_.size(); ++note)
        if (Cut cut{}; takeUnheard(uint8_t(note), placement, cut)) end.unheard.push_back(cut);
    return end;
}
