// Asset export, and asset reading into asset writing: what the framework's export and converter stand on.
#include "AVAssetExportSession.h"
#include "AVAssetReader.h"
#include "AVAssetWriter.h"
#include "AVAudioFile.h"
#include "AudioTestFiles.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <future>

namespace fs = std::filesystem;
using namespace AudioTestFiles;

namespace {

// Gives each test its own folder and the two steps the exports share: session sets an export up,
// and run carries it out and waits.
class AssetTest : public ::testing::Test {
protected:
    ScratchFolder folder{"assets"};
    URL url(const std::string& name) const { return URL::fileURLWithPath(folder / name); }

    // Runs an export to its end.
    static void run(const std::shared_ptr<AVAssetExportSession>& session) {
        // The export ends on a callback, so the test blocks on a future for at most 30 seconds.
        // This only establishes that it ended; whether it completed or failed is for the caller to
        // read from the status.
        std::promise<void> ended;
        session->exportAsynchronously([&] { ended.set_value(); });
        ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    // Gives null when the asset or the preset is refused, before any output is set. Without a
    // range the whole asset is exported.
    std::shared_ptr<AVAssetExportSession> session(const std::string& from, const char* preset, const std::string& to,
                                                  const AVFileType& type, CMTimeRange range = kCMTimeRangeInvalid) {
        auto s = AVAssetExportSession::make(AVURLAsset::make(url(from)), preset);
        if (!s) return nullptr;
        s->setOutputURL(url(to));
        s->setOutputFileType(type);
        s->setTimeRange(range);
        return s;
    }
};

}  // namespace

// Passthrough keeps linear PCM as it is: the frames of the range, exactly, in the source's sample format.
TEST_F(AssetTest, passthroughCopiesPCMFramesExactly) {
    const Tone tone{48000, 2, 48000, 700, 0.7};
    writeTone(folder / "source.wav", tone, 24);
    // The source is read back from its file, so the comparison is with the samples as stored in 24
    // bits and not with the computed tone.
    const auto source = readAll(folder / "source.wav");
    struct Case {
        const char* name;
        AVFileType type;
    };
    // The three containers do not all store their samples in the same byte order, so the decoded
    // frames are compared and not the bytes of the files.
    const Case cases[] = {{"cut.caf", AVFileTypeCoreAudioFormat}, {"cut.aif", AVFileTypeAIFF}, {"cut.wav", AVFileTypeWAVE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From 0.1 to 0.2 seconds at 48 kHz is frames 4800 to 9600, so the cut has 4800 frames and
        // its frame f is source frame 4800 + f.
        auto s = session("source.wav", AVAssetExportPresetPassthrough, c.name, c.type,
                         CMTimeRangeFromTimeToTime(CMTimeMake(4800, 48000), CMTimeMake(9600, 48000)));
        ASSERT_TRUE(s);
        run(s);
        ASSERT_EQ(s->status(), AVAssetExportSessionStatus::completed) << (s->error() ? s->error()->description() : "");
        AVAudioFile file(folder / c.name);
        EXPECT_EQ(file.fileDataFormat().mBitsPerChannel, 24u);
        const auto cut = readAll(folder / c.name);
        ASSERT_EQ(cut.frames(), 4800);
        // A step of 97 checks 50 frames in each channel, spread over the whole cut.
        for (int ch = 0; ch < 2; ++ch)
            for (int f = 0; f < 4800; f += 97) ASSERT_EQ(cut.channels[ch][f], source.channels[ch][4800 + f]) << f;
    }
}

TEST_F(AssetTest, encodesAndRemuxesM4AFiles) {
    const Tone tone{44100, 1, 44100, 1000, 0.5};
    writeTone(folder / "source.wav", tone, 16);
    auto encode = session("source.wav", AVAssetExportPresetAppleM4A, "whole.m4a", AVFileTypeAppleM4A);
    run(encode);
    ASSERT_EQ(encode->status(), AVAssetExportSessionStatus::completed);
    const auto encoded = readAll(folder / "whole.m4a");
    EXPECT_EQ(encoded.sampleRate, 44100);
    // AAC codes sound in packets of 1024 frames, so the length may differ from the source by up to
    // two packets.
    EXPECT_NEAR(double(encoded.frames()), 44100, 2048);
    // The coding is lossy, so pitch is checked instead of samples, on a stretch away from the
    // edges of the file.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(SignalAnalysis::slice(encoded.channels[0], 10000, 20000), 44100), 1000, 2);

    // Passthrough copies packets: the whole file as it is, a range cut at packet boundaries around it.
    auto copy = session("whole.m4a", AVAssetExportPresetPassthrough, "copy.mp4", AVFileTypeAppleM4A);
    run(copy);
    ASSERT_EQ(copy->status(), AVAssetExportSessionStatus::completed);
    // Exact equality holds only because the packets were copied; encoding the sound a second time
    // would change the samples.
    EXPECT_EQ(readAll(folder / "copy.mp4").channels, encoded.channels);
    auto cut = session("whole.m4a", AVAssetExportPresetPassthrough, "cut.m4a", AVFileTypeAppleM4A,
                       CMTimeRangeFromTimeToTime(CMTimeMake(11025, 44100), CMTimeMake(22050, 44100)));
    run(cut);
    ASSERT_EQ(cut->status(), AVAssetExportSessionStatus::completed);
    // The range asks for 11025 frames, but packets cannot be split. Counting from frame 0, it
    // starts inside packet 10 and ends inside packet 21, and those 12 packets hold 12288 frames.
    // The bounds allow one packet less or two more than the range.
    const auto frames = readAll(folder / "cut.m4a").frames();
    EXPECT_GE(frames, 11025 - 1024);
    EXPECT_LE(frames, 11025 + 2 * 1024);
}

// An export writes beside its output and takes its place only when complete: a failed one leaves the old
// file whole, a successful one replaces it, and neither leaves anything else behind.
TEST_F(AssetTest, anOutputIsReplacedOnlyByASuccessfulExport) {
    writeTone(folder / "source.wav", {44100, 1, 4410, 440, 0.5}, 16);
    // Three bytes that are no audio file stand in for the old output, so any write to it would
    // show.
    writeBytes(folder / "out.caf", {'o', 'l', 'd'});
    // Linear PCM passed through does not fit the M4A file type. The session can still be made; the
    // mismatch is reported only when the export runs.
    auto failing = session("source.wav", AVAssetExportPresetPassthrough, "out.caf", AVFileTypeAppleM4A);
    run(failing);
    EXPECT_EQ(failing->status(), AVAssetExportSessionStatus::failed);
    ASSERT_TRUE(failing->error());
    EXPECT_EQ(bytesOf(folder / "out.caf"), (std::vector<char>{'o', 'l', 'd'}));

    // The source has 4410 frames, so a range from 5000 to 6000 lies wholly past its end. An export
    // with nothing to write counts as failed and must not replace the old file with an empty one.
    auto empty = session("source.wav", AVAssetExportPresetPassthrough, "out.caf", AVFileTypeCoreAudioFormat,
                         CMTimeRangeFromTimeToTime(CMTimeMake(5000, 44100), CMTimeMake(6000, 44100)));
    run(empty);
    EXPECT_EQ(empty->status(), AVAssetExportSessionStatus::failed);
    EXPECT_EQ(bytesOf(folder / "out.caf").size(), 3u);

    auto replacing = session("source.wav", AVAssetExportPresetPassthrough, "out.caf", AVFileTypeCoreAudioFormat);
    run(replacing);
    EXPECT_EQ(replacing->status(), AVAssetExportSessionStatus::completed);
    EXPECT_EQ(AVAudioFile(folder / "out.caf").length(), 4410);
    // The two entries are source.wav and out.caf. The count is taken before words.txt is written
    // below, which would add a third.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path)) ++entries;
    EXPECT_EQ(entries, 2u) << "a temporary file was left";

    // An unsupported preset and a file that is no audio are refused when the session is made, with
    // a null result instead of a failed status.
    EXPECT_FALSE(AVAssetExportSession::make(AVURLAsset::make(url("source.wav")), "AVAssetExportPresetHighestQuality"));
    writeBytes(folder / "words.txt", {'h', 'i'});
    EXPECT_FALSE(AVAssetExportSession::make(AVURLAsset::make(url("words.txt")), AVAssetExportPresetPassthrough));
}

// Reading an asset's samples into a writer on its own queue, as the writer asks for them.
TEST_F(AssetTest, readerFeedsWriterUntilTheEnd) {
    const Tone tone{48000, 2, 30000, 600, 0.5};
    // The 30000 frames at 48 kHz last 0.625 seconds, which makes 15000 frames at the writer's 24
    // kHz.
    writeTone(folder / "source.caf", tone, 32, true);
    auto reader = AVAssetReader::make(AVURLAsset::make(url("source.caf")));
    auto output = AVAssetReaderTrackOutput::make(reader->asset()->tracks().front());
    ASSERT_TRUE(reader->canAddOutput(output));
    reader->addOutput(output);
    // The track already has its output in this reader, so a second one for it is refused.
    EXPECT_FALSE(reader->canAddOutput(AVAssetReaderTrackOutput::make(reader->asset()->tracks().front())));

    auto writer = AVAssetWriter::make(url("mono.wav"), AVFileTypeWAVE);
    // These settings differ from the source in rate, channel count and bit depth, so the writer's
    // input has to convert what is appended to it.
    auto input = AVAssetWriterInput::make(AVMediaTypeAudio, {{AVFormatIDKey, kAudioFormatLinearPCM},
                                                             {AVSampleRateKey, 24000},
                                                             {AVNumberOfChannelsKey, 1},
                                                             {AVLinearPCMBitDepthKey, 16}});
    ASSERT_TRUE(writer->canAddInput(input));
    writer->addInput(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(kCMTimeZero);
    ASSERT_TRUE(reader->startReading());
    std::promise<void> finished;
    // The block runs on the writer's queue and may be called many times: when the input has enough
    // for now the loop ends and the block returns, to be called again when more is wanted. It uses
    // the test's variables by reference, so the test waits below for the end.
    input->requestMediaDataWhenReady(DispatchQueue::make("reader-to-writer"), [&] {
        while (input->isReadyForMoreMediaData()) {
            if (auto buffer = output->copyNextSampleBuffer()) {
                input->append(buffer);
                continue;
            }
            // A null buffer means the reader has no more samples. The input is marked as finished
            // before the writer is told to finish, and the return keeps the loop from asking the
            // reader again.
            input->markAsFinished();
            writer->finishWriting([&] { finished.set_value(); });
            return;
        }
    });
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::completed);
    EXPECT_EQ(writer->status(), AVAssetWriterStatus::completed);
    const auto written = readAll(folder / "mono.wav");
    EXPECT_NEAR(double(written.frames()), 15000, 1);
    // The pitch stays at 600 Hz only if the samples were really converted to 24 kHz; writing them
    // unconverted under that rate would halve it.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(SignalAnalysis::slice(written.channels[0], 2000, 10000), 24000), 600, 1);

    // The file must be new; a cancelled writer leaves none.
    auto again = AVAssetWriter::make(url("mono.wav"), AVFileTypeWAVE);
    again->addInput(AVAssetWriterInput::make(AVMediaTypeAudio, input->outputSettings()));
    // Making a writer for an existing file succeeds; the clash is reported by startWriting, which
    // returns false and sets the error.
    EXPECT_FALSE(again->startWriting());
    EXPECT_EQ(again->error()->code(), AVErrorFileAlreadyExists);
    auto cancelled = AVAssetWriter::make(url("gone.wav"), AVFileTypeWAVE);
    cancelled->addInput(AVAssetWriterInput::make(AVMediaTypeAudio, input->outputSettings()));
    // Writing has to start first, so that the cancel has an output to take away.
    ASSERT_TRUE(cancelled->startWriting());
    cancelled->cancelWriting();
    EXPECT_EQ(cancelled->status(), AVAssetWriterStatus::cancelled);
    EXPECT_FALSE(fs::exists(folder / "gone.wav"));
    // An unsupported file type and a missing source throw as soon as the writer or reader is made,
    // unlike the export session, which gives null for what it refuses.
    EXPECT_THROW(AVAssetWriter::make(url("x.ogg"), "org.xiph.ogg"), NSError);
    EXPECT_THROW(AVAssetReader::make(AVURLAsset::make(url("missing.wav"))), NSError);
}
