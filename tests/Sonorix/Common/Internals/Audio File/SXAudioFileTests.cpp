/*
 * Writes small WAV files into a temporary folder and checks what SXAudioFile reports about them:
 * counts, duration, buffer, per-channel float arrays and peak level. The signals are simple
 * formulas, so expected samples are recomputed rather than stored. Getters are called in a
 * deliberate order, because the views are computed on first use from the current read position and
 * then kept. The later tests replace the buffer by subclassing or assignment, feed in unusable or
 * oversized files, and compare hashes with equality.
 */
#include "SXAudioFile.h"

#include "NSError.h"
#include "OSLog.h"
#include "SXSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The test's own WAV writer: a canonical header and interleaved frames, 16-bit integers or 32-bit floats.
// Sample f of channel c is signal(c, f).
void writeWav(const fs::path& path, uint16_t channels, bool isFloat, uint32_t frames, float (*signal)(uint16_t, uint32_t)) {
    const uint16_t bits = isFloat ? 32 : 16;
    const uint32_t rate = 44100, dataBytes = frames * channels * (bits / 8);
    std::ofstream out(path, std::ios::binary);
    // Writes the bytes in the machine's own order, which matches WAV's little-endian fields only
    // on a little-endian host.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk header: the 44 header bytes less 8 give 36.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(isFloat ? 3 : 1);
    u16(channels);
    u32(rate);
    u32(rate * channels * (bits / 8));
    u16(uint16_t(channels * (bits / 8)));
    u16(bits);
    out.write("data", 4);
    u32(dataBytes);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < channels; ++c) {
            float x = signal(c, f);
            if (isFloat) {
                out.write(reinterpret_cast<const char*>(&x), 4);
            } else {
                // 0.25 becomes 8192 and -0.5 becomes -16384, both exact. The upper clamp matters
                // because +1.0 would scale to 32768, one more than an int16_t holds.
                u16(uint16_t(int16_t(std::lround(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)))));
            }
        }
}

// Channel 0 a sine peaking at +0.25 (frame 25), channel 1 a falling ramp reaching -0.5 only.
float twoShapes(uint16_t channel, uint32_t frame) {
    // 441 Hz at 44100 frames a second repeats every 100 frames, so the quarter period falls
    // exactly on frame 25.
    if (channel == 0) return 0.25f * float(std::sin(2 * M_PI * 441.0 * frame / 44100.0));
    // Runs from 0 at frame 0 to -0.5 at frame 99, then starts again, so both channels share a
    // period of 100 frames.
    return -0.5f * float(frame % 100) / 99.0f;
}
float silence(uint16_t, uint32_t) { return 0; }

class SXAudioFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process share the name, which works because TearDown removes the folder
        // after each.
        dir = fs::temp_directory_path() / ("sxaudiofile-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path path(const std::string& name) const { return dir / name; }
    // True only if a single entry has the text, the category and the error type together; a match
    // spread over several entries does not count.
    bool logged(const std::string& text) const {
        for (const auto& entry : capture.entries())
            if (entry.text.find(text) != std::string::npos && entry.category == "fileHandling" &&
                entry.type == OSLogType::error)
                return true;
        return false;
    }

    fs::path dir;
    OSLogCapture capture;
};

}  // namespace

TEST_F(SXAudioFileTest, channelArraysHoldTheFileChannelsInOrderWhateverTheLayout) {
    struct Case {
        uint16_t channels;
        bool floatOnDisk;
        bool interleavedProcessing;
    };
    const Case cases[] = {{1, true, false}, {1, false, false}, {2, true, false}, {2, false, false},
                          {2, true, true},  {2, false, true}};
    const uint32_t frames = 88200;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.floatOnDisk ? " float" : " int16") +
                     (c.interleavedProcessing ? " interleaved" : ""));
        auto url = path("take 1.wav");
        // Each case overwrites the same path, since opening an ofstream for output truncates what
        // the previous case left.
        writeWav(url, c.channels, c.floatOnDisk, frames, twoShapes);
        auto file = c.interleavedProcessing
                        ? std::make_shared<SXAudioFile>(url, AVAudioCommonFormat::pcmFormatFloat32, true)
                        : SXAudioFile::makeForReading(url);
        EXPECT_EQ(file->samplesCount(), frames);
        EXPECT_EQ(file->sampleRate(), 44100);
        EXPECT_EQ(file->channelCount(), c.channels);
        EXPECT_DOUBLE_EQ(file->duration(), 2.0);
        // The string names the format on disk: 16-bit files still report Int16 although their
        // samples are delivered as floats.
        EXPECT_EQ(file->commonFormatString(), c.floatOnDisk ? "PCMFormatFloat32" : "PCMFormatInt16");

        const auto& data = file->floatChannelData();
        ASSERT_TRUE(data);
        ASSERT_EQ(data->size(), c.channels);
        // Float samples must come back bit for bit. Rounding to 16 bits moves a sample by at most
        // half a step, so one whole step is a sufficient tolerance.
        const float precision = c.floatOnDisk ? 0.0f : 1.0f / 32768;
        for (uint16_t ch = 0; ch < c.channels; ++ch) {
            ASSERT_EQ((*data)[ch].size(), frames);
            // 7 shares no factor with the 100-frame period, so the stride still visits every phase
            // of both signals, including the peaks.
            for (uint32_t f = 0; f < frames; f += 7)
                ASSERT_NEAR((*data)[ch][f], twoShapes(ch, f), precision) << "channel " << ch << " frame " << f;
        }
        // Peak 0.25 in mono; in stereo the negative -0.5 of the second channel.
        const double peak = c.channels == 1 ? 0.25 : 0.5;
        // The level is in decibels relative to 1.0 and uses magnitude, so a negative sample can
        // set it: 0.25 gives about -12.04 and 0.5 about -6.02.
        EXPECT_NEAR(file->maxLevel(), 20 * std::log10(peak), 1e-4);
        // Asking for the arrays has read the whole file, which leaves the read position at its
        // end.
        EXPECT_EQ(file->framePosition(), frames);
    }
}

