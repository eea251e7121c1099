#pragma once

#include "AUAudioUnit.h"
#include "AVAudioNode.h"

#include <functional>
#include <memory>

// Hooks a block into the render cycle of one Audio Unit: the unit calls it before and after each of its renders,
// on its render thread, with the render's action flags, time stamp, bus, frame count and buffers.
//
// Releasing the tap removes the notification, which waits out a render that is calling it, and then keeps the
// block alive for 0.2 s more on the main queue before dropping it there.
class SXRenderTap {
public:
    using RenderNotifyBlock = std::function<void(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                                 UInt32 busNumber, UInt32 frameCount, AudioBufferList* ioData)>;

    // A node that is an Audio Unit's node: a tap on that unit. Any other node (or none) is logged and gives none.
    static std::shared_ptr<SXRenderTap> makeWithNode(const std::shared_ptr<AVAudioNode>& node, RenderNotifyBlock block);
    // Null without a unit or when the unit refuses the notification (both logged). A tap without a block is
    // logged and made; its notification then does nothing.
    static std::shared_ptr<SXRenderTap> makeWithAudioUnit(const std::shared_ptr<AUAudioUnit>& audioUnit,
                                                          RenderNotifyBlock block);
    ~SXRenderTap();
    SXRenderTap(const SXRenderTap&) = delete;
    SXRenderTap& operator=(const SXRenderTap&) = delete;

    const RenderNotifyBlock& renderNotifyBlock() const { return *block_; }
    const std::shared_ptr<AUAudioUnit>& audioUnit() const { return audioUnit_; }

    // How long the block outlives the tap, in seconds of the dispatch clock.
    static constexpr double kBlockGracePeriod = 0.2;

private:
    SXRenderTap(std::shared_ptr<AUAudioUnit> audioUnit, RenderNotifyBlock block);
    static OSStatus notify(void* refCon, AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                           UInt32 busNumber, UInt32 frameCount, AudioBufferList* ioData);

    std::shared_ptr<AUAudioUnit> audioUnit_;
    // Held apart from the tap, so that it can outlive it.
    std::shared_ptr<RenderNotifyBlock> block_;
    bool installed_ = false;
};
