/*
 * Checks AVAudioFile by writing PCM files into a folder of the test's own and reading them back.
 * signalBuffer fills a buffer from gridValue, whose samples lie on a grid that the sample types
 * hold exactly, so sampleOf can compare the result with plain equality instead of a tolerance. The
 * parameterised round trip runs this over a table of containers and sample types, while single
 * tests cover clipping, partial reads and empty files. The refusal tests feed in damaged bytes or
 * unwritable settings and check the code and the text of the AVAudioFileError.
 */
#include "AVAudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AudioFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart, and the suite and test
        // names keep tests of one process apart.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterised tests contain a slash, which would otherwise turn into nested
        // folders. The cast matters because isalnum is undefined for negative char values.
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        folder = fs::temp_directory_path() / ("avaudiofile-" + std::to_string(getpid()) + "-" + name);
        fs::create_directories(folder);
    }
    // Runs after the test body, when the files that were local to it have been closed.
    void TearDown() override { fs::remove_all(folder); }

    fs::path path(const std::string& name) const { return folder / name; }

    // Gives an empty vector if the file cannot be opened, so a missing file looks like an empty
    // one here.
    static std::vector<char> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Opening truncates, so a shorter file leaves no bytes of a longer one before it. The
    // temporary stream is closed at the end of the statement, and the file is complete when put
    // returns.
    static void put(const fs::path& p, const std::vector<char>& bytes) {
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    fs::path folder;
};

// Describes the layout in the file, which is interleaved here in every case. The layout of the
// buffers is chosen separately through the processing format.
nlohmann::json pcmSettings(double rate, int channels, int bits, bool isFloat) {
    return {{AVFormatIDKey, kAudioFormatLinearPCM}, {AVSampleRateKey, rate}, {AVNumberOfChannelsKey, channels},
            {AVLinearPCMBitDepthKey, bits}, {AVLinearPCMIsFloatKey, isFloat}, {AVLinearPCMIsNonInterleaved, false}};
}

// Channel c, frame f of a test signal on the grid of `bits` bits (so that the type holds it exactly),
// reaching both ends of the range.
double gridValue(int bits, uint32_t c, uint32_t f) {
    double v = std::sin(0.05 * f + c) * (c == 0 && f == 3 ? 1.0 : 0.9);
    // Puts the exact negative end of the range into every channel, the one value whose magnitude
    // has no positive counterpart in an integer type.
    if (f == 7) v = -1.0;
    // A double has 53 bits of precision, so the value is already on that grid and needs no
    // rounding.
    if (bits >= 53) return v;
    double scale = std::ldexp(1.0, bits - 1);
    // Rounds to whole steps and caps at the largest positive one. With 16 bits the scale is 32768:
    // channel 0, frame 10 gives 0.43148, or 14138.8 steps, and becomes 14139 / 32768. Frame 7
    // stays at -32768 / 32768, while a rounded 32768 would be lowered to 32767.
    return std::min(std::nearbyint(v * scale), scale - 1) / scale;
}

// The bits argument must not exceed what the buffer's sample type can hold, or the stored samples
// are cut and no longer match gridValue.
std::shared_ptr<AVAudioPCMBuffer> signalBuffer(const AVAudioFormat& format, uint32_t frames, int bits) {
    auto buffer = AVAudioPCMBuffer::make(format, frames);
    buffer->setFrameLength(frames);
    auto* list = buffer->audioBufferList();
    for (uint32_t c = 0; c < format.channelCount(); ++c)
        for (uint32_t f = 0; f < frames; ++f) {
            double v = gridValue(bits, c, f);
            // Interleaved channels share buffer 0: of two channels, channel 1 in frame 5 is sample
            // 5 * 2 + 1 = 11. Otherwise each channel has its own buffer and the index is the
            // frame.
            std::size_t i = format.isInterleaved() ? f * format.channelCount() + c : f;
            void* data = list->mBuffers[format.isInterleaved() ? 0 : c].mData;
            // The integer casts truncate, which loses nothing because v times the scale is whole
            // on a grid no finer than the type. They cannot overflow either, since for integer
            // grids gridValue stays below 1.0.
            switch (format.commonFormat()) {
                case AVAudioCommonFormat::pcmFormatFloat32: static_cast<float*>(data)[i] = float(v); break;
                case AVAudioCommonFormat::pcmFormatFloat64: static_cast<double*>(data)[i] = v; break;
                case AVAudioCommonFormat::pcmFormatInt16: static_cast<int16_t*>(data)[i] = int16_t(v * 32768); break;
                case AVAudioCommonFormat::pcmFormatInt32: static_cast<int32_t*>(data)[i] = int32_t(v * 2147483648.0); break;
                default: break;
            }
        }
    return buffer;
}

