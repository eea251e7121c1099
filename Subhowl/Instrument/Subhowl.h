#pragma once

#include "BalanceMixer.h"
#include "CrushDepth.h"
#include "GeneratorBank.h"
#include "SXAmplitudeTracker.h"
#include "SXBooster.h"
#include "SXCompressor.h"
#include "SXDCBlock.h"
#include "SXDecimator.h"
#include "SXLowPassFilter.h"
#include "SXMixer.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXTremolo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The instrument's signal graph: the generator bank, then a fixed chain of effects ending in finalDCBlock,
// which the deliverable makes the engine's output. It holds no parameters of its own: the conductor sets
// the node properties from the instrument parameters.
class Subhowl {
public:
    // Builds the bank, loads one tuned waveform into each sampler, wires the chain and applies the defaults.
    Subhowl();

    const std::string& uid() const { return uid_; }
    const std::shared_ptr<GeneratorBank>& core() const { return core_; }
    const std::shared_ptr<SXMixer>& layerMixer() const { return layerMixer_; }
    const std::shared_ptr<SXTremolo>& tremolo() const { return tremolo_; }
    const std::shared_ptr<SXDecimator>& crusher() const { return crusher_; }
    const std::shared_ptr<SXDecimator>& bitDepthDegrader() const { return bitDepthDegrader_; }
    const std::shared_ptr<SXRhinoGuitarProcessor>& distortion() const { return distortion_; }
    const std::shared_ptr<BalanceMixer>& distortionMixer() const { return distortionMixer_; }
    const std::shared_ptr<SXLowPassFilter>& filter() const { return filter_; }
    const std::shared_ptr<SXCompressor>& masterLimiter() const { return masterLimiter_; }
    const std::shared_ptr<SXMixer>& masterAttenuator() const { return masterAttenuator_; }
    const std::shared_ptr<SXBooster>& masterAmplifier() const { return masterAmplifier_; }
    const std::shared_ptr<SXDCBlock>& finalDCBlock() const { return finalDCBlock_; }
    const std::shared_ptr<SXAmplitudeTracker>& ampTracker() const { return ampTracker_; }

    double vibratoSemitones() const { return vibratoSemitones_; }
    void setVibratoSemitones(double semitones) { vibratoSemitones_ = semitones; }
    // False while a sample file loads; queued and host note-ons are dropped meanwhile. Read from any thread.
    bool enablePlayback() const { return enablePlayback_.load(std::memory_order_acquire); }
    void setEnablePlayback(bool enabled) { enablePlayback_.store(enabled, std::memory_order_release); }
    CrushDepth crushDepth() const { return crushDepth_.load(std::memory_order_relaxed); }
    void setCrushDepth(CrushDepth depth) { crushDepth_.store(depth, std::memory_order_relaxed); }

    // Makes the sampler at index the only audible one.
    void selectSound(int64_t index);
    // Note-off for one note on one channel to every sampler that has a unit, at a frame of the current call.
    void stop(uint8_t noteNumber, uint8_t channel, uint64_t offset);
    // The same for a note-off from a MIDI source, at its time stamp (GeneratorBank::playAtTime).
    void stopAtTime(uint8_t noteNumber, uint8_t channel, MIDITimeStamp timeStamp);
    // The message stop() sends: velocity 0, the offset placed by GeneratorBank::sampleFrameOffset.
    static GeneratorBank::NoteMessage noteOffMessage(uint8_t noteNumber, uint8_t channel, uint64_t offset);
    // (Re)loads the tuned waveform of the sampler at index.
    void loadSound(int64_t index);
    void setupRouting();
    void setDefaults();
    // amount 0...1 (the mod wheel / 127): every sampler's vibrato depth = vibratoSemitones * amount.
    void setVibratoDepth(float amount);
    void loadSample(const std::shared_ptr<SXSampler>& sampler, const std::string& path, int loopMode,
                    double loopStartFraction, double attack, double decay, double sustain, double release);

private:
    // loadSound's work after its note-offs. A new instrument loads every sound this way: its samplers sound nothing
    // yet, and 128 note-offs per sound to every sampler would only wait in the samplers' event queues.
    void reloadSample(int64_t index);

    std::string uid_;
    std::shared_ptr<GeneratorBank> core_;
    std::shared_ptr<SXMixer> layerMixer_;
    std::shared_ptr<SXTremolo> tremolo_;
    std::shared_ptr<SXDecimator> crusher_;
    std::shared_ptr<SXDecimator> bitDepthDegrader_;
    std::shared_ptr<SXRhinoGuitarProcessor> distortion_;
    std::shared_ptr<BalanceMixer> distortionMixer_;
    std::shared_ptr<SXLowPassFilter> filter_;
    std::shared_ptr<SXCompressor> masterLimiter_;
    std::shared_ptr<SXMixer> masterAttenuator_;
    std::shared_ptr<SXBooster> masterAmplifier_;
    std::shared_ptr<SXDCBlock> finalDCBlock_;
    std::shared_ptr<SXAmplitudeTracker> ampTracker_;
    double vibratoSemitones_ = 0.25;
    std::atomic<bool> enablePlayback_{true};
    std::atomic<CrushDepth> crushDepth_{CrushDepth(CrushDepth::bits16)};
};
