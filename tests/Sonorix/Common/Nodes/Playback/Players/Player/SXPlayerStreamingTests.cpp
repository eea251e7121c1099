// The file player on files of any length: segments stream from disk through the player node, sample for sample,
// in little memory; a file that cannot be read is refused or stops the player, never reported as played.
#include "SXPlayer.h"

#include "AVAudioSettings.h"
#include "AudioTestFiles.h"
#include "DispatchQueue.h"
#include "FFmpegStreamIndex.h"
#include "LongAudioFiles.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using LongAudioFiles::ResidentMemory;

constexpr double kStreamRate = 48000;
constexpr std::size_t kMemoryBound = 64u << 20;

class SXPlayerStreaming : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        SXSettings::setSampleRate(kStreamRate);  // the files' rate: no converting mixer between file and output
        rig.emplace();
    }

    // Renders `frames` frames in cycles, handing each cycle's channels to `check` (with the frames rendered before
    // it) and pumping the main queue between cycles when asked.
    void renderChecking(std::size_t frames, const std::function<void(const std::vector<std::vector<float>>&, std::size_t)>& check,
                        bool pump = false) {
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(OfflineChainRig::kBlock, frames - done);
            auto channels = rig->renderChannels(n);
            if (check) check(channels, done);
            done += n;
            if (pump) DispatchQueue::main().runUntil([] { return false; }, 0.0005);
        }
    }
    // Plays on for `frames` frames and counts the samples that are not the file's from `fileFrame` on; `reference`
    // gives a file frame's sample of a channel.
    std::size_t mismatches(std::size_t frames, int64_t fileFrame,
                           const std::function<float(int64_t, uint32_t)>& reference) {
        std::size_t wrong = 0;
        renderChecking(frames, [&](const auto& channels, std::size_t before) {
            for (uint32_t c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < channels[c].size(); ++i)
                    wrong += channels[c][i] != reference(fileFrame + int64_t(before + i), c);
        });
        return wrong;
    }
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i) {
            rig->render(OfflineChainRig::kBlock);
            DispatchQueue::main().runUntil([] { return false; }, 0.001);
        }
    }
    // Plays a long file through a looping player in dynamic mode: the whole file, a loop pass from its start, and
    // a seek; every sample must be the file's (`reference`), and the process's memory must stay near where it was.
    void playLongFileThroughEveryPath(const std::filesystem::path& path, int64_t frames,
                                      const std::function<float(int64_t, uint32_t)>& reference) {
        auto player = SXPlayer::make(path);
        ASSERT_TRUE(player);
        EXPECT_FALSE(player->mixerNode());
        EXPECT_EQ(player->buffering(), SXPlayer::BufferingType::dynamic);
        rig->play(player);
        player->setIsLooping(true);
        int loops = 0;
        player->setLoopCompletionHandler([&] { ++loops; });
        const bool measured = ResidentMemory::meaningful() && ResidentMemory::resetPeak();
        const std::size_t before = ResidentMemory::currentBytes();

        player->play();
        EXPECT_EQ(mismatches(std::size_t(frames), 0, reference), 0u) << "the whole file";
        pumpUntil([&] { return loops == 1; });  // the pass ends; the loop restarts on the main queue
        ASSERT_EQ(loops, 1);
        EXPECT_EQ(mismatches(std::size_t(kStreamRate), 0, reference), 0u) << "the loop's next pass";

        const double seekTo = double(frames) / kStreamRate / 2;
        player->setPosition(seekTo);
        EXPECT_EQ(mismatches(std::size_t(kStreamRate), int64_t(seekTo * kStreamRate), reference), 0u) << "after a seek";
        // What is read ahead is one segment's ring, and none once stopped.
        EXPECT_EQ(player->playerNode()->readAheadBytes(),
                  std::size_t(AVAudioPlayerNode::kReadAheadSeconds * kStreamRate) * 2 * sizeof(float));
        EXPECT_EQ(player->playerNode()->underrunFrames(), 0u);  // offline rendering waits for the disk
        player->stop();
        EXPECT_EQ(player->playerNode()->readAheadBytes(), 0u);
        if (measured) {
            const std::size_t grown = ResidentMemory::peakGrowthSince(before);
            RecordProperty("residentGrowthBytes", std::to_string(grown));
            EXPECT_LT(grown, kMemoryBound);
        }
    }

    AudioTestFiles::ScratchFolder folder{"sxplayer-stream"};
    std::optional<OfflineChainRig> rig;
};

// Ten minutes of stereo 48 kHz 16-bit WAV, played sample for sample from disk.
TEST_F(SXPlayerStreaming, ALongWavFilePlaysSampleForSampleInLittleMemory) {
    const int64_t frames = int64_t(kStreamRate) * 600;
    LongAudioFiles::writePatternWav(folder / "long.wav", kStreamRate, 2, frames);
    playLongFileThroughEveryPath(folder / "long.wav", frames, LongAudioFiles::patternValue);
}

