/*
 * Compares the convolution kernel's output with a convolution computed directly in the test, then
 * covers how a node loads its response file and what it does when that fails. Most output checks
 * call the kernel on plain buffers, with no engine, through one shared helper. A response passes
 * from a file into the kernel's table, and the engines are then set up from that table and the
 * partition length. Installing a table and setting up the engines are separate steps, which the
 * lifecycle test relies on.
 */
#include "AVAudioFile.h"
#include "AudioTestFiles.h"
#include "KernelBuffers.h"
#include "SXConvolution.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SXConvolutionTest = SonorixEngineFixture;

// Noise under an exponential decay: the envelope falls to about 0.37 at frame 80 and 0.02 at frame
// 300. A noisy response has no symmetry that could hide a wrong order or offset.
std::vector<float> decayingNoise(std::size_t frames, unsigned seed) {
    auto response = SignalAnalysis::noise(frames, seed);
    for (std::size_t i = 0; i < frames; ++i) response[i] *= std::exp(-float(i) / 80.0f);
    return response;
}

// A kernel of another type makes the reference cast throw, so the test fails instead of reading
// the wrong object. The node must outlive the reference.
SXConvolutionDSP& kernelOf(const std::shared_ptr<SXConvolution>& node) {
    return dynamic_cast<SXConvolutionDSP&>(*node->internalAU()->kernel());
}

// The kernel's output for the input channels, processed in blocks of 100 frames (not a partition's multiple).
std::vector<std::vector<float>> processed(SXConvolutionDSP& kernel, const std::vector<std::vector<float>>& input) {
    // There must be at least one channel, and all channels must be as long as the first, whose
    // length sizes the buffers.
    KernelBuffers buffers(UInt32(input.size()), UInt32(input[0].size()));
    buffers.in = input;
    // The assignment above may have moved the sample storage, so each buffer pointer is set again
    // to where the samples now are.
    for (std::size_t c = 0; c < input.size(); ++c) buffers.inList()->mBuffers[c].mData = buffers.in[c].data();
    kernel.setBuffers(buffers.inList(), buffers.outList());
    const auto frames = uint32_t(input[0].size());
    // The second argument is the offset of the block in the buffers. The minimum shortens a last
    // block that is not full: 250 frames would run as 100, 100 and 50.
    for (uint32_t from = 0; from < frames; from += 100) kernel.process(std::min<uint32_t>(100, frames - from), from);
    return buffers.out;
}

// Each output channel is its input channel convolved with the response, scaled by 0.05, one partition late.
void expectDirectConvolutions(const std::vector<std::vector<float>>& output,
                              const std::vector<std::vector<float>>& input, const std::vector<float>& response,
                              std::size_t partition) {
    for (std::size_t c = 0; c < input.size(); ++c)
        for (std::size_t n = 0; n < input[c].size(); ++n) {
            // Summed in double so that rounding in the reference stays far below the tolerance.
            double direct = 0;
            // The second condition stops the sum at the start of the input and keeps the unsigned
            // index from wrapping. With partition 64 and an impulse at frame 0, frames 0 to 63 are
            // silent and frame 64 is 0.05 times response[0].
            for (std::size_t k = 0; k < response.size() && k + partition <= n; ++k)
                direct += double(response[k]) * input[c][n - partition - k];
            ASSERT_NEAR(output[c][n], 0.05 * direct, 1e-5) << "channel " << c << " frame " << n;
        }
}

}  // namespace

