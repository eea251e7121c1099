/*
 * Plays a known signal through one effect in an offline engine and hands back the rendered
 * samples, so that tests can measure an effect as a host would hear it. The rig's constructor
 * wires the source, the effect and the output and starts the engine; render() then pulls blocks
 * through that chain, and set() and get() reach the effect by the C parameter calls. The source's
 * position runs on across renders, so a test that needs the signal from its start needs a new rig.
 */
#pragma once

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioUnit.h"
#include "BuiltInEffectRegistry.h"
#include "MusicDevice.h"
#include "NullAudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// A generator unit that plays a fixed mono signal on every channel, then silence.
class SignalSourceUnit : public AUAudioUnit {
public:
    SignalSourceUnit(std::vector<float> signal, const AVAudioFormat& format)
        : AUAudioUnit({kAudioUnitType_Generator, fourCharCode("sgnl"), fourCharCode("Test"), 0, 0}),
          signal_(std::move(signal)) {
        outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, {AUAudioUnitBus::make(format)});
    }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override {
        // The block holds a bare pointer to the unit, which must therefore outlive it.
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t,
                      AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock&) -> OSStatus {
            for (UInt32 b = 0; b < out->mNumberBuffers; ++b) {
                auto* samples = static_cast<float*>(out->mBuffers[b].mData);
                // Each channel reads from the same position_, which moves on only after all
                // buffers are filled; moving it inside the loop would give the right channel later
                // samples than the left.
                for (AUAudioFrameCount f = 0; f < frames; ++f)
                    samples[f] = position_ + f < signal_.size() ? signal_[position_ + f] : 0.0f;
            }
            position_ += frames;
            return noErr;
        };
    }

private:
    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    std::vector<float> signal_;
    std::size_t position_ = 0;
};

// source -> effect -> output, rendered offline in stereo.
class BuiltInEffectEngineRig {
public:
    static constexpr double kRate = 48000;
    // Both the engine's limit per render call and the capacity of the buffer, so a block passed to
    // render() must not be larger.
    static constexpr AVAudioFrameCount kMaxFrames = 512;

    explicit BuiltInEffectEngineRig(std::shared_ptr<AVAudioUnitEffect> unit, std::vector<float> signal)
        : effect(std::move(unit)) {
        engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>(kRate, 256));
        auto format = *AVAudioFormat::standardFormat(kRate, 2);
        source = AVAudioUnit::make(std::make_shared<SignalSourceUnit>(std::move(signal), format));
        // Nodes have to be attached before they are connected, and manual rendering has to be
        // enabled before the engine starts.
        engine->attach(source);
        engine->attach(effect);
        engine->connect(source, effect, 0, 0, format);
        engine->connect(effect, engine->outputNode(), 0, 0, format);
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kMaxFrames);
        engine->start();
        buffer = AVAudioPCMBuffer::make(format, kMaxFrames);
    }
    BuiltInEffectEngineRig(const AudioComponentDescription& description, std::vector<float> signal)
        : BuiltInEffectEngineRig(std::make_shared<AVAudioUnitEffect>(description), std::move(signal)) {}

    // Renders `frames` in blocks of `block`; returns the left and right channels.
    std::pair<std::vector<float>, std::vector<float>> render(std::size_t frames, AVAudioFrameCount block = kMaxFrames) {
        std::vector<float> left, right;
        while (left.size() < frames) {
            // The last block is cut to fit: 1100 frames come as 512, 512 and 76. A block of 0
            // would never finish.
            auto n = AVAudioFrameCount(std::min<std::size_t>(block, frames - left.size()));
            EXPECT_EQ(engine->renderOffline(n, *buffer), AVAudioEngineManualRenderingStatus::success);
            // Copied out at once, because the next block overwrites the same buffer.
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + n);
            right.insert(right.end(), buffer->floatChannelData()[1], buffer->floatChannelData()[1] + n);
        }
        return {left, right};
    }
    std::vector<float> renderLeft(std::size_t frames) { return render(frames).first; }

    void set(AudioUnitParameterID id, float value) {
        // A failed ASSERT leaves only this function, and the calling test goes on. It also needs a
        // void function, which is why get() uses EXPECT.
        ASSERT_EQ(AudioUnitSetParameter(effect->audioUnit(), id, kAudioUnitScope_Global, 0, value, 0), noErr);
    }
    float get(AudioUnitParameterID id) {
        AudioUnitParameterValue value = 0;
        EXPECT_EQ(AudioUnitGetParameter(effect->audioUnit(), id, kAudioUnitScope_Global, 0, &value), noErr);
        return value;
    }

    std::shared_ptr<AVAudioEngine> engine;
    std::shared_ptr<AVAudioUnit> source;
    std::shared_ptr<AVAudioUnitEffect> effect;
    std::shared_ptr<AVAudioPCMBuffer> buffer;
};
