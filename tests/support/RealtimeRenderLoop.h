#pragma once

#include "AVAudioEngine.h"
#include "CoreAudioTypes.h"

#include <memory>
#include <vector>

// Puts an engine into real-time manual rendering and starts it, then renders 512 stereo frames a cycle into
// buffers of its own: the render thread's side of the realtime tests.
class RealtimeRenderLoop {
public:
    static constexpr AVAudioFrameCount kFrames = 512;

    RealtimeRenderLoop(const std::shared_ptr<AVAudioEngine>& engine, const AVAudioFormat& format) : list_(2) {
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::realtime, format, kFrames);
        engine->start();
        block_ = engine->manualRenderingBlock();
    }

    AVAudioEngineManualRenderingStatus renderOnce() {
        list_.list()->mBuffers[0] = {1, kFrames * 4, left.data()};
        list_.list()->mBuffers[1] = {1, kFrames * 4, right.data()};
        OSStatus error = noErr;
        return block_(kFrames, list_.list(), &error);
    }

    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);

private:
    AVAudioEngineManualRenderingBlock block_;
    AudioBufferListStorage list_;
};
