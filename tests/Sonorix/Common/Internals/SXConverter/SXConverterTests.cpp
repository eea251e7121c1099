// The converter between containers, bit depths, rates, channel counts and AAC: checked by analysis.
#include "SXConverter.h"

#include "AVAudioFile.h"
#include "AudioTestFiles.h"
#include "OSLog.h"
#include "SXSettings.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <future>

namespace fs = std::filesystem;
using namespace AudioTestFiles;

namespace {

// GoogleTest builds a new fixture for each test, so every test begins with its own folder object,
// and url() turns plain names into URLs inside it.
class ConverterTest : public ::testing::Test {
protected:
    ScratchFolder folder{"converter"};
    URL url(const std::string& name) const { return URL::fileURLWithPath(folder / name); }

    // Runs a conversion to its end; the error it reported, if any. The handler must come exactly once.
    std::optional<NSError> convert(const std::string& from, const std::string& to,
                                   std::optional<SXConverter::Options> options = std::nullopt) {
        // The counter and the promise are shared with the handler by value, so a handler that
        // comes after the wait below has given up still finds both alive.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto done = std::make_shared<std::promise<std::optional<NSError>>>();
        // No handle on the converter outlives this statement, so the conversion has to reach its
        // handler without the caller holding on to it.
        SXConverter::make(url(from), url(to), options)->start([calls, done](std::optional<NSError> error) {
            // A second set_value on one promise would throw, so only the first call delivers its
            // error and later ones are just counted.
            if (calls->fetch_add(1) == 0) done->set_value(std::move(error));
        });
        auto future = done->get_future();
        // A conversion that does not report within 60 seconds fails the test here instead of
        // hanging it. The error returned then also makes a caller that expects success stop.
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the conversion never reported";
            return SXConverter::createError("no report");
        }
        auto error = future.get();
        // A repeated call could come just after the first, so the count is read 20 ms later.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(calls->load(), 1) << "the handler was called more than once";
        return error;
    }
    // Gives "none" where there is no error, so a comparison with an expected message fails
    // readably instead of reading an empty optional.
    static std::string message(const std::optional<NSError>& error) { return error ? error->localizedDescription() : "none"; }
};

// Begins with default options and lets the caller change a few fields, so options can be written
// inline as an argument or a table entry.
SXConverter::Options withFormat(std::function<void(SXConverter::Options&)> set) {
    SXConverter::Options options;
    set(options);
    return options;
}

}  // namespace

// Every container to every other at every bit depth: the samples survive to the coarser precision.
TEST_F(ConverterTest, convertsBetweenPCMContainersKeepingSamplesToTheirPrecision) {
    // In order: rate, channels, frames, frequency and amplitude. The 5000 frames are the length
    // checked on every output below.
    const Tone tone{44100, 2, 5000, 440, 0.9};
    const char* containers[] = {"wav", "aif", "caf"};
    for (int bits : {8, 16, 24, 32}) {
        // With a CAF source at 32 bits the outputs are WAV and AIFF; at the other depths the
        // source is WAV and the outputs are AIFF and CAF. WAV output is therefore covered here at
        // 32 bits alone.
        const std::string from = bits == 32 ? "caf" : "wav";
        const std::string source = "source" + std::to_string(bits) + "." + from;
        writeTone(folder / source, tone, bits);
        const auto original = readAll(folder / source);
        for (const char* to : containers) {
            if (to == from) continue;
            SCOPED_TRACE(std::to_string(bits) + " bits from " + from + " to " + to);
            const std::string name = "out" + std::to_string(bits) + "." + to;
            auto options = withFormat([&](auto& o) { o.bitDepth = uint32_t(bits); });
            // The streamed message is evaluated only if the assertion fails, so the second
            // conversion runs just then, to get the error's text.
            ASSERT_FALSE(convert(source, name, options)) << message(convert(source, name, options));
            AVAudioFile file(folder / name);
            EXPECT_EQ(file.fileDataFormat().mBitsPerChannel, uint32_t(bits));
            const auto back = readAll(folder / name);
            ASSERT_EQ(back.frames(), 5000);
            // Exact equality holds because source and output have the same depth: any dither, gain
            // or rounding on the way would show.
            EXPECT_EQ(back.channels, original.channels);
        }
    }
    // Float input becomes 32-bit integers, to their step of 2^-31.
    writeTone(folder / "float.wav", tone, 32, true);
    // The upper-case extension checks as well that the output format is chosen without regard to
    // case.
    ASSERT_FALSE(convert("float.wav", "float.AIF"));
    const auto floats = readAll(folder / "float.wav"), ints = readAll(folder / "float.AIF");
    ASSERT_EQ(ints.frames(), floats.frames());
    for (int c = 0; c < 2; ++c)
        for (std::size_t f = 0; f < floats.channels[c].size(); ++f)
            ASSERT_NEAR(ints.channels[c][f], floats.channels[c][f], std::ldexp(1.0, -31)) << f;
}

