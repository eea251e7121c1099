/*
 * Decodes a whole WavPack recording into interleaved floats in one pass. The header's values are
 * checked before any buffer is sized from them; the integers are then unpacked and either copied
 * as float bits or scaled. Each refusal is printed to stderr and returns false.
 */
#include "WavPackSampleDecoder.h"

#include <wavpack/wavpack.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace SonorixCore {

namespace {

// Far beyond any recording the sampler plays (about 27 minutes of stereo at 96 kHz), well inside int32 counts.
constexpr int64_t kMaximumValues = int64_t(1) << 28;

bool refuse(const char* path, const char* reason) {
    std::fprintf(stderr, "Wavpack error loading %s: %s\n", path, reason);
    return false;
}

// Closes the context on every return after a successful open, early refusals included.
struct FileCloser {
    WavpackContext* context;
    ~FileCloser() { WavpackCloseFile(context); }
};

} // namespace

bool WavPackSampleDecoder::decode(const char* path, Decoded& decoded) {
    // Cleared first, so a refused file leaves no values from an earlier decode.
    decoded = Decoded{};
    if (!path) return refuse("(null)", "no path");
    char error[80] = {0};
    WavpackContext* context = WavpackOpenFileInput(path, error, OPEN_2CH_MAX, 0);
    if (!context) return refuse(path, error);
    FileCloser closer{context};

    const uint32_t rate = WavpackGetSampleRate(context);
    const int channels = WavpackGetReducedChannels(context);
    const int64_t frames = WavpackGetNumSamples64(context);
    const int mode = WavpackGetMode(context);
    const int bits = WavpackGetBitsPerSample(context);
    if (frames < 0) return refuse(path, "unknown sample count");
    if (channels < 1 || channels > 2) return refuse(path, "unsupported channel count");
    if (rate == 0) return refuse(path, "no sample rate");
    if (!(mode & MODE_FLOAT) && (bits < 1 || bits > 32)) return refuse(path, "unsupported bits per sample");
    // Counts values over both channels; the limit also keeps the later narrowing of frames to
    // uint32_t and int lossless.
    if (frames * channels > kMaximumValues) return refuse(path, "too many samples");

    std::vector<int32_t> raw;
    try {
        raw.resize(std::size_t(frames * channels));
        decoded.values.resize(raw.size());
    } catch (const std::bad_alloc&) {
        return refuse(path, "not enough memory");
    }
    // A file shorter than its header says gives only the frames it holds.
    const uint32_t unpacked = frames > 0 ? WavpackUnpackSamples(context, raw.data(), uint32_t(frames)) : 0;
    decoded.values.resize(std::size_t(unpacked) * std::size_t(channels));

    if (mode & MODE_FLOAT) {
        // For float files WavPack stores each sample's bit pattern in the int32_t, so converting
        // numerically would give wrong values.
        std::memcpy(decoded.values.data(), raw.data(), decoded.values.size() * sizeof(float));
    } else {
        // Full scale is 2^(bits - 1): at 16 bits, -32768 becomes -1.0 and 16384 becomes 0.5.
        const float scale = float(1.0 / std::ldexp(1.0, bits - 1));
        for (std::size_t i = 0; i < decoded.values.size(); ++i) decoded.values[i] = float(raw[i]) * scale;
    }
    decoded.sampleRate = float(rate);
    decoded.channelCount = channels;
    decoded.sampleCount = int(unpacked);
    return true;
}

} // namespace SonorixCore
