#pragma once

#include "BufferedOutputBus.h"
#include "SXAudioUnit.h"
#include "SXWaveTableDSPKernel.h"

#include <cstdint>

// The wave-table player's unit: a generator with one output bus that plays its kernel's tables (see
// SXWaveTableDSPKernel). Its setters write straight into the kernel and keep no copy. Six parameters:
// "startPoint", "endPoint", "loopStartPoint" and "loopEndPoint" (0 ... 1, published only: the points reach the
// kernel through the setters), "rate" (-10 ... 10) and "volume" (0 ... 10), which ramp once render resources
// are allocated. Everything but rendering belongs to the control thread.
class SXWaveTableAudioUnit : public SXAudioUnit {
public:
    using Callback = SXWaveTableDSPKernel::Callback;

    SXWaveTableAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~SXWaveTableAudioUnit() override;

    void setStartPoint(float frame) { kernel_.setStartPoint(frame); }
    void setEndPoint(float frame) { kernel_.setEndPoint(frame); }
    void setTempStartPoint(float frame) { kernel_.setTempStartPoint(frame); }
    void setTempEndPoint(float frame) { kernel_.setTempEndPoint(frame); }
    void setLoopStartPoint(float frame) { kernel_.setLoopStartPoint(frame); }
    void setLoopEndPoint(float frame) { kernel_.setLoopEndPoint(frame); }
    void setLoop(bool loop) { kernel_.setLoop(loop); }
    void setRate(double rate) { kernel_.setRate(rate); }
    void setVolume(float volume) { kernel_.setVolume(volume); }
    // The completion handler and the loop callback run on the render thread: they must not block.
    void setCompletionHandler(Callback callback) { kernel_.setCompletionHandler(std::move(callback)); }
    void setLoadCompletionHandler(Callback callback) { kernel_.setLoadCompletionHandler(std::move(callback)); }
    void setLoopCallback(Callback callback) { kernel_.setLoopCallback(std::move(callback)); }

    // `size` floats for two channels: tables of size / 2 frames, made once (see the kernel).
    bool setupAudioFileTable(uint32_t size) { return kernel_.setupAudioFileTable(size); }
    bool loadAudioData(const float* data, uint32_t size, float sampleRate, uint32_t channels) {
        return kernel_.loadAudioData(data, size, sampleRate, channels);
    }
    // The tables' capacity in frames.
    uint32_t size() const { return kernel_.size(); }
    // From the start bound (0) to the end bound (1); 0 at rate 0.
    float position() const { return kernel_.position(); }

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isPlaying(); }
    bool isSetUp() const override { return kernel_.isSetUp(); }
    void setShouldBypassEffect(bool bypass) override;
    void destroy() { kernel_.destroy(); }

    void createParameters() override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    SXWaveTableDSPKernel& kernel() { return kernel_; }

private:
    SXWaveTableDSPKernel kernel_;
    BufferedOutputBus outputBusBuffer_;
};
