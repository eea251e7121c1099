#pragma once

#include "BuiltInEffect.h"
#include "soundpipe.h"

#include <array>
#include <vector>

// The platform's reverb unit: a feedback-delay-network reverb per pair of channels with a wet/dry mix and a
// room type chosen from thirteen factory rooms, each our own set of pre-delay, mid-band decay, low-band decay
// and damping. A single channel feeds both inputs of its network and takes the left output.
class BuiltInReverb final : public BuiltInEffect {
public:
    enum ParameterID : uint32_t {
        WetDryMix = 0,  // %, 0 ... 100, default 100
        RoomType = 1,   // factory room, 0 ... 12 (truncated), default 0
    };
    static constexpr int kRoomCount = 13;

    // One factory room: how long before the reverb starts, how long it rings, and how dark it sounds.
    struct Room {
        float predelayMs;
        float decaySeconds;   // mid band, 60 dB
        float lowDecayRatio;  // low band decay as a share of the mid band's
        float dampingHz;      // where the high band's decay is half the mid band's
    };
    static const Room& room(int index);

    BuiltInReverb();
    ~BuiltInReverb() override;

    void reset() noexcept override;
    void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept override;

protected:
    void allocate() override;

private:
    enum Index : std::size_t { kMix, kRoom };
    static const std::array<BuiltInParameter, 2> kParameters;

    void release() noexcept;
    void applyRoom() noexcept;

    sp_data* sp_ = nullptr;
    std::vector<sp_zitarev*> networks_;  // one per pair of channels
    float wet_ = 1;
};