TEST_F(ConverterTest, resamplesAndMixesDownKeepingTheTone) {
    // One second of stereo: 48000 frames at 48000 Hz, which makes 48000 * 44100 / 48000 = 44100
    // frames after the conversion.
    writeTone(folder / "in.wav", {48000, 2, 48000, 1000, 0.5}, 16);
    ASSERT_FALSE(convert("in.wav", "out.caf", withFormat([](auto& o) { o.sampleRate = 44100; o.channels = 1; })));
    const auto out = readAll(folder / "out.caf");
    EXPECT_EQ(out.sampleRate, 44100);
    ASSERT_EQ(out.channels.size(), 1u);
    EXPECT_NEAR(double(out.frames()), 44100, 1);
    // Analysis starts 10000 frames in, clear of the resampler's edge effects at the start.
    const auto middle = SignalAnalysis::slice(out.channels[0], 10000, 20000);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, 44100), 1000, 0.5);
    // The mono tone is expected at 0.5 * 0.7071, about 0.354, and not at the 0.5 of the source
    // channels.
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(middle, 1000, 44100), 0.5 * std::sqrt(0.5), 0.01);
}

TEST_F(ConverterTest, convertsToAndFromAAC) {
    const Tone tone{44100, 2, 44100, 1000, 0.5};
    writeTone(folder / "in.wav", tone, 16);
    // Checks the rate, length, pitch and level of a decoded file against the source tone; AAC does
    // not keep samples, so they are not compared one by one.
    auto expectTone = [&](const std::string& name, double rate) {
        SCOPED_TRACE(name);
        const auto decoded = readAll(folder / name);
        EXPECT_EQ(decoded.sampleRate, rate);
        // The source length is scaled to the decoded rate. Coded audio comes in whole packets with
        // padding, so up to 3200 frames of difference pass, about 73 ms at 44100 Hz.
        EXPECT_NEAR(double(decoded.frames()), tone.frames * rate / tone.sampleRate, 2048 + 1152);
        for (const auto& channel : decoded.channels) {
            const auto middle = SignalAnalysis::slice(channel, 10000, 16384);
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, rate), 1000, 3);
            // An amplitude of 0.5 is about -6 dB; 1 dB either way accepts roughly 0.446 to 0.561.
            EXPECT_NEAR(SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(middle, 1000, rate)), SignalAnalysis::decibels(0.5), 1);
        }
    };
    ASSERT_FALSE(convert("in.wav", "out.m4a")) << message(convert("in.wav", "out.m4a"));
    // An MP4 file opens with a four-byte box size, so the box type "ftyp" and the brand "M4A " are
    // bytes 4 to 11. The brand's trailing space is part of it.
    EXPECT_EQ(std::string(bytesOf(folder / "out.m4a").data() + 4, 8), "ftypM4A ");
    expectTone("out.m4a", 44100);
    ASSERT_FALSE(convert("out.m4a", "back.wav"));
    // AAC has no bit depth to carry over, so without options the WAV file gets 16 bits.
    EXPECT_EQ(AVAudioFile(folder / "back.wav").fileDataFormat().mBitsPerChannel, 16u);
    expectTone("back.wav", 44100);
    // M4A to M4A is accepted without options, whereas WAV to WAV is refused as needing no
    // conversion.
    ASSERT_FALSE(convert("out.m4a", "again.m4a"));
    expectTone("again.m4a", 44100);
    // AAC is written at 48 kHz at most.
    writeTone(folder / "high.wav", {96000, 1, 96000, 1000, 0.5}, 24);
    ASSERT_FALSE(convert("high.wav", "high.m4a"));
    EXPECT_EQ(AVAudioFile(folder / "high.m4a").fileFormat().sampleRate(), 48000);
}

