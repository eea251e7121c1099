/*
 * Defines three audio units whose output can be worked out in advance, along with the descriptions
 * and the registration through which a host finds them. Each constructor builds the busses, and
 * each internalRenderBlock returns a closure that holds `this`, so the unit has to outlive the
 * block it gave out. What the render code shares with other callers goes through atomics, while
 * the running phase and level are plain members that the render closures advance. Levels and phase
 * therefore carry over from one render call to the next.
 */
#include "TestAudioUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TestAudioUnits {

AudioComponentDescription passThroughDescription() {
    return {kAudioUnitType_Effect, fourCharCode("pass"), fourCharCode("Test"), 0, 0};
}
AudioComponentDescription sineDescription() {
    return {kAudioUnitType_Generator, fourCharCode("sine"), fourCharCode("Test"), 0, 0};
}
AudioComponentDescription recorderDescription() {
    return {kAudioUnitType_MusicDevice, fourCharCode("rcdr"), fourCharCode("Test"), 0, 0};
}

void registerAll() {
    AUAudioUnit::registerSubclass<PassThroughUnit>(passThroughDescription(), "Test: PassThrough", 1);
    AUAudioUnit::registerSubclass<SineUnit>(sineDescription(), "Test: Sine", 1);
    AUAudioUnit::registerSubclass<RecorderUnit>(recorderDescription(), "Test: Recorder", 1);
}

// Two channels; the render blocks below write each buffer as one channel of floats, `frames`
// samples long.
AVAudioFormat stereo(double sampleRate) { return *AVAudioFormat::standardFormat(sampleRate, 2); }

PassThroughUnit::PassThroughUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o)
    : AUAudioUnit(d, o) {
    inputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input, {AUAudioUnitBus::make(stereo())});
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, {AUAudioUnitBus::make(stereo())});
}

AUInternalRenderBlock PassThroughUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock& pull) -> OSStatus {
        // Counted ahead of the check, so a call that fails for want of an input counts too.
        renderCount.fetch_add(1, std::memory_order_relaxed);
        if (!pull) return kAudioUnitErr_NoConnection;
        // Starts from zero, so that lastPullFlags holds what the pull reported and nothing the
        // caller had set in its own flags.
        AudioUnitRenderActionFlags pulled = 0;
        // The input is rendered straight into the output list, so the unit needs neither a buffer
        // nor a copy of its own.
        const OSStatus status = pull(&pulled, ts, frames, 0, out);
        lastPullFlags.store(pulled);
        if (flags) *flags |= pulled;  // its output is its input: silent when that is
        return status;
    };
}

SineUnit::SineUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) : AUAudioUnit(d, o) {
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, {AUAudioUnitBus::make(stereo())});
    auto flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    auto tree = AUParameterTree::createTree(
        {AUParameterTree::createParameter("frequency", "Frequency", 0, 20, 20000, kAudioUnitParameterUnit_Hertz,
                                          std::nullopt, flags),
         AUParameterTree::createParameter("amplitude", "Amplitude", 1, 0, 1, kAudioUnitParameterUnit_LinearGain,
                                          std::nullopt, flags)});
    // Address 0 is the frequency; the other address falls to the amplitude. The new value is
    // picked up at the start of a render call, not within one.
    tree->setImplementorValueObserver([this](AUParameter* p, AUValue v) {
        (p->address() == 0 ? frequency_ : amplitude_).store(v, std::memory_order_relaxed);
    });
    // Reads the atomics the render block uses, which hold 440 and 0.5 until a value is set.
    tree->setImplementorValueProvider([this](AUParameter* p) {
        return (p->address() == 0 ? frequency_ : amplitude_).load(std::memory_order_relaxed);
    });
    setParameterTree(tree);
}

void SineUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::allocateRenderResources();
    // Each allocation starts the sine again at phase 0, so its first sample is 0.
    phase_ = 0;
}

