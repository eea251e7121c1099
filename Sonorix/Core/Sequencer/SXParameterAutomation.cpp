#include "SXParameterAutomation.h"

#include "AVAudioEngine.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <thread>

namespace {

// The render thread marks points and reads their times while control code may move the times (validatePoints).
std::atomic_ref<bool> triggeredOf(AutomationPoint& point) { return std::atomic_ref<bool>(point.triggered); }
std::atomic_ref<AUEventSampleTime> sampleTimeOf(AutomationPoint& point) {
    return std::atomic_ref<AUEventSampleTime>(point.sampleTime);
}

}  // namespace

SXParameterAutomation::SXParameterAutomation(std::shared_ptr<AUAudioUnit> auAudioUnit,
                                             std::shared_ptr<AVAudioUnit> avAudioUnit)
    : auAudioUnit_(std::move(auAudioUnit)), avAudioUnit_(std::move(avAudioUnit)) {
    if (auAudioUnit_) schedule_ = auAudioUnit_->scheduleParameterBlock();
    tap_ = SXTimelineTap::makeWithNode(avAudioUnit_, timelineBlock());
    if (tap_) tap_->setPreRender(true);
}

SXParameterAutomation::~SXParameterAutomation() {
    stopAutomation();
    tap_.reset();  // unhooked before the points go
}

bool SXParameterAutomation::rendersOffline() const {
    auto engine = avAudioUnit_ ? avAudioUnit_->engine() : nullptr;
    return !engine ||
           (engine->isInManualRenderingMode() && engine->manualRenderingMode() == AVAudioEngineManualRenderingMode::offline);
}

void SXParameterAutomation::startAutomationAt(const std::shared_ptr<AVAudioTime>& audioTime,
                                              const std::shared_ptr<AVAudioTime>& duration) {
    if (!tap_) return;
    SXTimeline* timeline = tap_->timeline();
    if (SXTimelineIsStarted(timeline)) {
        std::fprintf(stderr, "startAutomationAt() Timeline is already running\n");
        return;
    }
    // Offline, the run is measured from the start of rendering. (The timeline's own last render time belongs to
    // the render thread, which keeps writing it: the zero is taken here instead of being written there.)
    const double rate = timeline->format.mSampleRate;
    lastRenderTime_ = rendersOffline() ? 0 : timeline->lastRenderTime.load().mSampleTime;
    const auto start = int64_t(double(audioTime ? audioTime->sampleTime() : 0) + lastRenderTime_);
    anchorTime_ = AVAudioTime::make(audioTime ? audioTime->hostTime() : 0, start, rate);
    endTime_ = duration ? duration->sampleTime() : 0;
    std::fprintf(stderr, "starting automation at time %" PRId64 ", lastRenderTime %f, duration %" PRId64 "\n", start,
                 lastRenderTime_, endTime_);
    SXTimelineSetTimeAtTime(timeline, 0, anchorTime_->audioTimeStamp());
}

void SXParameterAutomation::stopAutomation() {
    if (tap_ && SXTimelineIsStarted(tap_->timeline())) {
        SXTimelineStop(tap_->timeline());
        lastRenderTime_ = tap_->timeline()->lastRenderTime.load().mSampleTime;
    }
    clear();
}

void SXParameterAutomation::addPoint(AUParameterAddress address, AUValue value, AUEventSampleTime sampleTime,
                                     AUEventSampleTime anchorTime, AUAudioFrameCount rampDuration) {
    addPoint(AutomationPoint{address, value, sampleTime, anchorTime, rampDuration, false});
}

void SXParameterAutomation::addPoint(const AutomationPoint& point) {
    const int32_t count = numberOfPoints_.load(std::memory_order_relaxed);
    if (count >= kMaxPoints) {
        std::fprintf(stderr, "Max number of points was reached.\n");
        return;
    }
    automationPoints_[std::size_t(count)] = point;
    numberOfPoints_.store(count + 1, std::memory_order_seq_cst);  // publishes the slot
}

void SXParameterAutomation::clear() {
    numberOfPoints_.store(0, std::memory_order_seq_cst);
    // A render pass that read the old count may still be reading the slots: let it finish first.
    const uint32_t pass = renderPasses_.load(std::memory_order_seq_cst);
    if (pass & 1u)
        while (renderPasses_.load(std::memory_order_acquire) == pass) std::this_thread::yield();
    automationPoints_.fill(AutomationPoint{});
}

void SXParameterAutomation::validatePoints(const std::shared_ptr<AVAudioTime>& audioTime) {
    const double time = audioTime ? double(audioTime->sampleTime()) : 0;
    const int32_t count = numberOfPoints();
    for (int32_t i = 0; i < count; ++i) {
        auto sampleTime = sampleTimeOf(automationPoints_[std::size_t(i)]);
        const AUEventSampleTime old = sampleTime.load(std::memory_order_relaxed);
        if (old == AUEventSampleTimeImmediate || old == 0 || !(double(old) < time)) continue;
        sampleTime.store(AUEventSampleTime(time), std::memory_order_relaxed);
        std::fprintf(stderr, "→→→ Adjusted late point's time to %f was %" PRId64 "\n", time, old);
    }
}

AutomationPoint SXParameterAutomation::point(int32_t index) const {
    auto& slot = const_cast<AutomationPoint&>(automationPoints_.at(std::size_t(index)));
    AutomationPoint copy = slot;
    copy.sampleTime = sampleTimeOf(slot).load(std::memory_order_relaxed);
    copy.triggered = triggeredOf(slot).load(std::memory_order_relaxed);
    return copy;
}

SXTimelineTap::TimelineBlock SXParameterAutomation::timelineBlock() {
    return [this](SXTimeline*, const AudioTimeStamp* timestamp, UInt32 offset, UInt32 frames, AudioBufferList*) {
        scheduleDuePoints(timestamp, offset, frames);
    };
}

void SXParameterAutomation::scheduleDuePoints(const AudioTimeStamp* segment, UInt32 offset, UInt32 frames) {
    if (frames == 0 || !segment || !schedule_) return;
    renderPasses_.fetch_add(1, std::memory_order_seq_cst);
    // One pass over the points places each at its frame: the unit orders the events by time, and points due on
    // the same frame keep their slot order, as a walk frame by frame would hand them over.
    const auto first = AUEventSampleTime(segment->mSampleTime);
    const AUEventSampleTime end = first + frames;
    const int32_t count = numberOfPoints_.load(std::memory_order_seq_cst);
    for (int32_t k = 0; k < count; ++k) {
        AutomationPoint& point = automationPoints_[std::size_t(k)];
        auto triggered = triggeredOf(point);
        if (triggered.load(std::memory_order_relaxed)) continue;
        const AUEventSampleTime due = sampleTimeOf(point).load(std::memory_order_relaxed);
        AUEventSampleTime when;
        if (due == AUEventSampleTimeImmediate || due < first)
            when = AUEventSampleTimeImmediate;  // late: at once
        else if (due < end)
            when = AUEventSampleTimeImmediate + offset + (due - first);
        else
            continue;  // still ahead
        schedule_(when, point.rampDuration, point.address, point.value);
        triggered.store(true, std::memory_order_relaxed);
    }
    renderPasses_.fetch_add(1, std::memory_order_release);
}
