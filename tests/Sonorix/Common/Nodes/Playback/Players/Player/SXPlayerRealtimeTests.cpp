#include "SXPlayer.h"

#include "AVAudioSettings.h"
#include "AllocationCounter.h"
#include "AudioTestFiles.h"
#include "LockCounter.h"
#include "LongAudioFiles.h"
#include "RealtimeRenderLoop.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

namespace {

using SXPlayerRealtime = SonorixEngineFixture;

std::shared_ptr<AVAudioPCMBuffer> constant(float value, AVAudioFrameCount frames) {
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), frames);
    buffer->setFrameLength(frames);
    for (int c = 0; c < 2; ++c) std::fill_n(buffer->floatChannelData()[c], frames, value);
    return buffer;
}

// After its first cycle the player node renders without allocating or locking while buffers and segments start,
// end, loop and interrupt one another, volume and pan change, and the whole file player graph runs: a 48 kHz file
// through the converting mixer into the fader, with a fade's automation.
TEST_F(SXPlayerRealtime, ThePlayerNodeRendersWithoutAllocatingOrLocking) {
    AudioTestFiles::ScratchFolder folder("player-realtime");
    AudioTestFiles::writeTone(folder / "tone48.wav", {48000, 2, 48000 * 3, 1000, 0.5}, 32, true);
    auto player = SXPlayer::make(folder / "tone48.wav");
    ASSERT_TRUE(player && player->mixerNode());
    player->fade().setInTime(0.2);
    SXManager::setOutput(player);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);

    player->play();
    auto node = player->playerNode();
    AllocationCounter::reset();
    LockCounter::reset();
    double heard = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Control-thread work between the cycles (it may allocate; the render thread must not).
        if (cycle == 40)
            node->scheduleBuffer(constant(0.25f, 700), nullptr, AVAudioPlayerNodeBufferOptions::loops,
                                 AVAudioPlayerNodeCompletionCallbackType::dataRendered, [](auto) {});
        if (cycle == 80)
            node->scheduleBuffer(constant(0.5f, 300), nullptr, AVAudioPlayerNodeBufferOptions::interrupts,
                                 AVAudioPlayerNodeCompletionCallbackType::dataRendered, [](auto) {});
        if (cycle == 90) node->scheduleSegment(player->audioFile(), 1000, 20000, nullptr,
                                               AVAudioPlayerNodeCompletionCallbackType::dataRendered, [](auto) {});
        if (cycle % 16 == 0) player->setVolume(cycle % 32 ? 0.8 : 1.0);
        if (cycle == 120) player->setPan(0.3);
        AllocationCounter::Scope allocations;
        LockCounter::Scope locks;
        ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
        heard = std::max(heard, SignalAnalysis::peak(loop.left));
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    if (LockCounter::countsLocks()) {
        EXPECT_EQ(LockCounter::count(), 0u);
    }
    EXPECT_GT(heard, 0.2);
    player->stop();
}

// A file streamed from disk (dynamic buffering): while the node's reader refills the segment's ring, well past
// what was read ahead before playing, the render thread only copies from it.
TEST_F(SXPlayerRealtime, AStreamedFileRendersWithoutAllocatingOrLockingWhileTheReaderWorks) {
    AudioTestFiles::ScratchFolder folder("player-realtime-stream");
    const double rate = SXSettings::audioFormat().sampleRate();
    LongAudioFiles::writePatternWav(folder / "long.wav", rate, 2, int64_t(rate) * 20);
    auto player = SXPlayer::make(folder / "long.wav");
    ASSERT_TRUE(player && !player->mixerNode());
    SXManager::setOutput(player);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
    player->play();
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);  // player time 0 ... 511

    AllocationCounter::reset();
    LockCounter::reset();
    // Rendered until a second of what lies past the read-ahead was heard, or the file (20 s) is nearly through, each
    // cycle once the reader has brought its frames: far faster than real time, never faster than the reader.
    auto node = player->playerNode();
    const auto frames = std::size_t(RealtimeRenderLoop::kFrames);
    const std::size_t cycles = std::size_t(19 * rate) / frames;
    const auto readAhead = std::size_t((AVAudioPlayerNode::kReadAheadSeconds + 1) * rate);
    std::size_t laterFramesHeard = 0;
    for (std::size_t cycle = 1; cycle < cycles && laterFramesHeard <= std::size_t(rate); ++cycle) {
        ASSERT_TRUE(waitFor([&] { return node->framesReadAhead() >= int64_t(frames); })) << "the reader stopped";
        {
            AllocationCounter::Scope allocations;
            LockCounter::Scope locks;
            ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
        }
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t at = cycle * frames + i;
            if (at >= readAhead && loop.left[i] == LongAudioFiles::patternValue(int64_t(at), 0)) ++laterFramesHeard;
        }
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    if (LockCounter::countsLocks()) {
        EXPECT_EQ(LockCounter::count(), 0u);
    }
    EXPECT_GT(laterFramesHeard, std::size_t(rate)) << "the reader did not refill the ring while the render ran";
    player->stop();
}

}  // namespace
