#pragma once

#include "SXRenderTap.h"
#include "SXTimeline.h"

#include <atomic>
#include <functional>
#include <memory>

// Drives one timeline from the render notifications of one Audio Unit, after the unit renders (the default) or
// before it (preRender), and hands every timeline segment to a block on the render thread. The timeline is made
// stopped; its control functions are reached through timeline().
//
// Releasing the tap first removes its render notification, which waits out a render in progress, so the embedded
// timeline is never touched once the tap's storage goes.
class SXTimelineTap {
public:
    // Segment: the tap's timeline, the segment's time stamp, its offset in the render buffer, its frame count, and
    // the buffer list (null).
    using TimelineBlock = std::function<void(SXTimeline* timeline, const AudioTimeStamp* timestamp, UInt32 offset,
                                             UInt32 frames, AudioBufferList* ioData)>;

    // A node that is an Audio Unit's node: a tap on that unit. Any other node (or none) is logged and gives none.
    static std::shared_ptr<SXTimelineTap> makeWithNode(const std::shared_ptr<AVAudioNode>& node, TimelineBlock block);
    // None (logged) when the unit's output stream format cannot be read or its notification cannot be installed.
    static std::shared_ptr<SXTimelineTap> makeWithAudioUnit(const std::shared_ptr<AUAudioUnit>& audioUnit,
                                                            TimelineBlock block);
    ~SXTimelineTap();
    SXTimelineTap(const SXTimelineTap&) = delete;
    SXTimelineTap& operator=(const SXTimelineTap&) = delete;

    // A new render-notify block bound to this tap: renders the timeline when the call's action flags meet the
    // tap's (read at every call).
    SXRenderTap::RenderNotifyBlock renderNotify();
    SXTimeline* timeline() { return &timeline_; }
    const AudioStreamBasicDescription& asbd() const { return asbd_; }
    const std::shared_ptr<SXRenderTap>& renderTap() const { return renderTap_; }

    bool preRender() const { return actionFlags_.load(std::memory_order_relaxed) == kAudioUnitRenderAction_PreRender; }
    // From the next render call on.
    void setPreRender(bool preRender);

private:
    explicit SXTimelineTap(TimelineBlock block) : block_(std::move(block)) {}
    static void timelineCallback(void* ref, const AudioTimeStamp* timestamp, UInt32 frames, UInt32 offset,
                                 AudioBufferList* ioData);

    SXTimeline timeline_;
    AudioStreamBasicDescription asbd_{};
    TimelineBlock block_;
    std::atomic<AudioUnitRenderActionFlags> actionFlags_{kAudioUnitRenderAction_PostRender};
    std::shared_ptr<SXRenderTap> renderTap_;
};
