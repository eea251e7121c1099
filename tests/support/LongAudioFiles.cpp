/*
 * Generates test audio and reads the process's memory figures from /proc. The two WAV writers
 * share a header writer and a pattern writer that takes each sample from patternSample, a pure
 * function of frame and channel, so a reader can work out the expected value at any position
 * without keeping the data. The AAC writer synthesises two tones and hands them to an AVAudioFile.
 * Pattern and tones pass through a buffer of at most kWriteChunk frames, which keeps memory use
 * flat however long the file is.
 */
#include "LongAudioFiles.h"

#include "AVAudioFile.h"
#include "AVAudioSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace LongAudioFiles {
namespace {

constexpr int64_t kWriteChunk = 65536;  // frames

// WAV fields are little-endian, so the low byte goes first whatever the host's byte order: 0x1234
// is written as 34 12.
void put16(std::ofstream& out, uint16_t v) {
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    out.write(bytes, 2);
}
void put32(std::ofstream& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// A canonical 44-byte WAV header of 16-bit PCM; RIFF sizes saturate past 4 GiB (readers then go by the file).
void writeWavHeader(std::ofstream& out, double sampleRate, uint32_t channels, int64_t frames) {
    const uint64_t dataBytes = uint64_t(frames) * channels * 2;
    const auto clamp32 = [](uint64_t v) { return uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte prefix, so 36 of the 44 header bytes are counted
    // with the data.
    put32(out, clamp32(dataBytes + 36));
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, uint16_t(channels));
    put32(out, uint32_t(sampleRate));
    put32(out, uint32_t(sampleRate) * channels * 2);
    put16(out, uint16_t(channels * 2));
    put16(out, 16);
    out.write("data", 4);
    put32(out, clamp32(dataBytes));
}

// Writes frames `first` up to `first + count` at the stream's current position. The values depend
// on the absolute frame number, not on the position in the chunk, so a range can be written alone
// and still match a file written whole.
void writePattern(std::ofstream& out, uint32_t channels, int64_t first, int64_t count) {
    std::vector<char> bytes;
    for (int64_t at = first; at < first + count; at += kWriteChunk) {
        const int64_t n = std::min(kWriteChunk, first + count - at);
        bytes.resize(std::size_t(n) * channels * 2);
        char* p = bytes.data();
        for (int64_t f = at; f < at + n; ++f)
            for (uint32_t c = 0; c < channels; ++c) {
                // The cast keeps the two's complement bits, so the shift below gives the high byte
                // of a negative sample too.
                const auto v = uint16_t(patternSample(f, c));
                *p++ = char(v & 0xFF);
                *p++ = char(v >> 8);
            }
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
}

// Gives a field of /proc/self/status in bytes. The kernel lists it as a padded number in kB;
// stoull skips the padding and stops at the unit. The result is 0 when the field isn't there.
std::size_t statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::size_t(std::stoull(line.substr(prefix.size()))) * 1024;
    return 0;
}

}  // namespace

int16_t patternSample(int64_t frame, uint32_t channel) {
    // The mask leaves an even number from 0 to 32766, so results run from -16383 to 16383. Frame 0
    // of channel 0 hashes to 0x9E37, which shifts and masks to 78 and gives -16305; frame 1 gives
    // -9229.
    const uint32_t hash = uint32_t(uint64_t(frame) * 2654435761u) ^ (channel * 40503u + 0x9E37u);
    // An even number less an odd one: never 0.
    return int16_t(int32_t((hash >> 9) & 0x7FFE) - 16383);
}

void writePatternWav(const std::filesystem::path& path, double sampleRate, uint32_t channels, int64_t frames) {
    std::ofstream out(path, std::ios::binary);
    writeWavHeader(out, sampleRate, channels, frames);
    writePattern(out, channels, 0, frames);
    if (!out) throw std::runtime_error("could not write " + path.string());
}

// `markedFrames` must not exceed `frames`, or the size computed for the extension wraps around.
// Marked ranges that overlap do no harm, since both passes write the same value for a frame.
void writeSparseWav(const std::filesystem::path& path, double sampleRate, uint32_t channels, int64_t frames,
                    int64_t markedFrames) {
    {
        // The inner scope closes this stream, so its buffered bytes reach the file before it is
        // resized.
        std::ofstream out(path, std::ios::binary);
        writeWavHeader(out, sampleRate, channels, frames);
        writePattern(out, channels, 0, markedFrames);
    }
    // The silent middle takes no disk: the file is extended by truncation, then its end is written.
    std::filesystem::resize_file(path, 44 + uint64_t(frames - markedFrames) * channels * 2);
    // Opening with `in` as well keeps the existing contents, and `ate` starts at the end, where
    // the last marked frames belong. With 1000 stereo frames and 100 marked, that is byte 3644 of
    // a final 4044.
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::ate);
    writePattern(out, channels, frames - markedFrames, markedFrames);
    if (!out) throw std::runtime_error("could not write " + path.string());
}

void writeLongAAC(const std::filesystem::path& path, double sampleRate, uint32_t channels, int64_t frames) {
    AVAudioFile file(path, {{AVFormatIDKey, kAudioFormatMPEG4AAC}, {AVSampleRateKey, sampleRate},
                            {AVNumberOfChannelsKey, channels}, {AVEncoderBitRateKey, 128000}});
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), AVAudioFrameCount(kWriteChunk));
    for (int64_t at = 0; at < frames; at += kWriteChunk) {
        const int64_t n = std::min(kWriteChunk, frames - at);
        for (uint32_t c = 0; c < channels; ++c)
            for (int64_t f = 0; f < n; ++f) {
                // Time comes from the absolute frame, so both tones continue without a phase jump
                // from one chunk to the next. The amplitudes add up to at most 0.5, which leaves
                // headroom.
                const double t = double(at + f) / sampleRate;
                buffer->floatChannelData()[c][f] =
                    float(0.3 * std::sin(2 * std::numbers::pi * (220.0 + 110.0 * c) * t) +
                          0.2 * std::sin(2 * std::numbers::pi * 1375.0 * t));
            }
        // The last chunk may be shorter; the length keeps the previous chunk's leftover samples
        // out of the file.
        buffer->setFrameLength(AVAudioFrameCount(n));
        file.write(*buffer);
    }
    file.close();
}

bool longTestsEnabled() {
    const char* value = std::getenv("SX_LONG_TESTS");
    // Unset, empty and "0" mean off. Other values turn the long tests on, even "false".
    return value && *value && std::string(value) != "0";
}

bool ResidentMemory::meaningful() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

std::size_t ResidentMemory::currentBytes() { return statusField("VmRSS"); }
std::size_t ResidentMemory::peakBytes() { return statusField("VmHWM"); }

bool ResidentMemory::resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 makes the kernel set VmHWM back to the current resident size. The flush forces the
    // write now, so that a refusal shows in the stream state returned.
    clear << "5";
    clear.flush();
    return bool(clear);
}

}  // namespace LongAudioFiles
