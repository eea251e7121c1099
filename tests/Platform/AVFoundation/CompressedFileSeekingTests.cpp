// Compressed files are counted once and seek by their decoder: a seek anywhere costs a preroll's decoding, not the
// file's up to there, and lands on the frames a decoding from the start gives.
#include "AVAudioFile.h"
#include "AudioTestFiles.h"
#include "FFmpegDecoding.h"
#include "FFmpegStreamIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;
using namespace AudioTestFiles;

namespace {

class CompressedFileSeeking : public ::testing::Test {
protected:
    ScratchFolder folder{"compressed-seeking"};
};

// The most a seek may decode: the preroll from the seek point before it, points being up to twice their spacing
// apart where the preroll's bytes need one more (and a packet more of the frame's own).
constexpr uint64_t kMostDecodedBySeek =
    uint64_t(FFmpegStreamIndex::kPrerollFrames + 3 * FFmpegStreamIndex::kSeekPointSpacing + 2048);

// The compressed kinds, each made by an encoder (none: the framework's own AAC writer) into a container.
struct CompressedKind {
    const char* name;
    const char* encoder;
    const char* muxer;
    const char* options;
    bool noiseFilled;
};
const CompressedKind compressedKinds[] = {{"tone.m4a", "aac", "ipod", "aac_pns=0", false},
                                          {"tone.aac", "aac", "adts", "aac_pns=0", false},
                                          {"tone.mp3", "libmp3lame", "mp3", nullptr, false},
                                          {"written.m4a", nullptr, nullptr, nullptr, true}};

class CompressedFileSeekingKind : public CompressedFileSeeking, public ::testing::WithParamInterface<CompressedKind> {};

}  // namespace

// Ten seconds of stereo in each compressed kind, seeks far and near, both ways: every frame read after a seek is the
// one a decoding from the start gives, and no seek decodes more than its preroll. The framework's own AAC writer lets
// its encoder fill bands with noise, which the decoder draws from a generator that has run through every frame before:
// after a seek those bands hold other noise of their level, so there the frames read are nearer by far to the ones
// they should be than to their neighbours (a frame early or late).
TEST_P(CompressedFileSeekingKind, landsOnTheFramesADecodingFromTheStartGives) {
    const Tone tone{44100, 2, 441000, 1000, 0.5};
    const CompressedKind& c = GetParam();
    const auto path = folder / c.name;
    if (!c.encoder) {
        writeTone(path, tone, 0);
    } else if (!encodeTone(path, tone, c.encoder, c.muxer, 128000, c.options)) {
        GTEST_SKIP() << "no " << c.encoder << " encoder to make " << c.name << " with";
    }
    const auto whole = readAll(path);
    const int64_t length = whole.frames();
    AVAudioFile file(path);
    ASSERT_EQ(file.length(), length);
    constexpr AVAudioFrameCount kRead = 3000;
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), kRead);
    const int64_t spacing = FFmpegStreamIndex::kSeekPointSpacing;
    // The end, the start, seek points and a frame either side of them, far ahead and back again.
    for (const int64_t at : {length - kRead, int64_t(0), 10 * spacing, 10 * spacing - 1, 10 * spacing + 1, length / 2,
                             int64_t(5000), length - 2 * spacing + 7, 3 * spacing + 333, 20 * spacing + 4095}) {
        SCOPED_TRACE(at);
        const uint64_t decodedBefore = FFmpegDecoding::framesDecoded();
        file.setFramePosition(at);
        file.read(*buffer);
        EXPECT_LE(FFmpegDecoding::framesDecoded() - decodedBefore, kMostDecodedBySeek + kRead);
        ASSERT_EQ(buffer->frameLength(), kRead);
        // The squared distance of the frames read to those a decoding from the start gives `shift` frames on.
        auto distance = [&](int64_t shift) {
            double sum = 0;
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (AVAudioFrameCount i = 1; i + 1 < kRead; ++i) {
                    const double d = buffer->floatChannelData()[ch][i] - whole.channels[ch][std::size_t(at + i + shift)];
                    sum += d * d;
                }
            return sum;
        };
        if (c.noiseFilled) {
            EXPECT_LT(distance(0) * 100, std::min(distance(-1), distance(1)));
        } else {
            EXPECT_EQ(distance(0), 0.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompressedFileSeekingKind, ::testing::ValuesIn(compressedKinds),
                         [](const ::testing::TestParamInfo<CompressedKind>& kind) {
                             std::string name = kind.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// A file is counted at its first opening only, however often it is opened, read and sought after; written again, it
// is counted again and opens at its new length, also when it has as many bytes and the same modification time (the
// clock ticks in milliseconds).
TEST_F(CompressedFileSeeking, countsAFileOnceUntilItChanges) {
    const auto path = folder / "tone.m4a";
    writeTone(path, {44100, 2, 100000, 440, 0.5}, 0);
    const uint64_t passes = FFmpegStreamIndex::countingPasses();
    const int64_t length = AVAudioFile(path).length();
    for (int i = 0; i < 3; ++i) {
        AVAudioFile file(path);
        EXPECT_EQ(file.length(), length);
        file.setFramePosition(length / 2);
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 1000);
        file.read(*buffer);
        file.setFramePosition(100);
    }
    EXPECT_EQ(FFmpegStreamIndex::countingPasses() - passes, 1u);

    writeTone(path, {44100, 2, 50000, 440, 0.5}, 0);
    const int64_t shorter = AVAudioFile(path).length();
    EXPECT_LT(shorter, length);
    EXPECT_EQ(AVAudioFile(path).length(), shorter);
    EXPECT_EQ(FFmpegStreamIndex::countingPasses() - passes, 2u);

    // The writer's name at the file's end, one letter changed.
    const auto modified = fs::last_write_time(path);
    auto bytes = bytesOf(path);
    const std::string writer = "Lavf";
    const auto at = std::find_end(bytes.begin(), bytes.end(), writer.begin(), writer.end());
    ASSERT_NE(at, bytes.end());
    *at = 'l';
    writeBytes(path, bytes);
    fs::last_write_time(path, modified);
    EXPECT_EQ(AVAudioFile(path).length(), shorter);
    EXPECT_EQ(FFmpegStreamIndex::countingPasses() - passes, 3u);
}

// Threads opening a file not counted yet all at once: one counts it, the others wait for that count.
TEST_F(CompressedFileSeeking, aFileOpenedOnSeveralThreadsAtOnceIsCountedOnce) {
    const auto path = folder / "tone.m4a";
    writeTone(path, {44100, 2, 200000, 440, 0.5}, 0);
    const uint64_t passes = FFmpegStreamIndex::countingPasses();
    std::vector<int64_t> lengths(4);
    std::vector<std::thread> threads;
    for (auto& length : lengths) threads.emplace_back([&] { length = AVAudioFile(path).length(); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(FFmpegStreamIndex::countingPasses() - passes, 1u);
    for (const int64_t length : lengths) EXPECT_EQ(length, lengths[0]);
}