// The inverse of the store in signalBuffer, with the same indexing. Dividing by a power of two is
// exact in double, so equal samples give equal results.
double sampleOf(const AVAudioPCMBuffer& buffer, uint32_t c, uint32_t f) {
    const auto& format = buffer.format();
    std::size_t i = format.isInterleaved() ? f * format.channelCount() + c : f;
    const void* data = buffer.audioBufferList()->mBuffers[format.isInterleaved() ? 0 : c].mData;
    switch (format.commonFormat()) {
        case AVAudioCommonFormat::pcmFormatFloat32: return static_cast<const float*>(data)[i];
        case AVAudioCommonFormat::pcmFormatFloat64: return static_cast<const double*>(data)[i];
        case AVAudioCommonFormat::pcmFormatInt16: return static_cast<const int16_t*>(data)[i] / 32768.0;
        case AVAudioCommonFormat::pcmFormatInt32: return static_cast<const int32_t*>(data)[i] / 2147483648.0;
        // NAN is unequal to everything, itself included, so an unexpected format counts as a
        // mismatch instead of passing.
        default: return NAN;
    }
}

// One row of the round trip: the container and sample type of the file, the sample type and layout
// of the buffers, and what fileFormat has to report.
struct RoundTrip {
    const char* extension;
    // The width of a sample in the file, not in the buffers.
    int bits;
    bool isFloat;
    AVAudioCommonFormat processing;
    bool interleaved;
    // 8 and 24 bit integers have no common format of their own, so those rows expect otherFormat.
    AVAudioCommonFormat expectedFileFormat;
};

// Names must be unique and may hold only letters, digits and underscores. The 16 bit WAV row with
// interleaved Int16 buffers becomes wav_int16_as_i16i.
std::string caseName(const ::testing::TestParamInfo<RoundTrip>& info) {
    const auto& p = info.param;
    // Indexed by the number of the enum value, so the order here has to follow
    // AVAudioCommonFormat.
    static const char* names[] = {"other", "f32", "f64", "i16", "i32"};
    return std::string(p.extension) + (p.isFloat ? "_float" : "_int") + std::to_string(p.bits) + "_as_" +
           names[int(p.processing)] + (p.interleaved ? "i" : "d");
}

class AudioFileRoundTrip : public AudioFileTest, public ::testing::WithParamInterface<RoundTrip> {};

}  // namespace

