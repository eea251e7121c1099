#include "SXImpulseResponseFile.h"

#include "ExtAudioFile.h"
#include "LinearPCMLayout.h"
#include "SXLog.h"

#include <cmath>
#include <new>

// Refusals are logged under the node's reading step, where a caller looks for them.
#define SX_READ_LOG(...) \
    ::SXLogAt(__FILE__, "readAudioFile()", __LINE__, ::SXSettings::general(), OSLogType::info, __VA_ARGS__)

namespace {

// Closes the file however the read ends.
struct OpenedFile {
    ExtAudioFileRef file = nullptr;
    ~OpenedFile() {
        if (file) ExtAudioFileDispose(file);
    }
};

// One channel of 32-bit floats at the rate, flagged as floats and nothing else.
AudioStreamBasicDescription monoFloatFormat(double sampleRate) {
    AudioStreamBasicDescription format = LinearPCMLayout::packed(sampleRate, 1, 32, true);
    format.mFormatFlags = kAudioFormatFlagIsFloat;
    return format;
}

}  // namespace

std::optional<SXImpulseResponseFile::Response> SXImpulseResponseFile::read(const URL& url, double rate) {
    OpenedFile opened;
    OSStatus status = ExtAudioFileOpenURL(url, &opened.file);
    if (status != noErr) {
        SX_READ_LOG("ExtAudioFileOpenURL FAILED, Error =", int(status));
        return std::nullopt;
    }
    if (!opened.file) return std::nullopt;

    AudioStreamBasicDescription fileFormat{};
    UInt32 size = sizeof fileFormat;
    status = ExtAudioFileGetProperty(opened.file, kExtAudioFileProperty_FileDataFormat, &size, &fileFormat);
    if (status != noErr) {
        SX_READ_LOG("ExtAudioFileGetProperty(kExtAudioFileProperty_FileDataFormat) FAILED, Error =", int(status));
        return std::nullopt;
    }
    if (fileFormat.mChannelsPerFrame > 2) {
        SX_READ_LOG("Unsupported Format, channel count is greater than stereo");
        return std::nullopt;
    }

    const AudioStreamBasicDescription client = monoFloatFormat(rate);
    status = ExtAudioFileSetProperty(opened.file, kExtAudioFileProperty_ClientDataFormat, sizeof client, &client);
    if (status != noErr) {
        SX_READ_LOG("ExtAudioFileSetProperty(kExtAudioFileProperty_ClientDataFormat) FAILED, Error =", int(status));
        return std::nullopt;
    }

    int64_t fileFrames = 0;
    size = sizeof fileFrames;
    status = ExtAudioFileGetProperty(opened.file, kExtAudioFileProperty_FileLengthFrames, &size, &fileFrames);
    if (status != noErr) {
        SX_READ_LOG("ExtAudioFileGetProperty(kExtAudioFileProperty_FileLengthFrames) FAILED, Error =", int(status));
        return std::nullopt;
    }

    // The whole converted length: the file's frames counted at the framework's rate, rounded up. Checked before
    // anything is allocated, so a file claiming an absurd length costs nothing.
    const double fileRate = fileFormat.mSampleRate;
    const double converted = fileRate > 0 && std::isfinite(fileRate) && fileFrames > 0
                                 ? std::ceil(double(fileFrames) * rate / fileRate)
                                 : 0.0;
    if (!(converted >= 1)) {
        SX_READ_LOG("Unsupported Format, the file holds no frames");
        return std::nullopt;
    }
    if (converted > double(kLongestResponse)) {
        SX_READ_LOG("Unsupported Format, impulse response longer than", kLongestResponse, "frames");
        return std::nullopt;
    }
    const auto frames = UInt32(converted);
    std::unique_ptr<float[]> samples(new (std::nothrow) float[frames]());
    if (!samples) {
        SX_READ_LOG("Error = out of memory for", frames, "frames");
        return std::nullopt;
    }

    // The reader may deliver fewer frames than asked in one call: read until the buffer is full or the file ends.
    UInt32 delivered = 0;
    while (delivered < frames) {
        UInt32 asked = frames - delivered;
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0] = {1, asked * UInt32(sizeof(float)), samples.get() + delivered};
        status = ExtAudioFileRead(opened.file, &asked, &list);
        if (status != noErr) {
            SX_READ_LOG("Error =", int(status));
            return std::nullopt;
        }
        if (asked == 0) break;
        delivered += asked;
    }
    if (delivered == 0) {
        SX_READ_LOG("Unsupported Format, the file holds no frames");
        return std::nullopt;
    }
    // A float file may hold NaN or infinity, which would sound as nothing but NaN from the first convolved frame.
    for (UInt32 i = 0; i < delivered; ++i)
        if (!std::isfinite(samples[i])) samples[i] = 0.0f;
    return Response{std::move(samples), delivered};
}
