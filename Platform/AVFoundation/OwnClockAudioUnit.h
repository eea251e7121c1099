#pragma once

#include "AUAudioUnit.h"

#include <memory>

// Base of the platform's units that pull their input on a clock of their own (varispeed, time-pitch): one input
// and one output bus of at most 16 channels, and a render block that checks each call and hands it on.
class OwnClockAudioUnit : public AUAudioUnit {
public:
    static constexpr uint32_t kMaximumChannels = 16;

    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override { return inputs_; }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override;

protected:
    OwnClockAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);

    // At allocation: the output bus's format; raises the unsupported-format status, naming `unit`, for more than
    // 16 channels.
    AVAudioFormat formatToAllocate(const char* unit) const;

    // A checked call (a pull block, an output list, a timestamp): `out` holds the output's buffers of up to
    // renderChannels() channels, `outputs` of them; not `writable` when one has no memory (a pass-through
    // still works then).
    struct Call {
        AudioUnitRenderActionFlags* flags;
        const AudioTimeStamp& timestamp;
        AUAudioFrameCount frames;
        AudioBufferList* output;
        const AURenderPullInputBlock& pull;
        float* const* out;
        uint32_t outputs;
        bool writable;
        // The input as it is, on the cycle's own clock.
        OSStatus passThrough() const { return pull(flags, &timestamp, frames, 0, output); }
    };
    // How many output channels the unit fills at most.
    virtual uint32_t renderChannels() const noexcept = 0;
    virtual OSStatus renderCall(const Call& call) noexcept = 0;

private:
    std::shared_ptr<AUAudioUnitBusArray> inputs_, outputs_;
};
