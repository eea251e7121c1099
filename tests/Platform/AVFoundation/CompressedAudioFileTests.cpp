// Compressed files through AVAudioFile: AAC written into M4A files, and M4A, MP4, ADTS AAC and MP3 read
// back by content; files that are broken, foreign or in formats without a reader are refused cleanly.
#include "AACFileSink.h"
#include "AVAudioFile.h"
#include "AudioTestFiles.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace AudioTestFiles;

namespace {

// AAC's priming and the padding of its last frame, at most, in frames.
constexpr int64_t kCodecSlack = 2048 + 1152;

class CompressedAudioFileTest : public ::testing::Test {
protected:
    ScratchFolder folder{"compressed"};
    fs::path path(const std::string& name) const { return folder / name; }

    // The tone comes back at its rate, its length within the codec's slack, its frequency within a few
    // hertz and its level within 1 dB.
    static void expectTone(const Decoded& decoded, const Tone& tone) {
        EXPECT_EQ(decoded.sampleRate, tone.sampleRate);
        ASSERT_EQ(decoded.channels.size(), tone.channels);
        EXPECT_GE(decoded.frames(), tone.frames);
        EXPECT_LE(decoded.frames(), tone.frames + kCodecSlack);
        for (const auto& channel : decoded.channels) {
            const auto middle = SignalAnalysis::slice(channel, channel.size() / 4, channel.size() / 2);
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, tone.sampleRate), tone.frequency, 3);
            EXPECT_NEAR(SignalAnalysis::decibels(SignalAnalysis::rms(middle) * std::sqrt(2.0)),
                        SignalAnalysis::decibels(tone.amplitude), 1.0);
        }
    }
};

}  // namespace

TEST_F(CompressedAudioFileTest, writesAACThatDecodesBackToTheTone) {
    struct Case {
        const char* name;
        Tone tone;
    };
    const Case cases[] = {{"mono.m4a", {44100, 1, 44100, 1000, 0.5}},
                          {"stereo.MP4", {48000, 2, 30000, 440, 0.25}},
                          {"low.m4a", {22050, 1, 5000, 300, 0.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTone(path(c.name), c.tone, 0);
        AVAudioFile file(path(c.name));
        EXPECT_EQ(file.fileFormat().commonFormat(), AVAudioCommonFormat::otherFormat);
        EXPECT_EQ(file.fileDataFormat().mFormatID, kAudioFormatMPEG4AAC);
        EXPECT_TRUE(file.processingFormat().isStandard());
        expectTone(readAll(path(c.name)), c.tone);
    }
    // The container is an MP4 file of the M4A brand.
    auto bytes = bytesOf(path("mono.m4a"));
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), "ftypM4A ");
}

TEST_F(CompressedAudioFileTest, readsEveryCompressedKindByItsContent) {
    const Tone tone{44100, 2, 40000, 880, 0.5};
    struct Case {
        const char* name;
        const char* encoder;
        const char* muxer;
    };
    const Case cases[] = {{"tone.mp3", "libmp3lame", "mp3"}, {"tone.aac", "aac", "adts"}, {"tone.mov", "aac", "mov"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!encodeTone(path(c.name), tone, c.encoder, c.muxer)) {
            GTEST_SKIP() << "no " << c.encoder << " encoder";
        }
        expectTone(readAll(path(c.name)), tone);
        // Its name says nothing: the same bytes without extension, or under a PCM container's name, open too.
        fs::copy_file(path(c.name), path("noextension"), fs::copy_options::overwrite_existing);
        expectTone(readAll(path("noextension")), tone);
    }
    writeTone(path("pcm.wav"), tone, 16);
    fs::copy_file(path("pcm.wav"), path("pcm.m4a"));
    EXPECT_EQ(AVAudioFile(path("pcm.m4a")).fileFormat().commonFormat(), AVAudioCommonFormat::pcmFormatInt16);
}

TEST_F(CompressedAudioFileTest, readsAUFiles) {
    // A big-endian AU file of 16-bit samples, made here byte by byte.
    std::vector<char> bytes{'.', 's', 'n', 'd'};
    auto be32 = [&](uint32_t v) { for (int i = 3; i >= 0; --i) bytes.push_back(char(v >> (8 * i))); };
    be32(24), be32(2 * 1000), be32(3 /* 16-bit linear */), be32(8000), be32(1);
    const Tone tone{8000, 1, 1000, 500, 0.5};
    for (float v : toneChannel(tone, 0)) {
        const auto s = int16_t(std::lround(v * 32767));
        bytes.push_back(char(s >> 8)), bytes.push_back(char(s));
    }
    writeBytes(path("tone.au"), bytes);
    const auto decoded = readAll(path("tone.au"));
    EXPECT_EQ(decoded.frames(), 1000);
    EXPECT_EQ(decoded.sampleRate, 8000);
    EXPECT_NEAR(decoded.channels[0][2], toneChannel(tone, 0)[2], 1.0 / 32768);

    bytes.resize(bytes.size() - 100);  // the header now lies about the data's length
    writeBytes(path("cut.snd"), bytes);
    EXPECT_THROW(AVAudioFile(path("cut.snd")), AVAudioFileError);
}

