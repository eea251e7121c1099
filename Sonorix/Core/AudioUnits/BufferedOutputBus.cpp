/*
 * Readies a host's output list for rendering, lending the bus's memory to buffers that came
 * without any. The checks cover the whole list before the first write.
 */
#include "BufferedOutputBus.h"

#include <cstring>

OSStatus BufferedOutputBus::prepareOutputList(AudioBufferList* outBufferList, AUAudioFrameCount frameCount,
                                              bool zeroFill) {
    if (!originalAudioBufferList || !outBufferList) return kAudioUnitErr_Uninitialized;
    if (frameCount > maxFrames) return kAudioUnitErr_TooManyFramesToProcess;
    if (outBufferList->mNumberBuffers > originalAudioBufferList->mNumberBuffers) return kAudio_ParamError;
    const UInt32 bytes = frameCount * UInt32(sizeof(float));
    for (UInt32 i = 0; i < outBufferList->mNumberBuffers; ++i)
        if (outBufferList->mBuffers[i].mData && outBufferList->mBuffers[i].mDataByteSize < bytes)
            return kAudio_ParamError;

    for (UInt32 i = 0; i < outBufferList->mNumberBuffers; ++i) {
        AudioBuffer& buffer = outBufferList->mBuffers[i];
        const AudioBuffer& own = originalAudioBufferList->mBuffers[i];
        buffer.mNumberChannels = own.mNumberChannels;
        buffer.mDataByteSize = bytes;
        // The list now points into the bus's PCM buffer, so it must not be used after deallocate
        // or a new allocate.
        if (!buffer.mData) buffer.mData = own.mData;
        if (zeroFill) std::memset(buffer.mData, 0, bytes);
    }
    return noErr;
}
