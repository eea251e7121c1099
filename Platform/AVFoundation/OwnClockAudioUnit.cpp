/*
 * Gives a unit its two busses and wraps the subclass's `renderCall` in a render block. The block
 * turns down calls without a pull block, output list or timestamp, gathers the channel pointers
 * into a Call, and afterwards sets the byte sizes of the buffers the unit filled itself.
 */
#include "OwnClockAudioUnit.h"

#include "AVAudioNode.h"
#include "OSStatusError.h"

#include <algorithm>
#include <string>

OwnClockAudioUnit::OwnClockAudioUnit(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options)
    : AUAudioUnit(description, options) {
    inputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input,
                                        {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                         {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    for (auto& busses : {inputs_, outputs_}) (*busses)[0]->setMaximumChannelCount(kMaximumChannels);
}

// The limit matches the fixed size of the render block's `out` array.
AVAudioFormat OwnClockAudioUnit::formatToAllocate(const char* unit) const {
    const AVAudioFormat format = (*outputs_)[0]->format();
    if (format.channelCount() > kMaximumChannels)
        throw OSStatusError(kAudioUnitErr_FormatNotSupported, std::string(unit) + " processes at most 16 channels");
    return format;
}

// The block holds a bare `this`, so it must not be called once the unit is gone.
AUInternalRenderBlock OwnClockAudioUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* output, const AURenderEvent*, const AURenderPullInputBlock& pull) -> OSStatus {
        if (!pull) return kAudioUnitErr_NoConnection;
        if (!output || !timestamp) return kAudio_ParamError;
        // The smallest of the three keeps every index inside both lists: 2 buffers for a unit that
        // renders 6 channels give 2.
        const uint32_t outputs = std::min({output->mNumberBuffers, renderChannels(), kMaximumChannels});
        float* out[kMaximumChannels] = {};
        // A missing buffer does not fail the call, since a pull may supply memory of its own in a
        // pass-through; the subclass must check this before writing to `out`.
        bool writable = true;
        for (uint32_t c = 0; c < outputs; ++c) {
            out[c] = static_cast<float*>(output->mBuffers[c].mData);
            writable = writable && out[c];
        }
        const OSStatus status = renderCall(Call{flags, *timestamp, frames, output, pull, out, outputs, writable});
        // What the unit wrote itself (a pass-through sets its own lengths).
        if (status == noErr)
            for (uint32_t c = 0; c < outputs; ++c)
                if (output->mBuffers[c].mData == out[c]) output->mBuffers[c].mDataByteSize = frames * sizeof(float);
        return status;
    };
}
