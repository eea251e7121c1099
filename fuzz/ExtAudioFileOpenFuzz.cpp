// Opens arbitrary bytes through the extended audio file service, reads its data format, and reads every
// frame in a client format of another rate, channel count and sample type. Failing statuses are expected;
// a crash, a hang or a read past a buffer is a finding.
#include "ExtAudioFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& scratchPath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ext-audio-file-open-fuzz-" + std::to_string(getpid()) + ".wav");
    return path;
}

AudioStreamBasicDescription clientFormat(double rate, UInt32 channels) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    d.mBitsPerChannel = 16;
    d.mChannelsPerFrame = channels;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = 2 * channels;
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& path = scratchPath();
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        return 0;
    }
    ExtAudioFileRef file = nullptr;
    if (ExtAudioFileOpenURL(URL::fileURLWithPath(path), &file) == noErr && file) {
        AudioStreamBasicDescription format;
        UInt32 formatSize = sizeof format;
        ExtAudioFileGetProperty(file, kExtAudioFileProperty_FileDataFormat, &formatSize, &format);
        // A slightly higher rate (so the work follows the file's own length), mono when it had several
        // channels and stereo when it had one.
        const double rate = std::clamp(format.mSampleRate * 1.1, 1.0, 192000.0);
        const UInt32 channels = format.mChannelsPerFrame == 1 ? 2 : 1;
        const auto client = clientFormat(rate, channels);
        if (ExtAudioFileSetProperty(file, kExtAudioFileProperty_ClientDataFormat, sizeof client, &client) == noErr) {
            std::vector<int16_t> samples(1024 * channels);
            for (int pass = 0; pass < 4096; ++pass) {
                FixedAudioBufferList<1> list;
                list.list()->mBuffers[0] = {channels, UInt32(samples.size() * 2), samples.data()};
                UInt32 frames = 1024;
                if (ExtAudioFileRead(file, &frames, list.list()) != noErr || frames == 0) break;
            }
        }
        ExtAudioFileDispose(file);
    }
    std::filesystem::remove(path);
    return 0;
}
