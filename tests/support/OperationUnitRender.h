#pragma once

#include "AUAudioUnit.h"
#include "CoreAudioTypes.h"
#include "OSStatusError.h"

#include <vector>

// Renders an operation unit directly through its render block in calls of `frames`: the effect's input comes
// from `input` (one vector per channel, read on from where the last call stopped), the output is returned per
// channel. The unit's render resources are allocated first when they are not.
struct OperationUnitRender {
    explicit OperationUnitRender(AUAudioUnit& unit, std::vector<std::vector<float>> input = {})
        : unit_(unit), input_(std::move(input)) {
        if (!unit.renderResourcesAllocated()) unit.allocateRenderResources();
        block_ = unit.renderBlock();
    }

    std::vector<std::vector<float>> render(uint32_t frames, uint32_t channels = 2) {
        std::vector<std::vector<float>> out(channels, std::vector<float>(frames, -9.0f));
        AudioBufferListStorage list(channels);
        for (uint32_t c = 0; c < channels; ++c) list.list()->mBuffers[c] = {1, frames * 4, out[c].data()};
        AURenderPullInputBlock pull = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                             int64_t, AudioBufferList* in) -> OSStatus {
            for (UInt32 c = 0; c < in->mNumberBuffers; ++c)
                for (UInt32 i = 0; i < n; ++i) {
                    const auto& source = c < input_.size() ? input_[c] : std::vector<float>{};
                    static_cast<float*>(in->mBuffers[c].mData)[i] = position_ + i < source.size() ? source[position_ + i] : 0.0f;
                }
            return noErr;
        };
        AudioUnitRenderActionFlags flags = 0;
        block_(&flags, &timestamp_, frames, 0, list.list(), pull);
        timestamp_.mSampleTime += frames;
        position_ += frames;
        return out;
    }

private:
    AUAudioUnit& unit_;
    std::vector<std::vector<float>> input_;
    AURenderBlock block_;
    AudioTimeStamp timestamp_{};
    std::size_t position_ = 0;
};

// The status the allocation of the unit's render resources fails with; noErr when it succeeds.
inline OSStatus allocationStatus(AUAudioUnit& unit) {
    try {
        unit.allocateRenderResources();
        return noErr;
    } catch (const OSStatusError& error) {
        return error.status();
    }
}
