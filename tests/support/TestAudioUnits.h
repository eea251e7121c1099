#pragma once

#include "AUAudioUnit.h"
#include "AVAudioFormat.h"

#include <atomic>
#include <vector>

// Small audio units for tests and benchmarks, registered under the manufacturer code "Test".
namespace TestAudioUnits {

AudioComponentDescription passThroughDescription();  // aufx/pass/Test
AudioComponentDescription sineDescription();         // augn/sine/Test
AudioComponentDescription recorderDescription();     // aumu/rcdr/Test
// Registers the three (again: harmless).
void registerAll();

AVAudioFormat stereo(double sampleRate = 44100);

// One input, one output: copies its input. Counts its render calls.
class PassThroughUnit : public AUAudioUnit {
public:
    PassThroughUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o);
    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override { return inputs_; }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override;
    std::atomic<uint64_t> renderCount{0};
    // The render flags its last pull of its input came back with (silence is passed on with them).
    std::atomic<AudioUnitRenderActionFlags> lastPullFlags{0};
    bool heardSilence() const { return lastPullFlags.load() & kAudioUnitRenderAction_OutputIsSilence; }

private:
    std::shared_ptr<AUAudioUnitBusArray> inputs_, outputs_;
};

// A sine generator: parameter 0 frequency (Hz), parameter 1 amplitude, both in its tree.
class SineUnit : public AUAudioUnit {
public:
    SineUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o);
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override;
    void allocateRenderResources() override;
    std::atomic<uint64_t> renderCount{0};

private:
    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    std::atomic<float> frequency_{440}, amplitude_{0.5f};
    double phase_ = 0;
};

// Records the events it is handed and outputs a level that events change at their sample times:
// a parameter event (address 0) sets the level to its value, a note-on to velocity / 127, a note-off to 0.
class RecorderUnit : public AUAudioUnit {
public:
    struct Record {
        AURenderEventType type;
        int64_t sampleTime;   // absolute, as handed in
        int64_t cycleStart;   // the cycle's first sample time
        uint8_t data[3];
        AUValue value;
        AUAudioFrameCount ramp;
    };
    RecorderUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o,
                 std::size_t scheduledEventCapacity = kHostScheduledEventCapacity);
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override;
    // Read while nothing renders.
    std::vector<Record> records() const { return {records_.begin(), records_.begin() + long(count_.load())}; }

private:
    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    std::vector<Record> records_ = std::vector<Record>(8192);
    std::atomic<std::size_t> count_{0};
    float level_ = 0;
};

}  // namespace TestAudioUnits
