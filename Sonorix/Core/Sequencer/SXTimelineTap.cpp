/*
 * Connects an Audio Unit's render notifications to an embedded timeline and passes the resulting
 * segments to a block. The factories read the unit's output format, initialise the timeline with
 * it and then install the render tap. On a render, the notify block checks the action flags and
 * runs the timeline, which comes back through timelineCallback to block_.
 */
#include "SXTimelineTap.h"

#include "AUComponent.h"
#include "AVAudioUnit.h"

#include <cstdio>

std::shared_ptr<SXTimelineTap> SXTimelineTap::makeWithNode(const std::shared_ptr<AVAudioNode>& node,
                                                           TimelineBlock block) {
    auto unitNode = std::dynamic_pointer_cast<AVAudioUnit>(node);
    if (!unitNode) {
        std::fprintf(stderr, "%s doesn't have an accessible audioUnit, can't set render notify!\n",
                     node ? node->className() : "nil");
        return nullptr;
    }
    return makeWithAudioUnit(unitNode->auAudioUnit(), std::move(block));
}

std::shared_ptr<SXTimelineTap> SXTimelineTap::makeWithAudioUnit(const std::shared_ptr<AUAudioUnit>& audioUnit,
                                                                TimelineBlock block) {
    std::shared_ptr<SXTimelineTap> tap(new SXTimelineTap(std::move(block)));
    UInt32 size = sizeof(AudioStreamBasicDescription);
    const OSStatus status =
        AudioUnitGetProperty(audioUnit ? audioUnit->audioUnit() : nullptr, kAudioUnitProperty_StreamFormat,
                             kAudioUnitScope_Output, 0, &tap->asbd_, &size);
    if (status != noErr) {
        std::fprintf(stderr, "SXTimingTap initWithAudioUnit get kAudioUnitProperty_StreamFormat status = %i\n",
                     int(status));
        return nullptr;
    }
    // Must come before the notification is installed, since a render may arrive at once. The
    // callback reference is the raw tap pointer.
    SXTimelineInit(&tap->timeline_, tap->asbd_, &SXTimelineTap::timelineCallback, tap.get());
    tap->renderTap_ = SXRenderTap::makeWithAudioUnit(audioUnit, tap->renderNotify());
    if (!tap->renderTap_) return nullptr;
    return tap;
}

SXTimelineTap::~SXTimelineTap() {
    // Unhooked (and any render in progress waited out) before the timeline goes.
    renderTap_.reset();
}

SXRenderTap::RenderNotifyBlock SXTimelineTap::renderNotify() {
    // Captures a raw this, so no copy of the block may run after the tap is destroyed.
    return [this](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, UInt32, UInt32 frameCount,
                  AudioBufferList* ioData) {
        if (actionFlags && (*actionFlags & actionFlags_.load(std::memory_order_relaxed)))
            SXTimelineRender(&timeline_, timestamp, frameCount, ioData);
    };
}

void SXTimelineTap::setPreRender(bool preRender) {
    // Relaxed order suffices because the flag publishes no other data.
    actionFlags_.store(preRender ? kAudioUnitRenderAction_PreRender : kAudioUnitRenderAction_PostRender,
                       std::memory_order_relaxed);
}

void SXTimelineTap::timelineCallback(void* ref, const AudioTimeStamp* timestamp, UInt32 frames, UInt32 offset,
                                     AudioBufferList* ioData) {
    auto* tap = static_cast<SXTimelineTap*>(ref);
    // Offset and frames swap places between the timeline's callback and the block; an empty block
    // is skipped.
    if (tap->block_) tap->block_(&tap->timeline_, timestamp, offset, frames, ioData);
}