TEST_F(SXAudioFileTest, emptySilentAndIntegerProcessedFilesHaveNoLevel) {
    writeWav(path("empty.wav"), 2, true, 0, silence);
    auto empty = SXAudioFile::makeForReading(path("empty.wav"));
    EXPECT_EQ(empty->samplesCount(), 0);
    EXPECT_EQ(empty->duration(), 0);
    ASSERT_TRUE(empty->pcmBuffer());
    EXPECT_EQ(empty->pcmBuffer()->frameLength(), 0u);
    // A file without frames still has arrays, one empty one per channel; a missing value is kept
    // for data that cannot be given as floats.
    ASSERT_TRUE(empty->floatChannelData());
    EXPECT_EQ(empty->floatChannelData()->size(), 2u);
    EXPECT_TRUE(empty->floatChannelData()->front().empty());
    EXPECT_EQ(empty->maxLevel(), SXAudioFile::noLevel);

    writeWav(path("silent.wav"), 1, false, 1000, silence);
    // The logarithm of a zero peak would be minus infinity, so silence reports the noLevel
    // constant instead.
    EXPECT_EQ(SXAudioFile::makeForReading(path("silent.wav"))->maxLevel(), SXAudioFile::noLevel);

    // Read as 16-bit integers: the buffer holds them, but there are no float arrays and no level.
    writeWav(path("ints.wav"), 1, false, 1000, twoShapes);
    SXAudioFile ints(path("ints.wav"), AVAudioCommonFormat::pcmFormatInt16, false);
    auto buffer = ints.pcmBuffer();
    ASSERT_TRUE(buffer && buffer->int16ChannelData());
    EXPECT_EQ(buffer->frameLength(), 1000u);
    // Frame 25 is the sine's peak: 0.25 * 32768 = 8192.
    EXPECT_EQ(buffer->int16ChannelData()[0][25], 8192);
    EXPECT_FALSE(ints.floatChannelData());
    EXPECT_EQ(ints.maxLevel(), SXAudioFile::noLevel);
}

TEST_F(SXAudioFileTest, theViewsStartAtTheReadPosition) {
    writeWav(path("half.wav"), 1, true, 1000, twoShapes);
    SXAudioFile file(path("half.wav"));
    file.setFramePosition(600);
    ASSERT_TRUE(file.floatChannelData());
    // 1000 - 600 = 400 frames remain. The first call moved the position to the end, so this second
    // call must return the kept arrays; reading again would find nothing.
    ASSERT_EQ(file.floatChannelData()->front().size(), 400u);
    EXPECT_EQ(file.floatChannelData()->front()[0], twoShapes(0, 600));
    EXPECT_EQ(file.samplesCount(), 1000);
}

namespace {

// A file whose whole-file buffer is made up: the other views must follow it, each computed once.
class MadeUpBufferFile : public SXAudioFile {
public:
    using SXAudioFile::SXAudioFile;
    int reads = 0;
    std::shared_ptr<AVAudioPCMBuffer> pcmBuffer() override {
        // Counts calls to the getter, not buffers built, so a view that asks again is noticed even
        // though the buffer is reused.
        ++reads;
        if (!buffer_) {
            buffer_ = AVAudioPCMBuffer::make(*AVAudioFormat::standardFormat(44100, 2), 4);
            buffer_->setFrameLength(4);
            for (int f = 0; f < 4; ++f) {
                buffer_->floatChannelData()[0][f] = 0.1f * float(f);
                buffer_->floatChannelData()[1][f] = -0.125f;
            }
        }
        return buffer_;
    }

private:
    std::shared_ptr<AVAudioPCMBuffer> buffer_;
};

}  // namespace

