#pragma once

#include "AVAudioTime.h"
#include "AVAudioUnit.h"
#include "AutomationPoint.h"
#include "SXTimelineTap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// Plays timed parameter changes into one Audio Unit, sample-accurately: a pre-render timeline tap on the unit's
// node hands each point to the unit's parameter scheduler in the render cycle in which its position falls, at its
// frame, so it reaches the kernel as a parameter event of that very cycle.
//
// Threads: points are added, cleared and validated, and runs started and stopped, on one control thread; the
// timeline block runs on the render thread. The points are a fixed array inside the object (nothing allocates);
// a slot is written before the count that makes it visible is published (release, acquire). Clearing waits out a
// render pass over the points in progress before it empties the slots, so stopping a run never lets half-cleared
// points fire.
//
// When a start falls inside a render cycle, the segment's frames begin `offset` frames into the cycle, and a point
// due at segment frame i is scheduled at frame offset + i, where its position lies.
class SXParameterAutomation {
public:
    static constexpr int32_t kSlots = 2048;
    static constexpr int32_t kMaxPoints = kSlots - 1;

    // Makes the tap on the node (pre-render). Without one (a node without a unit) the automation schedules
    // nothing, and starting and stopping leave the timeline alone.
    SXParameterAutomation(std::shared_ptr<AUAudioUnit> auAudioUnit, std::shared_ptr<AVAudioUnit> avAudioUnit);
    ~SXParameterAutomation();
    SXParameterAutomation(const SXParameterAutomation&) = delete;
    SXParameterAutomation& operator=(const SXParameterAutomation&) = delete;

    // Starts the timeline with position 0 at `audioTime` counted in samples from the last render call (from the
    // start of rendering in offline rendering), or at once without one. Refused (printed) while running.
    void startAutomationAt(const std::shared_ptr<AVAudioTime>& audioTime, const std::shared_ptr<AVAudioTime>& duration);
    // Stops a run, then removes every point.
    void stopAutomation();
    void addPoint(AUParameterAddress address, AUValue value, AUEventSampleTime sampleTime,
                  AUEventSampleTime anchorTime, AUAudioFrameCount rampDuration);
    // Appended as given; with kMaxPoints held, printed and dropped.
    void addPoint(const AutomationPoint& point);
    void clear();
    // Points due before the time (other than immediate ones and those at 0) are moved to it.
    void validatePoints(const std::shared_ptr<AVAudioTime>& audioTime);
    // The block the tap calls: schedules the points that fall due in the segment.
    SXTimelineTap::TimelineBlock timelineBlock();

    int32_t numberOfPoints() const { return numberOfPoints_.load(std::memory_order_acquire); }
    AutomationPoint point(int32_t index) const;
    const std::shared_ptr<SXTimelineTap>& tap() const { return tap_; }
    const std::shared_ptr<AUAudioUnit>& auAudioUnit() const { return auAudioUnit_; }
    const std::shared_ptr<AVAudioUnit>& avAudioUnit() const { return avAudioUnit_; }
    double lastRenderTime() const { return lastRenderTime_; }
    const std::shared_ptr<AVAudioTime>& anchorTime() const { return anchorTime_; }
    int64_t endTime() const { return endTime_; }

private:
    void scheduleDuePoints(const AudioTimeStamp* segment, UInt32 offset, UInt32 frames);
    bool rendersOffline() const;

    std::shared_ptr<SXTimelineTap> tap_;
    std::shared_ptr<AUAudioUnit> auAudioUnit_;
    std::shared_ptr<AVAudioUnit> avAudioUnit_;
    AUScheduleParameterBlock schedule_;  // fetched once, so the render thread only calls it
    double lastRenderTime_ = 0;
    std::shared_ptr<AVAudioTime> anchorTime_;
    int64_t endTime_ = 0;
    std::array<AutomationPoint, kSlots> automationPoints_{};
    std::atomic<int32_t> numberOfPoints_{0};
    std::atomic<uint32_t> renderPasses_{0};  // odd while the render thread walks the points
};