TEST_F(CompressedAudioFileTest, refusesBrokenForeignAndUnreadableFiles) {
    writeTone(path("good.m4a"), {44100, 2, 44100, 1000, 0.5}, 0);
    const auto good = bytesOf(path("good.m4a"));
    auto cut = [](std::vector<char> b, std::size_t keep) { b.resize(keep); return b; };
    auto text = [](const std::string& t) { return std::vector<char>(t.begin(), t.end()); };
    auto scribbled = good;
    for (std::size_t i = good.size() / 2; i < good.size(); i += 7) scribbled[i] = char(0xFF);
    struct Case {
        const char* name;
        std::vector<char> bytes;
        OSStatus code;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"half.m4a", cut(good, good.size() / 2), 0, "cannot be read"},
        {"header.m4a", cut(good, 40), 0, "cannot be read"},
        {"scribbled.m4a", scribbled, 0, "cannot be read"},
        {"empty.m4a", {}, kAudioFileInvalidFileError, "empty"},
        {"words.mp3", text("ID3 not really an mp3 at all\n"), kAudioFileUnsupportedFileTypeError, "not a WAV"},
        {"playlist.m4a", text("#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1:9/x.aac\n"), kAudioFileUnsupportedFileTypeError, "not a WAV"},
        {"sound.sd2", good, kAudioFileUnsupportedFileTypeError, "SD2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(c.name), c.bytes);
        try {
            AVAudioFile file(path(c.name));
            // Some cut files still open: then every frame they announce reads, and no more.
            EXPECT_EQ(readAll(path(c.name)).frames(), file.length());
        } catch (const AVAudioFileError& error) {
            if (c.code) {
                EXPECT_EQ(error.code(), c.code) << error.what();
            }
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    for (const char* refused : {"empty.m4a", "words.mp3", "playlist.m4a", "sound.sd2", "header.m4a"})
        EXPECT_THROW(AVAudioFile(path(refused)), AVAudioFileError) << refused;
    // A FLAC file is readable by the library, but only the demuxers of the formats named here may look.
    if (encodeTone(path("tone.flac"), {44100, 1, 4410, 440, 0.5}, "flac", "flac")) {
        EXPECT_THROW(AVAudioFile(path("tone.flac")), AVAudioFileError);
    }
}

TEST_F(CompressedAudioFileTest, seeksBothWaysToTheSameSamples) {
    const Tone tone{44100, 1, 20000, 1000, 0.5};
    writeTone(path("seek.m4a"), tone, 0);
    const auto whole = readAll(path("seek.m4a")).channels[0];
    AVAudioFile file(path("seek.m4a"));
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 100);
    for (AVAudioFramePosition at : {15000, 300, 0, 19000}) {
        file.setFramePosition(at);
        file.read(*buffer);
        ASSERT_EQ(buffer->frameLength(), 100u);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(buffer->floatChannelData()[0][i], whole[std::size_t(at + i)]) << at;
    }
}

TEST_F(CompressedAudioFileTest, refusesAACItCannotWrite) {
    auto aac = [](double rate, int channels) {
        return nlohmann::json{{AVFormatIDKey, kAudioFormatMPEG4AAC}, {AVSampleRateKey, rate}, {AVNumberOfChannelsKey, channels}};
    };
    struct Case {
        const char* name;
        nlohmann::json settings;
        const char* reason;
    };
    const Case cases[] = {{"high.m4a", aac(96000, 2), "48000"},   {"odd.m4a", aac(45000, 2), "standard rates"},
                          {"wide.m4a", aac(48000, 9), "1 ... 8"}, {"aac.wav", aac(44100, 2), "M4A files"},
                          {"aac.caf", aac(44100, 2), "M4A files"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AVAudioFile file(path(c.name), c.settings);
            ADD_FAILURE() << "created";
        } catch (const AVAudioFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(path(c.name)));
    }

    // Without the encoder: a clear refusal, never PCM under an M4A name.
    AACFileSink::setEncoderNameForTesting("no-such-encoder");
    try {
        AVAudioFile file(path("none.m4a"), aac(44100, 2));
        ADD_FAILURE() << "created";
    } catch (const AVAudioFileError& error) {
        EXPECT_NE(std::string(error.what()).find("AAC encoder not available"), std::string::npos) << error.what();
    }
    AACFileSink::setEncoderNameForTesting("aac");
    EXPECT_FALSE(fs::exists(path("none.m4a")));
}