// Every writable container and sample type: values on the type's grid come back unchanged, and the file
// stays readable (its header true) while it is still open for writing.
TEST_P(AudioFileRoundTrip, preservesSamplesToTheTypesPrecision) {
    const auto& p = GetParam();
    constexpr uint32_t kFrames = 10000;  // more than one conversion chunk
    constexpr double kRate = 48000;
    const fs::path url = path(std::string("take.") + p.extension);
    // The grid both the file and the processing type can hold exactly.
    auto processingBits = [](AVAudioCommonFormat f) {
        // For the floating types this is the precision of the significand, not the size: 24 bits
        // of a Float32, 53 of a Float64.
        switch (f) {
            case AVAudioCommonFormat::pcmFormatFloat32: return 24;
            case AVAudioCommonFormat::pcmFormatInt16: return 16;
            case AVAudioCommonFormat::pcmFormatInt32: return 32;
            default: return 53;
        }
    };
    int fileBits = p.isFloat ? (p.bits == 32 ? 24 : 53) : p.bits;
    // The coarser of the two grids wins. An 8 bit file read as Int16 gives min(8, 16) = 8. A 32
    // bit integer file with Float32 buffers would give min(32, 24) = 24, since finer steps would
    // not survive the Float32 buffer.
    int bits = std::min(fileBits, processingBits(p.processing));

    auto writer = std::make_shared<AVAudioFile>(url, pcmSettings(kRate, 2, p.bits, p.isFloat), p.processing, p.interleaved);
    EXPECT_EQ(writer->fileFormat().commonFormat(), p.expectedFileFormat);
    EXPECT_EQ(writer->processingFormat().commonFormat(), p.processing);
    auto written = signalBuffer(writer->processingFormat(), kFrames, bits);
    writer->write(*written);
    EXPECT_EQ(writer->framePosition(), kFrames);
    EXPECT_EQ(writer->length(), kFrames);
    {
        // The writer still exists at this point, so the length read here comes from a header
        // updated by write and not by closing.
        AVAudioFile whileOpen(url);
        EXPECT_EQ(whileOpen.length(), kFrames);
    }
    // Closes the file; the full comparison below reads what is on disk after that.
    writer.reset();

    AVAudioFile reader(url, p.processing, p.interleaved);
    EXPECT_EQ(reader.length(), kFrames);
    EXPECT_EQ(reader.fileFormat().sampleRate(), kRate);
    EXPECT_EQ(reader.fileFormat().channelCount(), 2u);
    EXPECT_EQ(reader.fileFormat().commonFormat(), p.expectedFileFormat);
    EXPECT_EQ(reader.processingFormat(), written->format());
    // The 100 spare frames show that read stops at the end of the file and sets frameLength to
    // what it got, not to the capacity.
    auto back = AVAudioPCMBuffer::make(reader.processingFormat(), kFrames + 100);
    reader.read(*back);
    ASSERT_EQ(back->frameLength(), kFrames);
    EXPECT_EQ(reader.framePosition(), kFrames);
    // Counts every mismatch but prints only the first four, so that a broken conversion does not
    // flood the log with up to 20000 lines.
    int mismatches = 0;
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < kFrames; ++f)
            if (sampleOf(*back, c, f) != sampleOf(*written, c, f) && ++mismatches < 5) {
                ADD_FAILURE() << "channel " << c << " frame " << f << ": " << sampleOf(*back, c, f) << " != "
                              << sampleOf(*written, c, f);
            }
    EXPECT_EQ(mismatches, 0);
}

// Each row needs a distinct caseName. In the present rows the buffers are at least as precise as
// the file, so the grid used is the file's own.
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioFileRoundTrip,
    ::testing::Values(
        RoundTrip{"wav", 8, false, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::otherFormat},
        RoundTrip{"wav", 16, false, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::pcmFormatInt16},
        RoundTrip{"wav", 16, false, AVAudioCommonFormat::pcmFormatInt16, true, AVAudioCommonFormat::pcmFormatInt16},
        RoundTrip{"wav", 24, false, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::otherFormat},
        RoundTrip{"wav", 32, false, AVAudioCommonFormat::pcmFormatInt32, false, AVAudioCommonFormat::pcmFormatInt32},
        RoundTrip{"wav", 32, true, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::pcmFormatFloat32},
        RoundTrip{"wav", 64, true, AVAudioCommonFormat::pcmFormatFloat64, true, AVAudioCommonFormat::pcmFormatFloat64},
        RoundTrip{"aif", 8, false, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::otherFormat},
        RoundTrip{"aiff", 16, false, AVAudioCommonFormat::pcmFormatFloat32, true, AVAudioCommonFormat::pcmFormatInt16},
        RoundTrip{"aif", 24, false, AVAudioCommonFormat::pcmFormatFloat64, false, AVAudioCommonFormat::otherFormat},
        RoundTrip{"aif", 32, false, AVAudioCommonFormat::pcmFormatInt32, true, AVAudioCommonFormat::pcmFormatInt32},
        RoundTrip{"aifc", 32, true, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::pcmFormatFloat32},
        RoundTrip{"aif", 64, true, AVAudioCommonFormat::pcmFormatFloat64, false, AVAudioCommonFormat::pcmFormatFloat64},
        RoundTrip{"caf", 8, false, AVAudioCommonFormat::pcmFormatInt16, false, AVAudioCommonFormat::otherFormat},
        RoundTrip{"caf", 16, false, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::pcmFormatInt16},
        RoundTrip{"caf", 24, false, AVAudioCommonFormat::pcmFormatInt32, false, AVAudioCommonFormat::otherFormat},
        RoundTrip{"caf", 32, false, AVAudioCommonFormat::pcmFormatFloat64, false, AVAudioCommonFormat::pcmFormatInt32},
        RoundTrip{"caf", 32, true, AVAudioCommonFormat::pcmFormatFloat32, false, AVAudioCommonFormat::pcmFormatFloat32},
        RoundTrip{"caf", 64, true, AVAudioCommonFormat::pcmFormatFloat64, false, AVAudioCommonFormat::pcmFormatFloat64}),
    caseName);