TEST_F(SXAudioFileTest, viewsAreComputedOnceThroughTheOverridableGetters) {
    writeWav(path("real.wav"), 2, true, 1000, twoShapes);
    MadeUpBufferFile file(path("real.wav"));
    const auto& data = file.floatChannelData();
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)[0], (std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f}));
    EXPECT_EQ((*data)[1], std::vector<float>(4, -0.125f));
    EXPECT_NEAR(file.maxLevel(), 20 * std::log10(0.3), 1e-5);
    // Two calls in total cover computing both views; the repeated calls below must add none.
    EXPECT_EQ(file.reads, 2);
    file.floatChannelData();
    file.maxLevel();
    EXPECT_EQ(file.reads, 2) << "recomputed";
    EXPECT_EQ(file.framePosition(), 0) << "the file itself was never read";

    // Assigning replaces one view and leaves the others as they were.
    file.setMaxLevel(-3);
    // An assigned nullopt counts as a value: the getter returns it and does not compute the arrays
    // again.
    file.setFloatChannelData(std::nullopt);
    EXPECT_EQ(file.maxLevel(), -3);
    EXPECT_FALSE(file.floatChannelData());

    SXAudioFile plain(path("real.wav"));
    // Holding the first buffer keeps it alive, so the replacement cannot get the same address and
    // make the comparison below meaningless.
    auto first = plain.pcmBuffer();
    // Has room for one frame, but its length is never set, so the arrays derived from it are
    // empty. It is assigned before they are first requested, as they would otherwise already be
    // fixed.
    plain.setPcmBuffer(AVAudioPCMBuffer::make(*AVAudioFormat::standardFormat(44100, 2), 1));
    EXPECT_NE(plain.pcmBuffer(), first);
    EXPECT_EQ(plain.floatChannelData()->front().size(), 0u) << "computed from the assigned buffer";
}

TEST_F(SXAudioFileTest, refusesWithoutACrash) {
    // Files that cannot be opened throw the platform's error unchanged.
    EXPECT_THROW(SXAudioFile(path("missing.wav")), AVAudioFileError);
    std::ofstream(path("words.wav")) << "not audio at all, just words\n";
    try {
        SXAudioFile file(path("words.wav"));
        ADD_FAILURE() << "opened";
    } catch (const NSError& error) {
        EXPECT_EQ(error.domain(), NSOSStatusErrorDomain);
    }

    // An honest header over 2 GB of (sparse) 16-bit stereo frames: it opens, but its whole-file buffer
    // would be 4 GB of floats. It is refused before anything is allocated.
    const uint32_t dataBytes = 0x80000000u;
    {
        writeWav(path("long.wav"), 2, false, 0, silence);
        // Opening for both input and output keeps the existing header. Offsets 4 and 40 are the
        // RIFF and data sizes in the layout writeWav produces, and the enclosing block closes the
        // stream before the file is resized.
        std::fstream patch(path("long.wav"), std::ios::binary | std::ios::in | std::ios::out);
        uint32_t riff = 36 + dataBytes;
        patch.seekp(4);
        patch.write(reinterpret_cast<const char*>(&riff), 4);
        patch.seekp(40);
        patch.write(reinterpret_cast<const char*>(&dataBytes), 4);
    }
    fs::resize_file(path("long.wav"), 44 + uint64_t(dataBytes));
    SXAudioFile file(path("long.wav"));
    // Four bytes a frame give 536,870,912 frames. As stereo floats they need 8 bytes each, exactly
    // 2^32 bytes, which a 32-bit size would wrap to 0.
    EXPECT_EQ(file.samplesCount(), dataBytes / 4);
    auto buffer = file.pcmBuffer();
    ASSERT_TRUE(buffer);
    // The refusal yields an empty buffer rather than null, but the float arrays are absent, unlike
    // those of a file that really has no frames.
    EXPECT_EQ(buffer->frameLength(), 0u);
    EXPECT_LE(buffer->frameCapacity(), 1u);
    EXPECT_FALSE(file.floatChannelData());
    EXPECT_EQ(file.maxLevel(), SXAudioFile::noLevel);
    EXPECT_TRUE(logged("Cannot readIntBuffer ")) << "the refusal was not logged";
}

namespace {

// Every pair of values: equal ones hash alike, and no two that differ do, so that sets and maps keyed by them keep
// each apart without a collision.
template <typename Value, typename Raw>
void expectHashesFollowEquality(std::initializer_list<Raw> all) {
    const std::hash<Value> hash;
    for (const Raw a : all)
        for (const Raw b : all) {
            const Value x(a), y(b);
            // Comparing the two booleans checks both directions at once. std::hash in general
            // allows collisions, so this asks more of these types than the standard does.
            EXPECT_EQ(x == y, hash(x) == hash(y)) << int(a) << " and " << int(b);
        }
}

}  // namespace

TEST(SXAudioFileValues, exportFormatsAndBaseDirectoriesHashAsTheyCompare) {
    using Format = SXAudioFile::ExportFormat;
    using Base = SXAudioFile::BaseDirectory;
    // The values are listed by hand, so a new one is covered only once it is added here. Five
    // formats make 25 ordered pairs, each value with itself included.
    expectHashesFollowEquality<Format>({Format::wav, Format::aif, Format::mp4, Format::m4a, Format::caf});
    expectHashesFollowEquality<Base>({Base::temp, Base::documents, Base::resources, Base::custom});
}
