/*
 * Pulls input into the bus's own memory. The mutable list is rebuilt from the original one before
 * each pull, so whatever an earlier pull left in its pointers or sizes does not carry over.
 */
#include "BufferedInputBus.h"

OSStatus BufferedInputBus::pullInputBuffers(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                            AUAudioFrameCount frameCount, int64_t inputBusNumber,
                                            const AURenderPullInputBlock& pullInputBlock) {
    if (!pullInputBlock) return kAudioUnitErr_NoConnection;
    if (!originalAudioBufferList || !mutableAudioBufferList) return kAudioUnitErr_Uninitialized;
    if (frameCount > maxFrames) return kAudioUnitErr_TooManyFramesToProcess;
    mutableAudioBufferList->mNumberBuffers = originalAudioBufferList->mNumberBuffers;
    for (UInt32 i = 0; i < originalAudioBufferList->mNumberBuffers; ++i) {
        mutableAudioBufferList->mBuffers[i].mNumberChannels = originalAudioBufferList->mBuffers[i].mNumberChannels;
        mutableAudioBufferList->mBuffers[i].mData = originalAudioBufferList->mBuffers[i].mData;
        // States the full capacity, not this call's need: with 512 frames allocated, a 64-frame
        // pull is still offered 2048 bytes per buffer.
        mutableAudioBufferList->mBuffers[i].mDataByteSize = maxFrames * UInt32(sizeof(float));
    }
    return pullInputBlock(actionFlags, timestamp, frameCount, inputBusNumber, mutableAudioBufferList);
}