// Past two channels every channel has an engine of its own, as the first two have: none hears another's input.
TEST_F(SXConvolutionTest, EveryChannelOfAWiderStreamHasItsOwnEngine) {
    const auto response = decayingNoise(300, 3);
    constexpr int partition = 64;
    std::unique_ptr<SXConvolutionDSP> kernel(static_cast<SXConvolutionDSP*>(createConvolutionDSP(4, 44100)));
    // The array is handed to the kernel by setUpTable and is not deleted here.
    auto* table = new float[response.size()];
    std::copy(response.begin(), response.end(), table);
    kernel->setUpTable(table, uint32_t(response.size()));
    kernel->setPartitionLength(partition);
    // Comes last, because the engines are built from the table and the partition length given just
    // before.
    kernel->initConvolutionEngine();
    ASSERT_TRUE(kernel->hasEngine());

    constexpr std::size_t frames = 1000;
    // Channel 0 gets a single impulse and the others noise from different seeds, so sound leaking
    // between channels would break the comparison.
    std::vector<std::vector<float>> input{std::vector<float>(frames), SignalAnalysis::noise(frames, 9, 0.5f), SignalAnalysis::noise(frames, 10, 0.5f),
                                          SignalAnalysis::noise(frames, 11, 0.5f)};
    input[0][0] = 1.0f;
    expectDirectConvolutions(processed(*kernel, input), input, response, partition);

    // Allocated again for more channels than it was set up for: the new channels have engines too.
    kernel->deinit();
    // Neither the table nor the partition length is given again, so both must outlast deinit. The
    // reference assumes silence before frame 0, so the engines must also start without a tail from
    // the first run.
    kernel->init(5, 44100);
    input.push_back(SignalAnalysis::noise(frames, 12, 0.5f));
    expectDirectConvolutions(processed(*kernel, input), input, response, partition);
}

TEST_F(SXConvolutionTest, EveryChannelIsTheDirectConvolutionScaledByOneTwentiethOnePartitionLate) {
    AudioTestFiles::ScratchFolder folder("convolution");
    const auto response = decayingNoise(300, 3);
    // Written at 44100 Hz, the rate the framework reads at, so the 300 frames arrive unconverted
    // and can be compared sample by sample.
    AudioTestFiles::writeSamples(folder / "mono.wav", 44100, {response});
    constexpr int partition = 64;
    auto node = SXConvolution::make(nullptr, URL::fileURLWithPath(folder / "mono.wav"), partition);
    ASSERT_TRUE(node->internalAU());
    auto& kernel = kernelOf(node);
    ASSERT_TRUE(kernel.hasEngine());
    EXPECT_EQ(kernel.tableLength(), 300u);

    // An impulse on channel 0, noise on channel 1 (its own engine state).
    constexpr std::size_t frames = 1000;
    std::vector<std::vector<float>> input{std::vector<float>(frames), SignalAnalysis::noise(frames, 9, 0.5f)};
    input[0][0] = 1.0f;
    expectDirectConvolutions(processed(kernel, input), input, response, partition);
}

TEST_F(SXConvolutionTest, ResponsesLoadAtTheirWholeConvertedLengthAtTheFrameworksRate) {
    AudioTestFiles::ScratchFolder folder("convolution-rates");
    const auto response = decayingNoise(1001, 5);
    AudioTestFiles::writeSamples(folder / "mono.wav", 22050, {response});
    // Both channels carry the same response, and the expected length counts frames, so the stereo
    // file must also give 2002 and not twice that.
    AudioTestFiles::writeSamples(folder / "stereo.wav", 22050, {response, response});
    for (const char* name : {"mono.wav", "stereo.wav"}) {
        auto node = SXConvolution::make(nullptr, URL::fileURLWithPath(folder / name), 256);
        EXPECT_EQ(kernelOf(node).tableLength(), 2002u) << name;  // 1001 frames at 22.05 kHz read at 44.1 kHz
        EXPECT_TRUE(kernelOf(node).hasEngine()) << name;
    }
}

