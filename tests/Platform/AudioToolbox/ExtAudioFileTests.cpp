// Extended audio files: a client format of the caller's choosing in front of any readable file, and
// linear PCM (or AAC) files created by type and stream description.
#include "AudioChannelMapping.h"
#include "AudioTestFiles.h"
#include "ExtAudioFile.h"
#include "LinearPCMLayout.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace fs = std::filesystem;
using namespace AudioTestFiles;

namespace {

// Builds linear PCM descriptions for tests that take the extended audio file calls through their
// working order: open or create, set the client format, read or write, dispose. Sound is checked
// by writing a tone, passing it through the conversion and measuring the length, frequency and
// level that come out. Two tests go below the file calls and drive the sample layout and the
// channel mapping directly. The last test checks the error code of each refusal, and that a
// refused call leaves the open file usable.
AudioStreamBasicDescription pcm(double rate, UInt32 channels, UInt32 bits, UInt32 flags) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = flags;
    d.mBitsPerChannel = bits;
    d.mChannelsPerFrame = channels;
    d.mFramesPerPacket = 1;
    // Without interleaving a frame counts one channel's bytes, since each channel has its own
    // buffer: 32-bit stereo gives 4, while interleaved 24-bit stereo gives 6. The division comes
    // first, so 12 bits count as 1 byte a sample.
    d.mBytesPerFrame = bits / 8 * ((flags & kAudioFormatFlagIsNonInterleaved) ? 1 : channels);
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}
constexpr UInt32 kFloat = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
constexpr UInt32 kSigned = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;

// Every frame of an open file in its client format (32-bit floats, interleaved), per channel.
std::vector<std::vector<float>> readClientFloats(ExtAudioFileRef file, UInt32 channels) {
    std::vector<std::vector<float>> result(channels);
    std::vector<float> chunk(1000 * channels);
    for (;;) {
        // Built anew each round, so the read is offered the whole chunk again whatever byte size
        // the previous one left in the list.
        FixedAudioBufferList<1> list;
        list.list()->mBuffers[0] = {channels, UInt32(chunk.size() * sizeof(float)), chunk.data()};
        // Goes in as the frames wanted and comes back as the frames delivered. Zero is the end of
        // the file, and a short count before it is simply appended.
        UInt32 frames = 1000;
        EXPECT_EQ(ExtAudioFileRead(file, &frames, list.list()), noErr);
        if (frames == 0) break;
        for (UInt32 f = 0; f < frames; ++f)
            for (UInt32 c = 0; c < channels; ++c) result[c].push_back(chunk[f * channels + c]);
    }
    return result;
}

// GoogleTest makes a new fixture object for each test, so every test has its own folder member and
// names such as "in.wav" can recur.
class ExtAudioFileTest : public ::testing::Test {
protected:
    ScratchFolder folder{"extaudiofile"};
    URL url(const std::string& name) const { return URL::fileURLWithPath(folder / name); }
};

}  // namespace

// A 48 kHz stereo file read as 44.1 kHz mono floats: the tone keeps its frequency and level, and the length
// follows the ratio within a frame.
TEST_F(ExtAudioFileTest, readsThroughRateAndChannelConversion) {
    // One second of sound, 48000 frames at 48 kHz, so the client should see 48000 × 44100 / 48000
    // = 44100 frames.
    const Tone tone{48000, 2, 48000, 1000, 0.5};
    writeTone(folder / "in.wav", tone, 16);
    ExtAudioFileRef file = nullptr;
    ASSERT_EQ(ExtAudioFileOpenURL(url("in.wav"), &file), noErr);
    AudioStreamBasicDescription fileFormat;
    // Passed in as the room available for the property's value.
    UInt32 size = sizeof fileFormat;
    ASSERT_EQ(ExtAudioFileGetProperty(file, kExtAudioFileProperty_FileDataFormat, &size, &fileFormat), noErr);
    EXPECT_EQ(fileFormat.mSampleRate, 48000);
    EXPECT_EQ(fileFormat.mBitsPerChannel, 16u);
    EXPECT_EQ(fileFormat.mChannelsPerFrame, 2u);

    const auto client = pcm(44100, 1, 32, kFloat);
    ASSERT_EQ(ExtAudioFileSetProperty(file, kExtAudioFileProperty_ClientDataFormat, sizeof client, &client), noErr);
    const auto mono = readClientFloats(file, 1);
    EXPECT_EQ(ExtAudioFileDispose(file), noErr);
    ASSERT_EQ(mono.size(), 1u);
    EXPECT_NEAR(double(mono[0].size()), 44100.0, 1.0);
    // Measured away from the start, where a rate converter's filter is still filling and would
    // disturb frequency and level.
    const auto middle = SignalAnalysis::slice(mono[0], 10000, 20000);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, 44100), 1000, 1);
    // The mean of two channels a quarter cycle apart: a sine of amplitude 0.5 × cos 45°.
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(middle, 1000, 44100), 0.5 * std::sqrt(0.5), 0.005);
}