// Three minutes of AAC (45 times the read-ahead) stream the same way; the reference is the same file decoded on
// its own. The file is counted once, at its first opening: playing, looping and seeking count it no more.
TEST_F(SXPlayerStreaming, ALongCompressedFilePlaysSampleForSampleInLittleMemory) {
    const auto path = folder / "long.m4a";
    LongAudioFiles::writeLongAAC(path, kStreamRate, 2, int64_t(kStreamRate) * 180);
    const uint64_t passes = FFmpegStreamIndex::countingPasses();
    AVAudioFile decoded(path);
    // The encoder pads the last packet out to its 1024 frames: the file is as long as it decodes.
    const int64_t frames = decoded.length();
    ASSERT_GE(frames, int64_t(kStreamRate) * 180);
    auto chunk = AVAudioPCMBuffer::make(decoded.processingFormat(), OfflineChainRig::kBlock);
    int64_t chunkStart = -1;
    auto reference = [&](int64_t frame, uint32_t channel) {
        if (frame < chunkStart || frame >= chunkStart + int64_t(chunk->frameLength())) {
            chunkStart = frame;
            decoded.setFramePosition(frame);
            decoded.read(*chunk);
        }
        return chunk->floatChannelData()[channel][frame - chunkStart];
    };
    playLongFileThroughEveryPath(path, frames, reference);
    EXPECT_EQ(FFmpegStreamIndex::countingPasses() - passes, 1u);
}

// A file that can no longer be read when playing starts (gone, cut short, not audio any more), though it played
// before, is refused: the player stays stopped with the "Unable to schedule file." line, nothing sounds, and no
// completion comes.
TEST_F(SXPlayerStreaming, AFileThatCannotBeReadIsRefusedWithoutACompletion) {
    const auto path = folder / "tone.wav";
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"gone", [&] { std::filesystem::remove(path); }},
        {"cut short", [&] { std::filesystem::resize_file(path, 2000); }},
        {"not audio", [&] { AudioTestFiles::writeBytes(path, {'n', 'o', 'p', 'e'}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioTestFiles::writeTone(path, {kStreamRate, 2, int64_t(kStreamRate), 441, 0.5}, 16);
        SXManager::resetForTesting();  // a fresh engine for each player, rendering offline
        rig.emplace();
        auto player = SXPlayer::make(path);
        ASSERT_TRUE(player);
        rig->play(player);
        player->play();
        renderChecking(OfflineChainRig::kBlock, nullptr);
        player->stop();
        int completions = 0;
        player->setCompletionHandler([&] { ++completions; });
        c.spoil();
        capture.clear();
        player->play();
        EXPECT_TRUE(logged("Unable to schedule file. "));
        EXPECT_FALSE(player->isPlaying());
        std::vector<float> heard;
        renderChecking(std::size_t(kStreamRate) * 2, [&](const auto& channels, std::size_t) {
            heard.insert(heard.end(), channels[0].begin(), channels[0].end());
        }, true);
        EXPECT_TRUE(SignalAnalysis::isSilent(heard));
        EXPECT_EQ(completions, 0);
    }
}

// A file whose data goes while it streams (cut away, then deleted): the player plays what was read, stops where
// the audio ended with a log line, and neither completes nor starts another loop pass.
TEST_F(SXPlayerStreaming, AFileDeletedWhileStreamingStopsThePlayerWithALogLine) {
    const auto path = folder / "going.wav";
    const int64_t frames = int64_t(kStreamRate) * 30;
    LongAudioFiles::writePatternWav(path, kStreamRate, 2, frames);
    auto player = SXPlayer::make(path);
    rig->play(player);
    player->setIsLooping(true);
    int completions = 0, loops = 0;
    player->setCompletionHandler([&] { ++completions; });
    player->setLoopCompletionHandler([&] { ++loops; });
    player->play();
    EXPECT_EQ(mismatches(std::size_t(kStreamRate), 0, LongAudioFiles::patternValue), 0u);
    std::filesystem::resize_file(path, 44);
    std::filesystem::remove(path);
    pumpUntil([&] { return !player->isPlaying(); });
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(logged("failed"));
    EXPECT_TRUE(logged("The file stopped playing before the end of its window"));
    renderChecking(std::size_t(kStreamRate), nullptr, true);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(loops, 0);
}

// The long form (SX_LONG_TESTS=1): an hour of stereo 48 kHz played from disk; prints the resident growth and the
// reader thread's CPU time.
TEST_F(SXPlayerStreaming, LongFormAnHourOfAudio) {
    if (!LongAudioFiles::longTestsEnabled()) {
        GTEST_SKIP() << "set SX_LONG_TESTS=1 to run";
    }
    const int64_t frames = int64_t(kStreamRate) * 3600;
    const auto path = folder / "hour.wav";
    LongAudioFiles::writePatternWav(path, kStreamRate, 2, frames);
    auto player = SXPlayer::make(path);
    rig->play(player);
    const bool measured = ResidentMemory::meaningful() && ResidentMemory::resetPeak();
    const std::size_t before = ResidentMemory::currentBytes();
    const auto start = std::chrono::steady_clock::now();
    player->play();
    EXPECT_EQ(mismatches(std::size_t(frames), 0, LongAudioFiles::patternValue), 0u);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double readerCPU = player->playerNode()->readerCPUSeconds();
    const double grownMB = measured ? double(ResidentMemory::peakGrowthSince(before)) / (1 << 20) : -1;
    std::printf("an hour of stereo 48 kHz 16-bit WAV streamed offline in %.1f s: resident growth %.1f MB, reader "
                "thread CPU %.2f s\n", seconds, grownMB, readerCPU);
    RecordProperty("residentGrowthMB", std::to_string(grownMB));
    RecordProperty("readerCPUSeconds", std::to_string(readerCPU));
    if (measured) {
        EXPECT_LT(grownMB, 64);
    }
    player->stop();
}

}  // namespace