TEST_F(AudioFileTest, integerFilesClipAndRoundWhatTheirTypeCannotHold) {
    auto format = *AVAudioFormat::standardFormat(44100, 1);
    auto buffer = AVAudioPCMBuffer::make(format, 4);
    buffer->setFrameLength(4);
    float* s = buffer->floatChannelData()[0];
    // Two values outside the range, one between two steps of a 16 bit sample, and one that is no
    // number.
    s[0] = 1.5f, s[1] = -3.0f, s[2] = 1.4f / 32768, s[3] = NAN;
    {
        AVAudioFile file(path("clip.wav"), pcmSettings(44100, 1, 16, false));
        file.write(*buffer);
    }
    AVAudioFile file(path("clip.wav"));
    auto back = AVAudioPCMBuffer::make(file.processingFormat(), 4);
    file.read(*back);
    ASSERT_EQ(back->frameLength(), 4u);
    const float* b = back->floatChannelData()[0];
    // The largest 16 bit sample is one step below 1.0, so 1.5 clips to 32767 / 32768, while -3 can
    // reach -1.0 exactly. The 1.4 steps become one step and NAN becomes silence.
    EXPECT_EQ(b[0], 32767.0f / 32768);
    EXPECT_EQ(b[1], -1.0f);
    EXPECT_EQ(b[2], 1.0f / 32768);
    EXPECT_EQ(b[3], 0.0f);
}

// The position runs 500, 600, 900, 1000 through the reads below; each one starts where the last
// one ended.
TEST_F(AudioFileTest, readsFromTheFramePositionInPiecesAndStopsAtTheEnd) {
    auto url = path("mono.wav");
    {
        AVAudioFile file(url, pcmSettings(44100, 1, 16, false));
        file.write(*signalBuffer(file.processingFormat(), 1000, 16));
    }
    AVAudioFile file(url);
    EXPECT_TRUE(file.processingFormat().isStandard());
    EXPECT_EQ(file.processingFormat().channelCount(), 1u);
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 300);
    file.setFramePosition(500);
    // The count limits the read to 100 frames although the buffer holds 300, and frameLength
    // reports 100.
    file.read(*buffer, 100);
    ASSERT_EQ(buffer->frameLength(), 100u);
    EXPECT_EQ(buffer->floatChannelData()[0][0], float(gridValue(16, 0, 500)));
    EXPECT_EQ(file.framePosition(), 600);
    file.read(*buffer);
    EXPECT_EQ(buffer->frameLength(), 300u);
    file.read(*buffer);
    EXPECT_EQ(buffer->frameLength(), 100u);  // the rest
    EXPECT_EQ(buffer->floatChannelData()[0][99], float(gridValue(16, 0, 999)));
    // Reading at the end is no error: it yields zero frames and leaves the position alone.
    file.read(*buffer);
    EXPECT_EQ(buffer->frameLength(), 0u);
    EXPECT_EQ(file.framePosition(), 1000);

    // Positions outside the file are clamped to its ends, 0 and 1000, rather than refused.
    file.setFramePosition(-5);
    EXPECT_EQ(file.framePosition(), 0);
    file.setFramePosition(1 << 30);
    EXPECT_EQ(file.framePosition(), 1000);
    // One frame more than the capacity of 300. The file stands at its end here, so the capacity is
    // checked even with nothing left to read.
    EXPECT_THROW(file.read(*buffer, 301), AVAudioFileError);
    // Two channels against the mono processing format: a buffer has to match that format.
    auto wrong = AVAudioPCMBuffer::make(*AVAudioFormat::standardFormat(44100, 2), 10);
    EXPECT_THROW(file.read(*wrong), AVAudioFileError);
    // This file was opened from a path alone, which is for reading, so write is refused.
    EXPECT_THROW(file.write(*buffer), AVAudioFileError);
}