// Every client layout stores and loads its samples exactly on its own grid, either byte order and layout.
TEST_F(ExtAudioFileTest, clientLayoutsKeepSamplesToTheirPrecision) {
    struct Case {
        const char* name;
        UInt32 bits, flags;
    };
    // The first case sets neither the float nor the signed flag, which makes its samples unsigned.
    const Case cases[] = {{"u8", 8, kAudioFormatFlagIsPacked},
                          {"s8", 8, kSigned},
                          {"s16", 16, kSigned},
                          {"s24 big-endian", 24, kSigned | kAudioFormatFlagIsBigEndian},
                          {"s32 deinterleaved", 32, kSigned | kAudioFormatFlagIsNonInterleaved},
                          {"f32 big-endian", 32, kFloat | kAudioFormatFlagIsBigEndian},
                          {"f64 deinterleaved", 64, kFloat | kAudioFormatFlagIsNonInterleaved}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = LinearPCMLayout::make(pcm(44100, 2, c.bits, c.flags));
        ASSERT_TRUE(layout);
        // The distance between neighbouring values: 1/128 for 8 bits, 1/32768 for 16. Floats have
        // no fixed grid, so they get 2^-20, fine enough to matter yet held exactly by a 32-bit
        // float even in 1 - step.
        const double step = (c.flags & kAudioFormatFlagIsFloat) ? 1.0 / (1 << 20) : std::ldexp(1.0, -int(c.bits) + 1);
        // Includes both ends of the integer range, -1 and 1 - step (32767/32768 for 16 bits).
        // Every value is a multiple of step, which is why the round trip can be compared for
        // equality.
        const double in[] = {0.5, -0.25, -1.0, 1.0 - step, 3 * step, -step};
        // The fill value shows up any write past the end. No case needs more than 24 of the 64
        // bytes in a buffer: 3 frames of 8-byte samples, or of two 4-byte ones.
        std::vector<unsigned char> bytes(64, 0xEE), second(64, 0xEE);
        const bool split = c.flags & kAudioFormatFlagIsNonInterleaved;
        AudioBufferListStorage storage(split ? 2 : 1);
        auto* list = storage.list();
        list->mBuffers[0] = {split ? 1u : 2u, 64, bytes.data()};
        if (split) list->mBuffers[1] = {1, 64, second.data()};
        // The buffers have room for more (16 frames of interleaved 16-bit stereo), so the answer
        // is capped by the 3 frames asked for.
        ASSERT_EQ(layout->framesFitting(*list, 3), 3u);
        layout->pack(in, 3, *list);
        // Packing lowers the byte size from the 64 offered to what was written: 3 frames of
        // interleaved 24-bit stereo make 18.
        EXPECT_EQ(list->mBuffers[0].mDataByteSize, 3 * c.bits / 8 * (split ? 1 : 2));
        double out[6] = {};
        layout->unpack(*list, 3, out);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], in[i]) << i;
        EXPECT_EQ(bytes[3 * c.bits / 8 * (split ? 1 : 2)], 0xEE) << "wrote past the frames";
    }
    // Descriptions whose byte counts disagree with their samples have no layout.
    auto inconsistent = pcm(44100, 1, 16, kSigned);
    inconsistent.mBytesPerPacket = 4;
    EXPECT_FALSE(LinearPCMLayout::make(inconsistent));
    // Twelve bits do not fill whole bytes, so the single byte a sample that the helper computes
    // cannot hold them.
    EXPECT_FALSE(LinearPCMLayout::make(pcm(44100, 2, 12, kSigned)));
    EXPECT_FALSE(LinearPCMLayout::make(pcm(0, 2, 16, kSigned)));
}

