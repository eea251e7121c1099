/*
 * Keeps a bus together with a PCM buffer and two raw pointers to that buffer's lists, which are
 * renewed or nulled whenever the buffer changes. setUp must come before allocate, which takes the
 * format from the bus and, without one, leaves the pointers null.
 */
#include "RenderBusBuffer.h"

#include "SXLog.h"

void RenderBusBuffer::setUp(const AVAudioFormat& format, uint32_t maxChannels) {
    maxFrames = 0;
    pcmBuffer.reset();
    originalAudioBufferList = nullptr;
    mutableAudioBufferList = nullptr;
    try {
        bus = AUAudioUnitBus::make(format);
    } catch (const std::exception& error) {
        bus.reset();
        SXLogTo(SXSettings::general(), OSLogType::error, "Could not make a bus for", format.description() + ":",
                error.what());
    }
    if (bus) bus->setMaximumChannelCount(maxChannels);
}

void RenderBusBuffer::allocate(uint32_t frames) {
    maxFrames = frames;
    pcmBuffer = bus ? AVAudioPCMBuffer::make(bus->format(), frames) : nullptr;
    originalAudioBufferList = pcmBuffer ? pcmBuffer->audioBufferList() : nullptr;
    mutableAudioBufferList = pcmBuffer ? pcmBuffer->mutableAudioBufferList() : nullptr;
}

void RenderBusBuffer::deallocate() {
    // maxFrames keeps its value, so the null lists are what show that nothing is allocated.
    pcmBuffer.reset();
    originalAudioBufferList = nullptr;
    mutableAudioBufferList = nullptr;
}
