// Opens arbitrary bytes as a compressed audio file (no extension: the content decides, so every input
// that is not a PCM container reaches the compressed-file reader) and reads every frame, forwards, then
// back from the middle. Refusals (AVAudioFileError) are expected; anything else is a finding.
#include "AVAudioFile.h"
#include "FuzzScratchFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzScratchFile scratch("compressed-audio-file-fuzz", data, size);
    if (!scratch.written()) return 0;
    try {
        AVAudioFile file(scratch.path());
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 4096);
        if (buffer) {
            // The length was found by decoding: reads give exactly that many frames.
            AVAudioFramePosition total = 0;
            bool ended = false;
            for (int pass = 0; pass < 4096 && !ended; ++pass) {
                file.read(*buffer);
                total += buffer->frameLength();
                ended = buffer->frameLength() == 0;
            }
            if (ended && total != file.length()) __builtin_trap();
            file.setFramePosition(file.length() / 2);
            file.read(*buffer, 7);
        }
    } catch (const AVAudioFileError&) {
    }
    return 0;
}