AUInternalRenderBlock SineUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock&) -> OSStatus {
        renderCount.fetch_add(1, std::memory_order_relaxed);
        double rate = outputs_->objectAtIndexedSubscript(0)->format().sampleRate();
        // Radians per frame: 440 Hz at 44100 gives about 0.0627, or some 100 frames a cycle.
        double step = 2 * M_PI * frequency_.load(std::memory_order_relaxed) / rate;
        float amplitude = amplitude_.load(std::memory_order_relaxed);
        double phase = phase_;
        for (UInt32 b = 0; b < out->mNumberBuffers; ++b) {
            auto* samples = static_cast<float*>(out->mBuffers[b].mData);
            // Every buffer starts from the same stored phase, so the channels are identical and
            // the phase advances once per call, not once per channel.
            phase = phase_;
            for (AUAudioFrameCount f = 0; f < frames; ++f) {
                samples[f] = amplitude * float(std::sin(phase));
                phase += step;
            }
        }
        // Wrapped below one turn, which keeps the phase small and its precision steady over a long
        // run.
        phase_ = std::fmod(phase, 2 * M_PI);
        return noErr;
    };
}

RecorderUnit::RecorderUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o,
                           std::size_t scheduledEventCapacity)
    : AUAudioUnit(d, o, scheduledEventCapacity) {
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, {AUAudioUnitBus::make(stereo())});
}

AUInternalRenderBlock RecorderUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* out, const AURenderEvent* event, const AURenderPullInputBlock&) -> OSStatus {
        auto start = int64_t(ts->mSampleTime);
        AUAudioFrameCount done = 0;
        // Writes the current level to the frames from `done` up to `until` in every buffer, then
        // moves `done` there. It must run before an event changes the level, so that earlier
        // frames keep the old one.
        auto fill = [&](AUAudioFrameCount until) {
            for (UInt32 b = 0; b < out->mNumberBuffers; ++b) {
                auto* samples = static_cast<float*>(out->mBuffers[b].mData);
                for (AUAudioFrameCount f = done; f < until; ++f) samples[f] = level_;
            }
            done = until;
        };
        for (; event; event = event->head.next) {
            // With a start of 512 and 512 frames, an event at 600 lands on frame 88, a late one at
            // 500 on frame 0, and one at 2000 on 512, after the last frame.
            int64_t offset = std::clamp<int64_t>(event->head.eventSampleTime - start, 0, frames);
            // An event out of order cannot move `done` back: offset 40 after offset 88 takes
            // effect at 88.
            fill(AUAudioFrameCount(std::max<int64_t>(offset, done)));
            Record r{event->head.eventType, event->head.eventSampleTime, start, {0, 0, 0}, 0, 0};
            if (event->head.eventType == AURenderEventType::MIDI) {
                std::memcpy(r.data, event->MIDI.data, 3);
                // Drops the channel, so 0x93 counts as a note-on like 0x90.
                uint8_t kind = event->MIDI.data[0] & 0xf0;
                if (kind == 0x90) level_ = event->MIDI.data[2] / 127.0f;
                if (kind == 0x80 || (kind == 0x90 && event->MIDI.data[2] == 0)) level_ = 0;
            } else if (event->head.eventType == AURenderEventType::Parameter ||
                       event->head.eventType == AURenderEventType::ParameterRamp) {
                // The ramp length is only recorded; the level jumps to the value at once.
                r.value = event->parameter.value;
                r.ramp = event->parameter.rampDurationSampleFrames;
                if (event->parameter.parameterAddress == 0) level_ = event->parameter.value;
            }
            std::size_t n = count_.load(std::memory_order_relaxed);
            // Once the records are full, events still change the level but are no longer kept; the
            // vector never grows while rendering.
            if (n < records_.size()) {
                records_[n] = r;
                // Stored after the record itself, with release order, so a reader that sees the
                // new count also sees the finished record.
                count_.store(n + 1, std::memory_order_release);
            }
        }
        // The rest of the block after the last event, or the whole block when there was none.
        fill(frames);
        return noErr;
    };
}

}  // namespace TestAudioUnits
