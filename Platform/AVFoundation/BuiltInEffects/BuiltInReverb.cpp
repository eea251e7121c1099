/*
 * Runs one zitarev network per pair of channels and blends its output with the dry input. allocate
 * builds the networks for the current sample rate, applyRoom writes the chosen room into them, and
 * process applies the room again when a parameter has changed. The networks share one soundpipe
 * context, which is created before them and destroyed after them.
 */
#include "BuiltInReverb.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// In the platform's order: small room, medium room, large room, medium hall, large hall, plate, medium chamber,
// large chamber, cathedral, large room 2, medium hall 2, medium hall 3, large hall 2. Rooms ring shortest,
// halls longer, the cathedral longest.
constexpr std::array<BuiltInReverb::Room, BuiltInReverb::kRoomCount> kRooms{{
    {4, 0.45f, 1.2f, 7000},  {8, 0.7f, 1.2f, 6500},   {12, 1.0f, 1.25f, 6000}, {18, 1.7f, 1.3f, 5500},
    {25, 2.4f, 1.35f, 5000}, {2, 1.4f, 1.0f, 9000},   {10, 1.1f, 1.2f, 6000},  {14, 1.5f, 1.25f, 5500},
    {40, 5.0f, 1.4f, 4500},  {12, 1.25f, 1.2f, 7000}, {16, 1.9f, 1.3f, 6000},  {20, 2.1f, 1.3f, 5000},
    {28, 2.9f, 1.35f, 4800},
}};

}  // namespace

const std::array<BuiltInParameter, 2> BuiltInReverb::kParameters{{
    {BuiltInReverb::WetDryMix, "wet/dry mix", "%", 0.0f, 100.0f, 100.0f},
    {BuiltInReverb::RoomType, "room type", "", 0.0f, float(BuiltInReverb::kRoomCount - 1), 0.0f, true,
     BuiltInParameter::Motion::steps},
}};

const BuiltInReverb::Room& BuiltInReverb::room(int index) {
    // Out-of-range indices take the nearest room: -1 gives room 0 and 20 gives room 12.
    return kRooms[std::size_t(std::clamp(index, 0, kRoomCount - 1))];
}

BuiltInReverb::BuiltInReverb() : BuiltInEffect(kParameters) {}

BuiltInReverb::~BuiltInReverb() { release(); }

void BuiltInReverb::release() noexcept {
    for (auto*& n : networks_) sp_zitarev_destroy(&n);
    networks_.clear();
    if (sp_) sp_destroy(&sp_);
}

void BuiltInReverb::allocate() {
    release();
    sp_create(&sp_);
    sp_->sr = int(std::lround(sampleRate()));
    // Rounds up so that an odd last channel gets a network too: 3 channels make 2 networks.
    networks_.assign((channelCount() + 1) / 2, nullptr);
    for (auto*& n : networks_) {
        sp_zitarev_create(&n);
        sp_zitarev_init(sp_, n);
    }
    applyRoom();
}

void BuiltInReverb::applyRoom() noexcept {
    const Room& r = room(int(value(kRoom)));
    for (auto* n : networks_) {
        *n->in_delay = r.predelayMs;
        *n->rt60_mid = r.decaySeconds;
        *n->rt60_low = r.decaySeconds * r.lowDecayRatio;
        *n->hf_damping = r.dampingHz;
        *n->mix = 1;
        *n->level = 0;
    }
    // The networks are set fully wet at 0 dB, so this share alone decides the blend in process.
    wet_ = value(kMix) / 100.0f;
}

void BuiltInReverb::reset() noexcept {
    // Initialising again on the same context reuses the buffers: silent, nothing allocated.
    for (auto* n : networks_) sp_zitarev_init(sp_, n);
    // Initialising puts the network's own default settings back, so the room has to be written
    // again.
    applyRoom();
}

void BuiltInReverb::process(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    if (networks_.empty()) return;
    if (takeParameterChange()) applyRoom();
    const float wet = wet_, dry = 1 - wet_;
    for (std::size_t pair = 0; pair < networks_.size(); ++pair) {
        // With 3 channels the second pair has left = right = 2, and its output is written once.
        const std::size_t left = 2 * pair, right = left + 1 < channelCount() ? left + 1 : left;
        for (uint32_t i = 0; i < frameCount; ++i) {
            // Both inputs are copied before either output is written, so a channel may be
            // processed in place.
            float l = input[left][i], r = input[right][i], outL = 0, outR = 0;
            sp_zitarev_compute(sp_, networks_[pair], &l, &r, &outL, &outR);
            output[left][i] = dry * l + wet * outL;
            if (right != left) output[right][i] = dry * r + wet * outR;
        }
    }
}