// The writer is closed without a single write, and what it leaves must still be a complete file
// with a header that opens.
TEST_F(AudioFileTest, anEmptyFileOfZeroFramesOpens) {
    { AVAudioFile file(path("none.caf"), pcmSettings(22050, 2, 24, false)); }
    AVAudioFile file(path("none.caf"));
    EXPECT_EQ(file.length(), 0);
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 16);
    file.read(*buffer);
    EXPECT_EQ(buffer->frameLength(), 0u);
}

// --- Refused files ---

namespace {

// Builds a WAV by hand so that its header can lie: declaredData goes into the size fields,
// actualData is the number of bytes that really follow.
std::vector<char> wavBytes(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t declaredData, uint32_t actualData) {
    std::vector<char> b;
    // WAV numbers are little-endian, lowest byte first: 44100 is 0xAC44 and is stored as 44 AC 00
    // 00.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { b.push_back(char(v)), b.push_back(char(v >> 8)); };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data
    // chunk's header and the data, hence 36 + declaredData. The whole header takes 44 bytes.
    tag("RIFF"), u32(36 + declaredData), tag("WAVE");
    tag("fmt "), u32(16), u16(1), u16(channels), u32(rate), u32(rate * channels * bits / 8), u16(channels * bits / 8), u16(bits);
    tag("data"), u32(declaredData);
    b.resize(b.size() + actualData, 0x11);
    return b;
}

struct Refusal {
    const char* name;
    // Receives the bytes of a valid WAV and a valid AIFF, so a case can damage a real file or
    // ignore both and build its own.
    std::function<std::vector<char>(const std::vector<char>& validWav, const std::vector<char>& validAiff)> bytes;
    // A zero here turns off the check of the code.
    OSStatus code;
    // A part of the expected message; an empty string is found in every message and so leaves the
    // wording open.
    const char* reason;
};

}  // namespace

