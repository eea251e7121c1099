#include "BuiltInDynamicsProcessor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

constexpr float kMeterFloorDb = -120.0f;
// Decibels as powers of two, which are cheaper to take and raise than powers of ten.
constexpr float kDecibelsPerOctave = 6.0205999f;
constexpr float kOctavesPerDecibel = 1.0f / kDecibelsPerOctave;

float decibels(float linear) {
    return linear > 0 ? std::max(20.0f * std::log10(linear), kMeterFloorDb) : kMeterFloorDb;
}

}  // namespace

const std::array<BuiltInParameter, 8> BuiltInDynamicsProcessor::kParameters{{
    {BuiltInDynamicsProcessor::Threshold, "threshold", "dB", -40.0f, 20.0f, -20.0f},
    {BuiltInDynamicsProcessor::HeadRoom, "head room", "dB", 0.1f, 40.0f, 5.0f},
    {BuiltInDynamicsProcessor::AttackTime, "attack time", "s", 0.0001f, 0.2f, 0.001f},
    {BuiltInDynamicsProcessor::ReleaseTime, "release time", "s", 0.01f, 3.0f, 0.05f},
    {BuiltInDynamicsProcessor::MasterGain, "master gain", "dB", -40.0f, 40.0f, 0.0f},
    {BuiltInDynamicsProcessor::CompressionAmount, "compression amount", "dB", -120.0f, 0.0f, 0.0f, false},
    {BuiltInDynamicsProcessor::InputAmplitude, "input amplitude", "dB", -120.0f, 40.0f, -120.0f, false},
    {BuiltInDynamicsProcessor::OutputAmplitude, "output amplitude", "dB", -120.0f, 80.0f, -120.0f, false},
}};

BuiltInDynamicsProcessor::BuiltInDynamicsProcessor() : BuiltInEffect(kParameters) {}

void BuiltInDynamicsProcessor::allocate() {
    updateCoefficients();
    reset();
}

void BuiltInDynamicsProcessor::reset() noexcept {
    envelope_ = 0;
    setMeter(kCompression, 0.0f);
    setMeter(kInput, kMeterFloorDb);
    setMeter(kOutput, kMeterFloorDb);
}

void BuiltInDynamicsProcessor::updateCoefficients() noexcept {
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    thresholdDb_ = value(kThreshold);
    thresholdLinear_ = std::pow(10.0f, thresholdDb_ / 20.0f);
    headRoomDb_ = value(kHeadRoom);
    attackCoefficient_ = std::exp(-1.0 / (value(kAttack) * rate));
    releaseCoefficient_ = std::exp(-1.0 / (value(kRelease) * rate));
    masterGainDb_ = value(kMasterGain);
    masterGain_ = std::pow(10.0f, masterGainDb_ / 20.0f);
}

void BuiltInDynamicsProcessor::process(const float* const* input, float* const* output,
                                       uint32_t frameCount) noexcept {
    const uint32_t channels = channelCount();
    if (channels == 0 || frameCount == 0) return;
    if (takeParameterChange()) updateCoefficients();

    const float inverseHeadRoom = 1.0f / headRoomDb_;
    double envelope = envelope_;
    float gainDb = 0;
    // In chunks, each in three passes: the frames' peaks, the detector and gain frame by frame, then the gain
    // applied. Only the middle pass is a recursion; the others run over whole rows.
    constexpr uint32_t kChunk = 64;
    float peaks[kChunk];
    float gains[kChunk];
    for (uint32_t from = 0; from < frameCount; from += kChunk) {
        const uint32_t count = std::min(kChunk, frameCount - from);
        uint32_t magnitudes = 0;  // any bit but a sign bit marks a sample other than a zero
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const float* in = input[ch] + from;
            for (uint32_t i = 0; i < count; ++i) magnitudes |= std::bit_cast<uint32_t>(in[i]) << 1;
        }
        if (magnitudes == 0 && !(envelope > thresholdLinear_)) {
            // Zeros (as the processor gets while mixed out): the detector only falls, since 0 + c (e - 0) is c e
            // exactly, and never reaches the threshold, so every frame takes the master gain alone; and a zero
            // times that positive gain is the same zero, so the output is the input. At rest nothing moves.
            if (envelope != 0)
                for (uint32_t i = 0; i < count; ++i) envelope = releaseCoefficient_ * envelope;
            gainDb = 0;
            for (uint32_t ch = 0; ch < channels; ++ch)
                if (output[ch] != input[ch]) std::copy_n(input[ch] + from, count, output[ch] + from);
            continue;
        }
        std::fill_n(peaks, count, 0.0f);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const float* in = input[ch] + from;
            for (uint32_t i = 0; i < count; ++i) peaks[i] = std::max(peaks[i], std::abs(in[i]));
        }
        for (uint32_t i = 0; i < count; ++i) {
            // A NaN never enters the peak; an infinite one must not stick in the detector either.
            const float peak = peaks[i] <= 3.0e38f ? peaks[i] : 0.0f;
            const double coefficient = peak > envelope ? attackCoefficient_ : releaseCoefficient_;
            envelope = peak + coefficient * (envelope - peak);

            gainDb = 0;
            if (envelope > thresholdLinear_) {
                const float over = kDecibelsPerOctave * std::log2(static_cast<float>(envelope)) - thresholdDb_;
                gainDb = headRoomDb_ * (1.0f - std::exp(-over * inverseHeadRoom)) - over;
            }
            gains[i] = gainDb == 0 ? masterGain_ : std::exp2((gainDb + masterGainDb_) * kOctavesPerDecibel);
        }
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const float* in = input[ch] + from;
            float* out = output[ch] + from;
            for (uint32_t i = 0; i < count; ++i) out[i] = in[i] * gains[i];
        }
    }
    if (envelope < kSilence) envelope = 0;
    envelope_ = envelope;

    const float inputDb = decibels(static_cast<float>(envelope));
    setMeter(kCompression, gainDb);
    setMeter(kInput, inputDb);
    setMeter(kOutput, inputDb > kMeterFloorDb ? std::max(inputDb + gainDb + masterGainDb_, kMeterFloorDb)
                                              : kMeterFloorDb);
}