TEST_F(ConverterTest, convertsFromMP3) {
    const Tone tone{44100, 2, 44100, 1000, 0.5};
    // The MP3 input has to be encoded on the spot, so a machine without that encoder skips the
    // test and does not fail it.
    if (!encodeTone(folder / "in.mp3", tone, "libmp3lame", "mp3")) GTEST_SKIP() << "no libmp3lame encoder to make an MP3 file with";
    // One compressed input is taken both to PCM and to AAC.
    for (const char* to : {"from-mp3.wav", "from-mp3.m4a"}) {
        SCOPED_TRACE(to);
        ASSERT_FALSE(convert("in.mp3", to));
        const auto decoded = readAll(folder / to);
        EXPECT_EQ(decoded.sampleRate, 44100);
        EXPECT_NEAR(double(decoded.frames()), double(tone.frames), 2048 + 1152);
        for (const auto& channel : decoded.channels) {
            const auto middle = SignalAnalysis::slice(channel, 10000, 16384);
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, 44100), 1000, 3);
            EXPECT_NEAR(SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(middle, 1000, 44100)), SignalAnalysis::decibels(0.5), 1);
        }
    }
}

TEST_F(ConverterTest, readsAUFiles) {
    // The samples are read back from a 16-bit file, so they are already rounded to 16 bits and can
    // be compared exactly at the end.
    writeTone(folder / "in.caf", {8000, 1, 8000, 400, 0.5}, 16);
    // An AU file made here byte by byte: the header, then big-endian samples.
    const auto samples = readAll(folder / "in.caf").channels[0];
    // The magic word and the five 32-bit fields after it make 4 + 5 * 4 = 24 bytes, the data
    // offset written first. Then come the data size in bytes, encoding 3 (16-bit linear PCM), the
    // rate and the channel count.
    std::vector<char> bytes{'.', 's', 'n', 'd'};
    // Pushes the highest byte first: 24 becomes 0, 0, 0, 24.
    auto be32 = [&](uint32_t v) { for (int i = 3; i >= 0; --i) bytes.push_back(char(v >> (8 * i))); };
    be32(24), be32(uint32_t(samples.size() * 2)), be32(3), be32(8000), be32(1);
    for (float v : samples) {
        // Scaling by 32768 gets the stored integer back: 0.5 gives 16384, written as 0x40 0x00.
        // The peak of 0.5 keeps the result well inside int16_t.
        const auto s = int16_t(std::lround(v * 32768));
        bytes.push_back(char(s >> 8)), bytes.push_back(char(s));
    }
    writeBytes(folder / "in.au", bytes);
    ASSERT_FALSE(convert("in.au", "out.wav"));
    EXPECT_EQ(readAll(folder / "out.wav").channels[0], samples);
}

