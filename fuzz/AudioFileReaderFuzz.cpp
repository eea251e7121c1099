// Opens arbitrary bytes as an audio file and reads every frame, in the standard format and as
// interleaved 16-bit integers. Refusals (AVAudioFileError) are expected; anything else is a finding.
#include "AVAudioFile.h"
#include "FuzzScratchFile.h"

#include <algorithm>
#include <cstdint>

namespace {

void readAll(AVAudioFile& file) {
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 1024);
    if (!buffer) return;
    // The length is the header's word: bound the work by it, and never trust it further than reads go.
    for (int pass = 0; pass < 4096; ++pass) {
        file.read(*buffer);
        if (buffer->frameLength() == 0) break;
    }
    file.setFramePosition(file.length() / 2);
    file.read(*buffer, std::min<AVAudioFrameCount>(7, buffer->frameCapacity()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzScratchFile scratch("audio-file-reader-fuzz.wav", data, size);
    if (!scratch.written()) return 0;
    const auto& path = scratch.path();
    try {
        AVAudioFile file(path);
        readAll(file);
    } catch (const AVAudioFileError&) {
    }
    try {
        AVAudioFile file(path, AVAudioCommonFormat::pcmFormatInt16, true);
        readAll(file);
    } catch (const AVAudioFileError&) {
    }
    return 0;
}