TEST_F(AudioFileTest, refusesEmptyTruncatedLyingAndForeignFiles) {
    for (const char* ext : {"wav", "aif"}) {
        AVAudioFile file(path(std::string("valid.") + ext), pcmSettings(44100, 2, 16, false));
        file.write(*signalBuffer(file.processingFormat(), 500, 16));
    }
    // Read only after the loop, when both writers have been closed.
    auto validWav = bytesOf(path("valid.wav")), validAiff = bytesOf(path("valid.aif"));
    // Takes its bytes by value, so each case damages a copy and the valid files stay whole. The
    // min stops resize from lengthening a short one.
    auto cut = [](std::vector<char> b, std::size_t keep) { b.resize(std::min(keep, b.size())); return b; };
    // The cuts are placed by the layout of a WAV. Keeping 20 bytes leaves the 12 byte RIFF header
    // and one 8 byte chunk header without its body; keeping 6 ends inside the RIFF size. Removing
    // the last 8 bytes of a file without samples takes away the data chunk's header. Byte 20 is
    // the low byte of the format tag, so setting it to 6 turns linear PCM into A-law.
    const std::vector<Refusal> cases = {
        {"zero bytes", [](auto&, auto&) { return std::vector<char>{}; }, kAudioFileInvalidFileError, "empty"},
        {"text", [](auto&, auto&) { std::string t = "not audio at all, just words\n"; return std::vector<char>(t.begin(), t.end()); },
         kAudioFileUnsupportedFileTypeError, "not a WAV"},
        {"wav cut in its data", [&](auto& w, auto&) { return cut(w, w.size() - 100); }, kAudioFileInvalidFileError, "truncated"},
        {"wav cut in its header", [&](auto& w, auto&) { return cut(w, 20); }, kAudioFileInvalidFileError, "truncated"},
        {"wav cut after the magic", [&](auto& w, auto&) { return cut(w, 6); }, kAudioFileInvalidFileError, "truncated"},
        {"aiff cut in its data", [&](auto&, auto& a) { return cut(a, a.size() - 3); }, kAudioFileInvalidFileError, "truncated"},
        {"wav claiming 2 GB of data", [](auto&, auto&) { return wavBytes(2, 44100, 16, 0x7FFFFFF0u, 64); },
         kAudioFileInvalidFileError, "truncated"},
        {"wav with 0 channels", [](auto&, auto&) { return wavBytes(0, 44100, 16, 64, 64); }, kAudioFileInvalidFileError, ""},
        {"wav with 5000 channels", [](auto&, auto&) { return wavBytes(5000, 44100, 16, 20000, 20000); }, kAudioFileInvalidFileError, ""},
        {"wav with rate 0", [](auto&, auto&) { return wavBytes(1, 0, 16, 64, 64); }, kAudioFileInvalidFileError, ""},
        {"wav without data chunk", [](auto&, auto&) { auto b = wavBytes(1, 44100, 16, 0, 0); b.resize(b.size() - 8); return b; },
         kAudioFileInvalidFileError, "no audio data"},
        {"wav of A-law data", [](auto&, auto&) { auto b = wavBytes(1, 8000, 8, 64, 64); b[20] = 6; return b; },
         kAudioFileUnsupportedDataFormatError, "not linear PCM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The AIFF case goes under this .wav name as well and must still be reported as truncated,
        // so the type has to be recognised from the content.
        auto url = path("refused.wav");
        put(url, c.bytes(validWav, validAiff));
        try {
            AVAudioFile file(url);
            ADD_FAILURE() << "opened";
        } catch (const AVAudioFileError& error) {
            if (c.code) {
                EXPECT_EQ(error.code(), c.code) << error.what();
            }
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            EXPECT_EQ(error.domain(), "NSOSStatusErrorDomain");
        }
    }
    // A file that does not exist raises the same exception type as a damaged one.
    EXPECT_THROW(AVAudioFile(path("missing.wav")), AVAudioFileError);
}

TEST_F(AudioFileTest, refusesSettingsItCannotWrite) {
    struct Case {
        const char* name;
        nlohmann::json settings;
        OSStatus code;
        const char* reason;
    };
    // Complete and valid apart from the format, so the refusal has to come from AAC itself.
    auto aac = nlohmann::json{{AVFormatIDKey, kAudioFormatMPEG4AAC}, {AVSampleRateKey, 44100}, {AVNumberOfChannelsKey, 2}};
    // Each row has one main thing wrong: first the container, then the sample type, then a channel
    // count or rate that is zero, negative, NAN, absent or a string, and last settings that are no
    // dictionary.
    const std::vector<Case> cases = {
        {"out.m4a", pcmSettings(44100, 2, 16, false), kAudioFileUnsupportedFileTypeError, "compressed"},
        {"out.wav", aac, kAudioFileUnsupportedDataFormatError, "AAC"},
        {"out.flac", pcmSettings(44100, 2, 16, false), kAudioFileUnsupportedFileTypeError, "extension"},
        {"out.wav", pcmSettings(44100, 2, 12, false), kAudioFileUnsupportedDataFormatError, "8, 16, 24 or 32"},
        {"out.wav", pcmSettings(44100, 2, 16, true), kAudioFileUnsupportedDataFormatError, "32 or 64"},
        {"out.wav", pcmSettings(44100, 0, 16, false), kAudioFileUnsupportedDataFormatError, "AVNumberOfChannelsKey"},
        {"out.wav", pcmSettings(-1, 2, 16, false), kAudioFileUnsupportedDataFormatError, "AVSampleRateKey"},
        {"out.wav", pcmSettings(NAN, 2, 16, false), kAudioFileUnsupportedDataFormatError, "AVSampleRateKey"},
        {"out.wav", {{AVNumberOfChannelsKey, 2}}, kAudioFileUnsupportedDataFormatError, "AVSampleRateKey"},
        {"out.wav", {{AVSampleRateKey, "44100"}, {AVNumberOfChannelsKey, 2}}, kAudioFileUnsupportedDataFormatError, "not a number"},
        {"out.wav", nlohmann::json::array(), kAudioFileUnsupportedDataFormatError, "dictionary"},
    };
    for (const auto& c : cases) {
        // Several rows share a file name, so the settings are needed to tell them apart. The dump
        // prints NAN as null, although the value passed on is still NAN.
        SCOPED_TRACE(std::string(c.name) + " " + c.settings.dump());
        try {
            AVAudioFile file(path(c.name), c.settings);
            ADD_FAILURE() << "created";
        } catch (const AVAudioFileError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        // A refused file must leave nothing behind. Most rows use out.wav, so a leftover from one
        // would also fail the rows after it.
        EXPECT_FALSE(fs::exists(path(c.name)));
    }
}