TEST_F(SXConvolutionTest, ARefusedFileIsLoggedAndTheNodePassesItsInput) {
    AudioTestFiles::ScratchFolder folder("convolution-refused");
    const auto response = decayingNoise(100, 7);
    AudioTestFiles::writeSamples(folder / "three.wav", 44100, {response, response, response});
    // 500 equal bytes are no audio file, so opening fails as it does for the missing one, though
    // the file exists.
    AudioTestFiles::writeBytes(folder / "noise.wav", std::vector<char>(500, 'x'));
    struct RefusedCase {
        std::string file;
        std::string logged;
    };
    for (const RefusedCase& c : std::vector<RefusedCase>{
             {"three.wav", "Unsupported Format, channel count is greater than stereo"},
             {"missing.wav", "ExtAudioFileOpenURL FAILED, Error = "},
             {"noise.wav", "ExtAudioFileOpenURL FAILED, Error = "},
         }) {
        // Cleared for each case, so a log line from an earlier file cannot satisfy this one.
        capture.clear();
        auto node = SXConvolution::make(nullptr, URL::fileURLWithPath(folder / c.file));
        EXPECT_TRUE(logged(c.logged)) << c.file;
        auto& kernel = kernelOf(node);
        EXPECT_FALSE(kernel.hasEngine()) << c.file;
        EXPECT_EQ(kernel.tableLength(), 0u) << c.file;
        const std::vector<std::vector<float>> input(2, decayingNoise(500, 1));
        // Exact equality: without an engine the input is neither scaled by 0.05 nor delayed by a
        // partition.
        EXPECT_EQ(processed(kernel, input), input) << c.file;
    }
}

TEST_F(SXConvolutionTest, APartitionLengthThatIsNoPowerOfTwoFallsBackTo2048WithALogLine) {
    AudioTestFiles::ScratchFolder folder("convolution-partition");
    AudioTestFiles::writeSamples(folder / "mono.wav", 44100, {decayingNoise(100, 2)});
    // 2 and 1 << 20 are powers of two and still fall back, so the length is also limited at both
    // ends.
    for (int64_t length : {int64_t(1000), int64_t(2), int64_t(1) << 20, int64_t(-4)}) {
        capture.clear();
        auto node = SXConvolution::make(nullptr, URL::fileURLWithPath(folder / "mono.wav"), length);
        EXPECT_EQ(kernelOf(node).partitionLength(), 2048) << length;
        EXPECT_TRUE(logged("using 2048")) << length;
        // The node keeps the length it was asked for; only the kernel holds the replacement.
        EXPECT_EQ(node->partitionLength(), length);
    }
}

TEST_F(SXConvolutionTest, TheSoundStaysThroughAStopALaterReadAndAReleaseAndReallocation) {
    AudioTestFiles::ScratchFolder folder("convolution-lifecycle");
    AudioTestFiles::writeSamples(folder / "first.wav", 44100, {decayingNoise(200, 1)});
    AudioTestFiles::writeSamples(folder / "second.wav", 44100, {decayingNoise(50, 2)});
    auto node = SXConvolution::make(nullptr, URL::fileURLWithPath(folder / "first.wav"), 32);
    auto& kernel = kernelOf(node);
    const std::vector<std::vector<float>> input(2, decayingNoise(600, 4));

    node->internalAU()->allocateRenderResources();
    // The output from freshly allocated resources is the reference for the last check.
    const auto first = processed(kernel, input);
    node->stop();
    EXPECT_EQ(processed(kernel, input), input);
    node->start();
    node->internalAU()->deallocateRenderResources();

    // A different response and partition length are brought in while the render resources are
    // released, the moment when a rebuild from the new table would be most likely to slip in.
    node->setImpulseResponseFileURL(URL::fileURLWithPath(folder / "second.wav"));
    node->setPartitionLength(4);
    node->readAudioFile();
    EXPECT_EQ(kernel.tableLength(), 50u);  // installed, but the engines keep what they were set up with

    node->internalAU()->allocateRenderResources();
    // Exact equality needs the first response and its partition of 32, and also engines that begin
    // again without the tail of the earlier run.
    EXPECT_EQ(processed(kernel, input), first);
    node->internalAU()->deallocateRenderResources();
}