// Going to one channel takes the mean: 0.5 and -0.25 give 0.125. One channel going to two is
// copied to both at full level. Otherwise channels keep their index, with surplus inputs dropped
// and surplus outputs silent.
TEST_F(ExtAudioFileTest, channelsMapByOneRule) {
    struct Case {
        std::size_t in, out;
        std::vector<double> from, to;
    };
    const Case cases[] = {{1, 2, {0.5}, {0.5, 0.5}},
                          {2, 1, {0.5, -0.25}, {0.125}},
                          {3, 1, {0.3, 0.3, 0.6}, {0.4}},
                          {3, 2, {0.1, 0.2, 0.3}, {0.1, 0.2}},
                          {2, 4, {0.1, 0.2}, {0.1, 0.2, 0.0, 0.0}},
                          {2, 2, {0.1, 0.2}, {0.1, 0.2}}};
    for (const auto& c : cases) {
        std::vector<double> out(c.out);
        AudioChannelMapping::map(c.from.data(), c.in, out.data(), c.out, 1);
        for (std::size_t i = 0; i < c.out; ++i) EXPECT_NEAR(out[i], c.to[i], 1e-12) << c.in << " to " << c.out;
    }
}

// A file created from a type and a description, written in another rate and channel count, reads back as
// the converted tone; an M4A file takes AAC.
TEST_F(ExtAudioFileTest, createsFilesOfATypeAndWritesThroughConversion) {
    struct Case {
        const char* name;
        AudioFileTypeID type;
        AudioStreamBasicDescription format;
    };
    // The byte and bit fields stay zero, as AAC packets vary in size; only the 1024 frames per
    // packet are fixed.
    AudioStreamBasicDescription aac{};
    aac.mSampleRate = 44100, aac.mFormatID = kAudioFormatMPEG4AAC, aac.mChannelsPerFrame = 2, aac.mFramesPerPacket = 1024;
    // The third case puts a CAF file under a .wav name: the type argument decides the container,
    // not the extension. Its big-endian samples would not suit a WAVE file.
    const Case cases[] = {{"out.caf", kAudioFileCAFType, pcm(44100, 2, 24, kSigned)},
                          {"out.aiff", kAudioFileAIFFType, pcm(44100, 2, 16, kSigned | kAudioFormatFlagIsBigEndian)},
                          {"caf-named.wav", kAudioFileCAFType, pcm(44100, 2, 32, kFloat | kAudioFormatFlagIsBigEndian)},
                          {"out.m4a", kAudioFileM4AType, aac}};
    const Tone tone{22050, 1, 22050, 500, 0.5};
    const auto samples = toneChannel(tone, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExtAudioFileRef file = nullptr;
        ASSERT_EQ(ExtAudioFileCreateWithURL(url(c.name), c.type, &c.format, nullptr, kAudioFileFlags_EraseFile, &file), noErr);
        const auto client = pcm(22050, 1, 32, kFloat);
        ASSERT_EQ(ExtAudioFileSetProperty(file, kExtAudioFileProperty_ClientDataFormat, sizeof client, &client), noErr);
        // The 22050 frames go in as five writes of 4000 and one of 2050, so the conversion has to
        // carry on smoothly from one call to the next.
        for (std::size_t at = 0; at < samples.size(); at += 4000) {
            const auto frames = UInt32(std::min<std::size_t>(4000, samples.size() - at));
            FixedAudioBufferList<1> list;
            list.list()->mBuffers[0] = {1, frames * 4, const_cast<float*>(samples.data() + at)};
            ASSERT_EQ(ExtAudioFileWrite(file, frames, list.list()), noErr);
        }
        // Must come before reading back, because disposing is what finishes and closes the file.
        ASSERT_EQ(ExtAudioFileDispose(file), noErr);
        const auto back = readAll(folder / c.name);
        EXPECT_EQ(back.sampleRate, 44100);
        ASSERT_EQ(back.channels.size(), 2u);
        // AAC works in whole packets and adds padding, so its length may be off by two packets of
        // 1024 frames; PCM must match within one frame.
        EXPECT_NEAR(double(back.frames()), 44100, c.type == kAudioFileM4AType ? 2048 : 1);
        for (const auto& channel : back.channels) {
            const auto middle = SignalAnalysis::slice(channel, 10000, 20000);
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, 44100), 500, 1);
            EXPECT_NEAR(SignalAnalysis::toneAmplitude(middle, 500, 44100), 0.5, 0.02);
        }
    }
}

