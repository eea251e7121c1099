#pragma once

#include "BufferedOutputBus.h"
#include "SXAudioUnit.h"
#include "SXSequencerEngineDSPKernel.h"

#include <functional>

// The sequencer's unit: renders silence and, from its render cycle, plays its kernel's pattern into the
// target unit (see SXSequencerEngineDSPKernel). Its one parameter, "startPoint" (0 … 1, kept in 0 … 10 by the
// kernel), has no effect on playback. Every operation but rendering belongs to the control thread.
class SXSequencerEngine : public SXAudioUnit {
public:
    SXSequencerEngine(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);

    double tempo() const { return kernel_.tempo(); }
    void setTempo(double bpm);
    double length() const { return kernel_.length(); }
    void setLength(double beats);
    // Stored truncated to a 32-bit count (NaN as 0, beyond the range at its ends); playback does not use it.
    double maximumPlayCount() const { return kernel_.maximumPlayCount(); }
    void setMaximumPlayCount(double count);
    double currentPosition() const { return kernel_.currentPosition(); }
    bool seqEnabled() const { return kernel_.seqEnabled(); }
    void setSeqEnabled(bool enabled) { kernel_.setSeqEnabled(enabled); }
    bool loopEnabled() const { return kernel_.loopEnabled(); }
    void setLoopEnabled(bool enabled) { kernel_.setLoopEnabled(enabled); }
    // The receiver of the MIDI; null sends nowhere. The unit holds its target for as long as it may send to it.
    void setTarget(AudioUnit target);
    AudioUnit target() const { return kernel_.target(); }

    void addMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat);
    void addMIDINote(uint8_t noteNumber, uint8_t velocity, double beat, double duration);
    void removeEvent(double beat);
    void removeNote(double beat);
    void clear();
    const std::function<void()>& loopCallback() const { return kernel_.loopCallback; }
    void setLoopCallback(std::function<void()> callback) { kernel_.loopCallback = std::move(callback); }

    void stopPlayingNotes();
    void rewind();
    void seekTo(double beat);
    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isPlaying(); }
    bool isSetUp() const override { return kernel_.isSetUp(); }
    void setShouldBypassEffect(bool bypass) override;
    float startPoint() const { return startPoint_; }
    void setStartPoint(float value) { startPoint_ = value; }

    // For tests.
    const SXSequencerEngineDSPKernel& kernel() const { return kernel_; }

    void createParameters() override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

private:
    // A request the kernel takes at the top of a render cycle is taken now when nothing renders.
    void applyWhileNotRendering();

    SXSequencerEngineDSPKernel kernel_;
    std::shared_ptr<AUAudioUnit> heldTarget_;
    BufferedOutputBus outputBus_;
    float startPoint_ = 0;
};
