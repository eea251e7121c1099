// Opens arbitrary bytes through the extended audio file service, reads its data format, and reads every
// frame in a client format of another rate, channel count and sample type. Failing statuses are expected;
// a crash, a hang or a read past a buffer is a finding.
#include "ExtAudioFile.h"
#include "FuzzScratchFile.h"
#include "LinearPCMLayout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzScratchFile scratch("ext-audio-file-open-fuzz.wav", data, size);
    if (!scratch.written()) return 0;
    ExtAudioFileRef file = nullptr;
    if (ExtAudioFileOpenURL(URL::fileURLWithPath(scratch.path()), &file) == noErr && file) {
        AudioStreamBasicDescription format;
        UInt32 formatSize = sizeof format;
        ExtAudioFileGetProperty(file, kExtAudioFileProperty_FileDataFormat, &formatSize, &format);
        // A slightly higher rate (so the work follows the file's own length), mono when it had several
        // channels and stereo when it had one.
        const double rate = std::clamp(format.mSampleRate * 1.1, 1.0, 192000.0);
        const UInt32 channels = format.mChannelsPerFrame == 1 ? 2 : 1;
        const auto client = LinearPCMLayout::packed(rate, channels, 16, false);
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
    return 0;
}
