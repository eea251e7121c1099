/*
 * Ties a function object to an Audio Unit's render notifications for as long as the tap lives. The
 * node factory narrows to the unit factory, which builds the tap, registers a static callback with
 * the block's address as its context, and hands the tap out only once registration has succeeded.
 * The destructor undoes that registration with the same pair, then passes the block on to the main
 * queue.
 */
#include "SXRenderTap.h"

#include "AUComponent.h"
#include "AVAudioUnit.h"
#include "DispatchQueue.h"

#include <cstdio>

std::shared_ptr<SXRenderTap> SXRenderTap::makeWithNode(const std::shared_ptr<AVAudioNode>& node,
                                                       RenderNotifyBlock block) {
    auto unitNode = std::dynamic_pointer_cast<AVAudioUnit>(node);
    if (!unitNode) {
        std::fprintf(stderr, "%s doesn't have an accessible audioUnit\n", node ? node->className() : "nil");
        return nullptr;
    }
    return makeWithAudioUnit(unitNode->auAudioUnit(), std::move(block));
}

std::shared_ptr<SXRenderTap> SXRenderTap::makeWithAudioUnit(const std::shared_ptr<AUAudioUnit>& audioUnit,
                                                            RenderNotifyBlock block) {
    if (!audioUnit) {
        std::fprintf(stderr, "SXRenderTap.initWithAudioUnit needs an audio unit\n");
        return nullptr;
    }
    std::shared_ptr<SXRenderTap> tap(new SXRenderTap(audioUnit, std::move(block)));
    if (!*tap->block_) std::fprintf(stderr, "SXRenderTap.initWithAudioUnit - no render notify block!\n");
    // The callback gets only this raw pointer, so the function object must stay at one address
    // until the notification is removed; block_ keeps it on the heap, apart from the tap.
    const OSStatus status = AudioUnitAddRenderNotify(audioUnit->audioUnit(), &SXRenderTap::notify, tap->block_.get());
    if (status != noErr) {
        std::fprintf(stderr, "SXRenderTap AudioUnitAddRenderNotify error %i\n", int(status));
        // installed_ is still false here, so destroying the half-made tap skips the removal.
        return nullptr;
    }
    tap->installed_ = true;
    return tap;
}

SXRenderTap::SXRenderTap(std::shared_ptr<AUAudioUnit> audioUnit, RenderNotifyBlock block)
    : audioUnit_(std::move(audioUnit)), block_(std::make_shared<RenderNotifyBlock>(std::move(block))) {}

SXRenderTap::~SXRenderTap() {
    if (installed_) {
        const OSStatus status =
            AudioUnitRemoveRenderNotify(audioUnit_->audioUnit(), &SXRenderTap::notify, block_.get());
        if (status != noErr) std::fprintf(stderr, "%s OSStatus %d %d\n", "SXRenderTap", int(status), 52);
    }
    // The removal has waited out any render calling the block; the grace period stays for code that relies on it.
    DispatchQueue::main().asyncAfter(DispatchTime::now() + kBlockGracePeriod, [lastReference = std::move(block_)] {});
}

OSStatus SXRenderTap::notify(void* refCon, AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                             UInt32 busNumber, UInt32 frameCount, AudioBufferList* ioData) {
    auto* block = static_cast<RenderNotifyBlock*>(refCon);
    // Calling an empty std::function would throw std::bad_function_call into the unit's render,
    // hence the second test.
    if (block && *block) (*block)(actionFlags, timestamp, busNumber, frameCount, ioData);
    return noErr;
}
