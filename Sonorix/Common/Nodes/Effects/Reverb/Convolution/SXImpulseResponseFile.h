#pragma once

#include "URL.h"

#include <cstdint>
#include <memory>
#include <optional>

// Reads an impulse response file, which is outside input: any file the extended audio file service opens, of one
// or two channels, read once into one channel of 32-bit floats at the rate asked for. Only the given path is
// opened, and the file is closed after the read. The converted length (file frames × rate ÷ file rate, rounded
// up) is checked before anything is allocated; the reader may deliver fewer frames than that, and the response
// is what it delivered, with non-finite samples read as 0. Every refusal is logged with the message of its step.
class SXImpulseResponseFile {
public:
    // The longest response taken, in frames at the rate asked for: about 95 s at 44.1 kHz. Each convolution
    // engine holds about four times as many floats, so a longer one would tie up hundreds of megabytes.
    static constexpr int64_t kLongestResponse = int64_t(1) << 22;

    struct Response {
        std::unique_ptr<float[]> samples;  // allocated with new float[], `frames` of them at least
        uint32_t frames = 0;
    };

    static std::optional<Response> read(const URL& url, double rate);
};