TEST_F(ConverterTest, refusesWithItsMessages) {
    writeTone(folder / "in.wav", {44100, 1, 1000, 440, 0.5}, 16);
    writeTone(folder / "in.m4a", {44100, 1, 1000, 440, 0.5}, 0);
    writeBytes(folder / "in.flac", {'f', 'L', 'a', 'C'});
    // Unlike FLAC, the sd2 extension passes the input format check, so this one byte of content
    // fails later, at opening.
    writeBytes(folder / "in.sd2", {'x'});
    struct Case {
        const char* from;
        const char* to;
        std::optional<SXConverter::Options> options;
        const char* message;
    };
    // Several rows differ in how far they get. WAV to WAV without options is refused as needless,
    // even as "same.WAV"; with a bit depth set it goes on, and writing onto the input is refused
    // instead. In the "wide.wav" row 2^31 channels of 4 bytes make 2^33 bytes a frame, which wraps
    // to 0 in 32 bits.
    const Case cases[] = {
        {"in.flac", "out.wav", std::nullopt, "The input file format isn't able to be processed."},
        {"in.wav", "same.WAV", std::nullopt, "No conversion is needed, formats are the same."},
        {"in.wav", "out.mp3", std::nullopt, "The output file format isn't able to be produced by this class."},
        {"in.m4a", "out.mp3", std::nullopt, "The output file format isn't able to be produced by this class."},
        {"in.wav", "in.wav", withFormat([](auto& o) { o.bitDepth = 24; }), "The output file can't be the input file."},
        {"in.wav", "out.flac", std::nullopt, "Output file must be caf, wav or aif."},
        {"in.sd2", "out.wav", std::nullopt, "Unable to open the input file."},
        {"missing.wav", "out.wav", std::nullopt, "Unable to open the input file."},
        {"in.wav", "odd.wav", withFormat([](auto& o) { o.bitDepth = 12; }), "Unable to create output file."},
        {"in.wav", "wide.wav", withFormat([](auto& o) { o.channels = 0x80000000u; o.bitDepth = 32; }), "The options are malformed."},
        {"in.wav", "none.wav", withFormat([](auto& o) { o.channels = 0; }), "The options are malformed."},
        {"in.wav", "nowhere/x.wav", withFormat([](auto& o) { o.bitDepth = 24; }), "Unable to create output file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const auto error = convert(c.from, c.to, c.options);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), SXSettings::frameworkIdentifier() + ".SXConverter.error");
        EXPECT_EQ(error->code(), 1);
        EXPECT_EQ(error->localizedDescription(), c.message);
    }
    // All 1000 frames must still be there, above all after the row that names the input as its own
    // output.
    EXPECT_EQ(AVAudioFile(folder / "in.wav").length(), 1000) << "the input was touched";
    EXPECT_FALSE(fs::exists(folder / "out.mp3"));

    // No input or output at all.
    std::optional<NSError> error;
    // The handler writes to a local that is read on the next line, so these refusals must be
    // reported before start or convertAsset returns.
    SXConverter::make(std::nullopt, url("x.wav"))->start([&](auto e) { error = e; });
    EXPECT_EQ(message(error), "Input file can't be nil.");
    SXConverter::make(url("in.wav"), std::nullopt)->convertAsset([&](auto e) { error = e; });
    EXPECT_EQ(message(error), "Output file can't be nil.");
}

// Compressed input and output with no audio to export: the platform gives no export session, which is reported
// at once.
TEST_F(ConverterTest, anExportWithoutASessionReportsIt) {
    writeBytes(folder / "noise.m4a", {'n', 'o', 'i', 's', 'e'});
    for (const char* from : {"missing.m4a", "noise.m4a"}) {
        SCOPED_TRACE(from);
        // Nothing waits for the handler here: a report that came after start returned would fail
        // the size check.
        std::vector<std::optional<NSError>> reports;
        SXConverter::make(url(from), url("out.m4a"))->start([&](std::optional<NSError> error) { reports.push_back(std::move(error)); });
        ASSERT_EQ(reports.size(), 1u) << "not reported";
        EXPECT_EQ(message(reports[0]), "Unable to create the export session.");
        EXPECT_FALSE(fs::exists(folder / "out.m4a"));
    }
}

namespace {

// Whether this process holds the file open.
bool isOpenHere(const fs::path& file) {
    std::error_code error;
    // The links under /proc/self/fd hold resolved absolute paths, so the file's path is resolved
    // too before it is compared. The error_code overloads keep a missing file, or a descriptor
    // closed during the walk, from throwing.
    const auto target = fs::canonical(file, error);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", error))
        if (fs::read_symlink(fd.path(), error) == target) return true;
    return false;
}

// Cuts its input short at the first reading of the options after the conversion has opened the input: every read
// past the cut fails.
class InputCutWhileOpen : public SXConverter {
public:
    // keepBytes is the size left after the cut, header included.
    InputCutWhileOpen(const URL& input, const URL& output, std::uintmax_t keepBytes)
        : SXConverter(input, output, std::nullopt), keepBytes_(keepBytes) {}
    // The converter reads its options through this virtual method while it works, which gives the
    // test a point to act at in the middle of a conversion.
    std::optional<Options> options() const override {
        const auto input = inputURL()->fileSystemPath();
        // Cutting before the input is open would only make it a shorter file from the start; cut_
        // limits the cut to one.
        if (!cut_ && isOpenHere(input)) {
            fs::resize_file(input, keepBytes_);
            cut_ = true;
        }
        return SXConverter::options();
    }
    bool cut() const { return cut_; }

private:
    std::uintmax_t keepBytes_;
    // Mutable because options() is const.
    mutable bool cut_ = false;
};

}  // namespace

// A read that fails in the middle of a PCM conversion is reported once, with nothing after it, and the older
// output stays as it was.
TEST_F(ConverterTest, aReadFailingMidwayInAPCMConversionIsReportedOnceAndKeepsTheOldOutput) {
    writeTone(folder / "in.wav", {44100, 2, 200000, 440, 0.5}, 16);
    writeBytes(folder / "out.caf", {'o', 'l', 'd'});
    // Stereo 16-bit frames take 4 bytes, so the samples fill 800000 bytes and the cut leaves about
    // 100000 of the 200000 frames.
    const auto half = fs::file_size(folder / "in.wav") / 2;
    std::vector<std::optional<NSError>> reports;
    auto converter = std::make_shared<InputCutWhileOpen>(url("in.wav"), url("out.caf"), half);
    converter->start([&](std::optional<NSError> error) { reports.push_back(std::move(error)); });
    // Without this check the test could go on although the cut was not made.
    ASSERT_TRUE(converter->cut());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(message(reports[0]), "Unable to read input file.");
    EXPECT_EQ(bytesOf(folder / "out.caf"), (std::vector<char>{'o', 'l', 'd'}));
}

// An asset conversion whose reader is cancelled, or whose input is cut short, while it copies: each is reported
// once, as no success, and the older output stays as it was. Its input takes seconds to encode, so the
// conversion is still copying when the test acts on it, microseconds after start returns.
TEST_F(ConverterTest, anAssetConversionStoppedMidwayReportsWhyAndKeepsTheOldOutput) {
    struct Case {
        const char* what;
        std::function<void(SXConverter&)> stop;
        const char* message;
    };
    // Each stop acts on the running conversion: one through its reader, the other through the
    // input file, of which an eighth remains.
    const Case cases[] = {
        {"cancelled", [](SXConverter& c) { c.reader()->cancelReading(); }, "Conversion cancelled"},
        {"cut short", [this](SXConverter&) { fs::resize_file(folder / "in.wav", fs::file_size(folder / "in.wav") / 8); },
         "ended before the frames its header announced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, since the second cuts it: 90 seconds, or 3969000 frames.
        writeTone(folder / "in.wav", {44100, 2, 44100 * 90, 440, 0.5}, 16);
        writeBytes(folder / "out.m4a", {'o', 'l', 'd'});
        OSLogCapture capture;
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto done = std::make_shared<std::promise<std::optional<NSError>>>();
        auto converter = SXConverter::make(url("in.wav"), url("out.m4a"));
        converter->start([calls, done](std::optional<NSError> error) {
            if (calls->fetch_add(1) == 0) done->set_value(std::move(error));
        });
        // Reading has started by the time start returns; the copy goes on on the converter's queue.
        ASSERT_TRUE(converter->reader());
        // Had the conversion already reported, stopping it would prove nothing, so the test ends
        // here with that reason.
        ASSERT_EQ(calls->load(), 0) << "the conversion ended before the test could stop it";
        c.stop(*converter);
        auto future = done->get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto error = future.get();
        EXPECT_TRUE(error) << "reported as a success";
        // Searched for as a part, since the error may put more text around these words.
        EXPECT_NE(message(error).find(c.message), std::string::npos) << message(error);
        EXPECT_EQ(calls->load(), 1);
        EXPECT_EQ(bytesOf(folder / "out.m4a"), (std::vector<char>{'o', 'l', 'd'}));
    }
}

TEST_F(ConverterTest, optionsAndExistingOutputs) {
    SXConverter::Options options;
    EXPECT_EQ(options.bitRate(), 128000u);
    options.setBitRate(32000);
    // 32000 is raised to 64000, the lowest rate the setter gives here.
    EXPECT_EQ(options.bitRate(), 64000u);
    EXPECT_TRUE(options.eraseFile);

    writeTone(folder / "in.wav", {44100, 1, 4410, 440, 0.5}, 16);
    writeBytes(folder / "out.m4a", {'o', 'l', 'd'});
    options.eraseFile = false;
    EXPECT_EQ(message(convert("in.wav", "out.m4a", options)),
              "The output file exists already. You need to choose a unique URL or delete the file.");
    // The refusal must leave the three bytes of "old" in place.
    EXPECT_EQ(bytesOf(folder / "out.m4a").size(), 3u);
    options.eraseFile = true;
    OSLogCapture capture;
    ASSERT_FALSE(convert("in.wav", "out.m4a", options));
    // More than 4000 of the 4410 frames is enough, as AAC need not keep the exact length; the PCM
    // output below must have all 4410.
    EXPECT_GT(AVAudioFile(folder / "out.m4a").length(), 4000);
    bool warned = false;
    for (const auto& entry : capture.entries()) warned |= entry.text.find("Warning: removing existing file at ") != std::string::npos;
    EXPECT_TRUE(warned);
    // The PCM conversion replaces its output whatever eraseFile says.
    writeBytes(folder / "out.caf", {'o', 'l', 'd'});
    options.eraseFile = false;
    ASSERT_FALSE(convert("in.wav", "out.caf", options));
    EXPECT_EQ(AVAudioFile(folder / "out.caf").length(), 4410);
    // Pins the number of accepted input formats, so a change to that list has to be made here too.
    EXPECT_EQ(SXConverter::inputFormats().size(), 15u);
    // Neither file exists, so the answer comes from the URL's extension: in either case for MP4,
    // and false for aac.
    EXPECT_TRUE(SXConverter::isCompressed(url("x.MP4")));
    EXPECT_FALSE(SXConverter::isCompressed(url("x.aac")));
}