TEST_F(ExtAudioFileTest, refusesWhatItCannotDo) {
    // At 1000 frames the file is longer than any read below asks for, so its end never explains a
    // short count.
    writeTone(folder / "in.wav", {44100, 2, 1000, 440, 0.5}, 16);
    ExtAudioFileRef file = nullptr;
    EXPECT_NE(ExtAudioFileOpenURL(url("missing.wav"), &file), noErr);
    EXPECT_EQ(file, nullptr);
    ASSERT_EQ(ExtAudioFileOpenURL(url("in.wav"), &file), noErr);

    // A client description whose bytes per packet differ from its bytes per frame describes nothing.
    auto inconsistent = pcm(44100, 1, 16, kSigned);
    inconsistent.mBytesPerPacket = 4;
    EXPECT_EQ(ExtAudioFileSetProperty(file, kExtAudioFileProperty_ClientDataFormat, sizeof inconsistent, &inconsistent),
              kExtAudioFileError_InvalidDataFormat);
    AudioStreamBasicDescription aac{};
    aac.mFormatID = kAudioFormatMPEG4AAC;
    EXPECT_EQ(ExtAudioFileSetProperty(file, kExtAudioFileProperty_ClientDataFormat, sizeof aac, &aac),
              kExtAudioFileError_NonPCMClientFormat);
    // A list whose buffer holds another channel count than the client format is refused, not overrun.
    std::vector<int16_t> room(100);
    FixedAudioBufferList<1> list;
    // Both client formats above were refused, so the file's own 16-bit stereo still applies and a
    // one-channel buffer does not match it.
    list.list()->mBuffers[0] = {1, 200, room.data()};
    UInt32 frames = 100;
    EXPECT_EQ(ExtAudioFileRead(file, &frames, list.list()), kAudio_ParamError);
    // A short buffer gets what fits.
    list.list()->mBuffers[0] = {2, 40, room.data()};
    // Set again because the count is also an output of the previous call.
    frames = 100;
    EXPECT_EQ(ExtAudioFileRead(file, &frames, list.list()), noErr);
    // A stereo frame of 16-bit samples takes 4 bytes, so 40 bytes hold 10 frames.
    EXPECT_EQ(frames, 10u);
    EXPECT_EQ(ExtAudioFileWrite(file, 10, list.list()), kExtAudioFileError_InvalidOperationOrder);
    EXPECT_EQ(ExtAudioFileDispose(file), noErr);

    const auto wave = pcm(44100, 2, 16, kSigned);
    // No erase flag is given, so the file already there must be kept and reported.
    EXPECT_EQ(ExtAudioFileCreateWithURL(url("in.wav"), kAudioFileWAVEType, &wave, nullptr, 0, &file), kAudioFileExistsError);
    // WAVE stores its samples little-endian and AIFF, below, big-endian; each is offered the
    // opposite order and refuses it.
    const auto bigEndianWave = pcm(44100, 2, 16, kSigned | kAudioFormatFlagIsBigEndian);
    EXPECT_EQ(ExtAudioFileCreateWithURL(url("be.wav"), kAudioFileWAVEType, &bigEndianWave, nullptr, 1, &file),
              kAudioFileUnsupportedDataFormatError);
    const auto littleAiff = pcm(44100, 2, 16, kSigned);
    EXPECT_EQ(ExtAudioFileCreateWithURL(url("le.aif"), kAudioFileAIFFType, &littleAiff, nullptr, 1, &file),
              kAudioFileUnsupportedDataFormatError);
    EXPECT_EQ(ExtAudioFileCreateWithURL(url("x.mp3"), fourCharCode("MPG3"), &wave, nullptr, 1, &file),
              kAudioFileUnsupportedFileTypeError);
    // A refused format must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(folder / "be.wav"));
}
