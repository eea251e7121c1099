#include "AVAudioFile.h"
#include "AllocationCounter.h"
#include "AudioTestFiles.h"
#include "OfflineChainRig.h"
#include "SXConvolution.h"
#include "SonorixEngineFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using SXConvolutionRealtimeThreads = SonorixEngineFixture;

// A sine through the convolution renders without allocating after its first cycle while another thread stops and
// starts the node and reads its file again (installing new tables off the render thread). Under the thread
// sanitizer the same run shows the kernel's response and engine free of races.
TEST_F(SXConvolutionRealtimeThreads, RendersWithoutAllocatingWhileAnotherThreadTogglesAndRereadsIt) {
    AudioTestFiles::ScratchFolder folder("convolution-realtime");
    const auto path = folder / "response.wav";
    {
        AVAudioFile file(path, {{AVFormatIDKey, kAudioFormatLinearPCM}, {AVSampleRateKey, 44100},
                                {AVNumberOfChannelsKey, 1}, {AVLinearPCMBitDepthKey, 32}, {AVLinearPCMIsFloatKey, true}});
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 4410);
        for (AVAudioFrameCount i = 0; i < 4410; ++i)
            buffer->floatChannelData()[0][i] = float(std::exp(-double(i) / 500) * std::sin(0.3 * i));
        buffer->setFrameLength(4410);
        file.write(*buffer);
        file.close();
    }
    OfflineChainRig rig;
    auto node = SXConvolution::make(rig.source(0.5f, 220), URL::fileURLWithPath(path), 256);
    rig.play(node);
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), OfflineChainRig::kBlock);
    auto engine = SXManager::engine();
    ASSERT_EQ(engine->renderOffline(OfflineChainRig::kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);

    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int round = 0; !done.load(); ++round) {
            round % 2 ? node->start() : node->stop();
            if (round % 8 == 0) node->readAudioFile();
            std::this_thread::yield();
        }
    });
    AllocationCounter::reset();
    bool finite = true;
    for (int cycle = 0; cycle < 200; ++cycle) {
        AllocationCounter::Scope watch;
        ASSERT_EQ(engine->renderOffline(OfflineChainRig::kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);
        for (AVAudioFrameCount i = 0; i < OfflineChainRig::kBlock; ++i)
            finite = finite && std::isfinite(buffer->floatChannelData()[0][i]);
    }
    done = true;
    changer.join();
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_TRUE(finite);
}

}  // namespace
