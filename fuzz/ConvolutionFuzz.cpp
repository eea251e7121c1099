// Reads arbitrary bytes as an impulse response file at 44.1 kHz and, when one is taken, convolves a few blocks
// of a click train with it on two channels. Refusals are expected; a crash, a hang or a read past a buffer is a
// finding.
#include "FuzzScratchFile.h"
#include "SXConvolutionDSP.h"
#include "SXImpulseResponseFile.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzScratchFile scratch("convolution-fuzz.wav", data, size);
    if (!scratch.written()) return 0;
    auto response = SXImpulseResponseFile::read(URL::fileURLWithPath(scratch.path()), 44100);
    if (!response) return 0;

    std::unique_ptr<SXDSPBase> kernel(createConvolutionDSP(2, 44100));
    kernel->setUpTable(response->samples.release(), response->frames);
    kernel->setPartitionLength(64);
    kernel->initConvolutionEngine();

    constexpr UInt32 kFrames = 256;
    std::vector<float> in[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (UInt32 i = 0; i < kFrames; i += 97) in[0][i] = in[1][i] = 1.0f;
    AudioBufferListStorage inputs(2), outputs(2);
    for (UInt32 c = 0; c < 2; ++c) {
        inputs.list()->mBuffers[c] = {1, kFrames * 4, in[c].data()};
        outputs.list()->mBuffers[c] = {1, kFrames * 4, out[c].data()};
    }
    kernel->setBuffers(inputs.list(), outputs.list());
    for (int pass = 0; pass < 8; ++pass) kernel->process(kFrames, 0);
    return 0;
}
