// Files made by name and from samples, and new files processed from a file: checked by analysis.
#include "SXAudioFile.h"

#include "AudioTestFiles.h"
#include "Bundle.h"
#include "FFmpegDecoding.h"
#include "FileManager.h"
#include "LongAudioFiles.h"
#include "OSLog.h"
#include "SXAudioFileBlocks.h"
#include "SXSettings.h"
#include "SampleRateConverter.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>

namespace fs = std::filesystem;
using namespace AudioTestFiles;
using Base = SXAudioFile::BaseDirectory;

namespace {

class AudioFileProcessingTest : public ::testing::Test {
protected:
    void SetUp() override { FileManager::defaultManager().setRootForTesting(folder.path); }
    void TearDown() override { FileManager::defaultManager().setRootForTesting(std::nullopt); }

    fs::path temp() const { return FileManager::defaultManager().temporaryDirectory().fileSystemPath(); }
    std::shared_ptr<SXAudioFile> source(const std::string& name, const Tone& tone, int bits = 32, bool isFloat = true) {
        writeTone(temp() / name, tone, bits, isFloat);
        return SXAudioFile::makeForReading(temp() / name);
    }
    bool logged(const std::string& text) const {
        for (const auto& entry : capture.entries())
            if (entry.text.find(text) != std::string::npos) return true;
        return false;
    }
    static void expectCannotCreate(const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "no error";
        } catch (const NSError& error) {
            EXPECT_EQ(error.domain(), NSURLErrorDomain);
            EXPECT_EQ(error.code(), -3000);
        }
    }

    ScratchFolder folder{"processing"};
    OSLogCapture capture;
};

}  // namespace

TEST_F(AudioFileProcessingTest, filesByNameAreInterleavedCAFFilesInTheirFolder) {
    nlohmann::json settings = SXSettings::audioFormat().settings();
    settings[AVLinearPCMIsNonInterleaved] = true;
    auto first = SXAudioFile::writeIn(Base::temp, std::nullopt, settings);
    auto second = SXAudioFile::writeIn(Base::temp, std::nullopt, settings);
    EXPECT_NE(first->url(), second->url());
    EXPECT_EQ(first->url().extension(), ".caf");
    EXPECT_EQ(first->url().parent_path(), temp());
    EXPECT_TRUE(first->fileFormat().isInterleaved());
    auto mix = SXAudioFile::writeIn(Base::documents, std::string("mix"), settings);
    EXPECT_EQ(mix->url(), FileManager::defaultManager().documentsDirectory().fileSystemPath() / "mix.caf");

    for (auto base : {Base::resources, Base::custom})
        expectCannotCreate([&] { SXAudioFile::writeIn(base, std::string("x"), settings); });
    expectCannotCreate([&] { SXAudioFile::writeIn(Base::temp, std::string("../escape"), settings); });
    expectCannotCreate([&] { SXAudioFile::writeIn(Base::temp, std::string("x"), nlohmann::json{{"bad", true}}); });
    EXPECT_TRUE(logged("Couldn't create an SXAudioFile "));
    EXPECT_FALSE(fs::exists(folder.path / "escape.caf"));

    Bundle::setMain(std::make_shared<Bundle>(folder.path, nlohmann::json::object()));
    writeTone(folder / "tone.wav", {44100, 1, 100, 440, 0.5}, 16);
    EXPECT_EQ(SXAudioFile::readFileName("tone.wav", Base::resources)->samplesCount(), 100);
    expectCannotCreate([&] { SXAudioFile::readFileName("tone", Base::resources); });
    Bundle::setMain(nullptr);
}

TEST_F(AudioFileProcessingTest, filesFromSamplesHoldThemAtTheirOwnFormat) {
    auto stereo = SXAudioFile::createFileFromFloats({std::vector<float>(1000, 0.25f), std::vector<float>(1200, -0.5f)},
                                                    Base::temp, "floats");
    stereo->close();
    auto back = readAll(stereo->url());
    EXPECT_EQ(back.sampleRate, SXSettings::audioFormat().sampleRate());
    ASSERT_EQ(back.channels.size(), 2u);
    EXPECT_EQ(back.frames(), 1000);
    EXPECT_EQ(back.channels[1][999], -0.5f);

    // Ragged or empty input is refused, and leaves no file.
    expectCannotCreate([&] { SXAudioFile::createFileFromFloats({std::vector<float>(10), std::vector<float>(5)}, Base::temp, "ragged"); });
    expectCannotCreate([&] { SXAudioFile::createFileFromFloats({}, Base::temp, "none"); });
    EXPECT_FALSE(fs::exists(temp() / "ragged.caf"));
    EXPECT_EQ(SXAudioFile::createFileFromFloats({{}}, Base::temp, "empty")->length(), 0);

    // A buffer's file takes the buffer's rate, channels and layout.
    for (auto common : {AVAudioCommonFormat::pcmFormatFloat32, AVAudioCommonFormat::pcmFormatInt16}) {
        auto buffer = AVAudioPCMBuffer::make(*AVAudioFormat::make(common, 48000, 1, false), 480);
        buffer->setFrameLength(480);
        auto file = SXAudioFile::fromAVAudioPCMBuffer(*buffer, Base::temp, "buffer");
        EXPECT_EQ(file->sampleRate(), 48000);
        EXPECT_EQ(file->channelCount(), 1u);
        EXPECT_EQ(file->length(), 480);
    }
}

TEST_F(AudioFileProcessingTest, normalisingBringsThePeakToTheLevelAtTheSourcesFormat) {
    auto quiet = source("quiet.wav", {48000, 2, 9600, 440, 0.5});  // -6 dBFS, at a rate the framework does not use
    auto full = quiet->normalized(Base::temp, "full", 0);
    EXPECT_EQ(full->sampleRate(), 48000);
    EXPECT_EQ(full->channelCount(), 2u);
    EXPECT_EQ(full->samplesCount(), 9600);
    EXPECT_NEAR(full->maxLevel(), 0, 0.01);
    auto same = quiet->normalized(Base::temp, "same", -6.0206f);
    EXPECT_NEAR(same->maxLevel(), quiet->maxLevel(), 0.01);

    // Read as integers, the source still has its level: it is not taken for silence.
    writeTone(temp() / "ints.wav", {44100, 1, 4410, 440, 0.25}, 16);
    SXAudioFile ints(temp() / "ints.wav", AVAudioCommonFormat::pcmFormatInt16, false);
    EXPECT_NEAR(ints.normalized(Base::temp, "fromInts", -1)->maxLevel(), -1, 0.01);

    auto silent = source("silent.wav", {44100, 1, 1000, 440, 0.0});
    auto copy = silent->normalized(Base::temp, "silentCopy", 0);
    EXPECT_TRUE(logged("WARNING SXAudioFile: cannot normalize a silent file"));
    EXPECT_EQ(copy->samplesCount(), 1000);
    EXPECT_EQ(copy->maxLevel(), SXAudioFile::noLevel);

    auto empty = source("empty.wav", {44100, 1, 0, 440, 0.5});
    EXPECT_EQ(empty->normalized(Base::temp, "emptyCopy", 0)->samplesCount(), 0);
    EXPECT_TRUE(logged("WARNING SXAudioFile: cannot normalize an empty file"));
}

TEST_F(AudioFileProcessingTest, reversingTurnsEachChannelAround) {
    auto file = source("stereo.wav", {44100, 2, 5000, 300, 0.5});
    const auto& original = *file->floatChannelData();
    auto reversed = file->reversed(Base::temp, "reversed");
    EXPECT_EQ(reversed->sampleRate(), 44100);
    const auto& backwards = *reversed->floatChannelData();
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(backwards[c].size(), 5000u);
        EXPECT_TRUE(std::equal(backwards[c].begin(), backwards[c].end(), original[c].rbegin()));
    }
    EXPECT_EQ(*reversed->reversed(Base::temp, "twice")->floatChannelData(), original);

    // A source read as integers is reversed from its samples, not from an empty view.
    SXAudioFile ints(temp() / "stereo.wav", AVAudioCommonFormat::pcmFormatInt32, true);
    auto fromInts = ints.reversed(Base::temp, "fromInts");
    EXPECT_EQ((*fromInts->floatChannelData())[1], backwards[1]);
}

TEST_F(AudioFileProcessingTest, extractionCutsRangesAndRefusesEmptyOnes) {
    auto file = source("ramp.wav", {44100, 1, 100, 300, 0.5});
    const auto& samples = (*file->floatChannelData())[0];
    struct Range {
        int64_t from, to, first, frames;
    };
    const Range ranges[] = {{10, 20, 10, 10}, {-10, 20, 10, 10}, {0, 0, 0, 100}, {90, 5000, 90, 10}, {95, 0, 95, 5}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.from) + " ... " + std::to_string(r.to));
        auto cut = file->extracted(r.from, r.to, Base::temp, "cut");
        ASSERT_EQ(cut->samplesCount(), r.frames);
        EXPECT_EQ(cut->sampleRate(), 44100);
        EXPECT_EQ((*cut->floatChannelData())[0].front(), samples[std::size_t(r.first)]);
    }
    for (auto [from, to] : {std::pair<int64_t, int64_t>{100, 0}, {20, 10}, {std::numeric_limits<int64_t>::min(), 0}, {-200, 0}}) {
        capture.clear();
        expectCannotCreate([&] { file->extracted(from, to, Base::temp, "refused"); });
        EXPECT_TRUE(logged("ERROR SXAudioFile: cannot extract, from must be less than to"));
    }
}

// Appending converts the appended file to the first one's rate and channels: a 44.1 kHz mono tone after a
// 48 kHz one keeps its frequency and its duration.
TEST_F(AudioFileProcessingTest, appendingConvertsTheSecondFileToTheFirstsFormat) {
    auto first = source("first.wav", {48000, 1, 24000, 1000, 0.5}, 16, false);
    auto second = source("second.wav", {44100, 1, 44100, 1500, 0.5}, 32, true);
    auto joined = first->appendedBy(second, Base::temp, "joined");
    EXPECT_TRUE(logged("WARNING SXAudioFile.append: appended file should be of same format as source file"));
    EXPECT_TRUE(logged("SXAudioFile.append: appended file has been successfully converted"));
    EXPECT_EQ(joined->sampleRate(), 48000);
    EXPECT_EQ(joined->channelCount(), 1u);
    const auto& data = (*joined->floatChannelData())[0];
    EXPECT_NEAR(double(data.size()), 24000 + 48000, 1);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 24000, (*first->floatChannelData())[0].begin()));
    const auto tail = SignalAnalysis::slice(data, 24000 + 4000, 32768);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(tail, 48000), 1500, 1);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(tail, 1500, 48000), 0.5, 0.01);

    // The first file is read as it is, never converted, and no line says it was: also one read as integers.
    SXAudioFile ints(temp() / "first.wav", AVAudioCommonFormat::pcmFormatInt32, true);
    capture.clear();
    EXPECT_EQ(ints.appendedBy(second, Base::temp, "fromInts")->samplesCount(), joined->samplesCount());
    EXPECT_TRUE(logged("SXAudioFile.append: appended file has been successfully converted"));
    EXPECT_FALSE(logged("SXAudioFile.append: source file has been successfully converted"));

    // Equal formats join as they are, also in a channel count the framework does not use; a mono file
    // after a stereo one sounds in both channels.
    auto monoAgain = first->appendedBy(first, Base::temp, "twice");
    EXPECT_EQ(monoAgain->samplesCount(), 48000);
    auto stereo = source("stereo.wav", {48000, 2, 1000, 1000, 0.5});
    auto widened = stereo->appendedBy(first, Base::temp, "widened");
    ASSERT_EQ(widened->channelCount(), 2u);
    EXPECT_EQ((*widened->floatChannelData())[1][1000 + 7], (*first->floatChannelData())[0][7]);
    std::size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(temp())) leftovers += entry.path().stem().string().size() == 36;
    EXPECT_EQ(leftovers, 0u) << "temporary copies were left";
    expectCannotCreate([&] { first->appendedBy(second, Base::resources, "x"); });
}

TEST_F(AudioFileProcessingTest, theAssetIsTheFilesOwn) {
    auto file = source("asset.wav", {44100, 1, 100, 440, 0.5});
    auto asset = file->avAsset();
    EXPECT_EQ(asset, file->avAsset());
    EXPECT_EQ(asset->url().fileSystemPath(), file->url());
    ASSERT_EQ(asset->tracks(AVMediaTypeAudio).size(), 1u);
    EXPECT_EQ(asset->tracks().front()->totalFrames(), 100);
    EXPECT_FALSE(file->currentExportSession());
}

namespace {

using LongAudioFiles::ResidentMemory;

// Counts the samples of a written file that differ from `expected(frame, channel)`, reading it a block at a time.
std::size_t mismatchesIn(const fs::path& path, int64_t frames, const std::function<float(int64_t, uint32_t)>& expected) {
    SXAudioFileBlocks file(path);
    EXPECT_EQ(file.frames(), frames);
    std::size_t wrong = 0;
    SXAudioFile::ChannelData block;
    for (int64_t at = 0; at < file.frames(); at += SXAudioFileBlocks::kBlockFrames) {
        const auto n = AVAudioFrameCount(std::min<int64_t>(SXAudioFileBlocks::kBlockFrames, file.frames() - at));
        file.read(at, n, block);
        for (uint32_t c = 0; c < block.size(); ++c)
            for (AVAudioFrameCount i = 0; i < n; ++i) wrong += block[c][i] != expected(at + i, c);
    }
    return wrong;
}

// Runs an operation on a source made fresh (nothing of it in memory) and returns its result; the peak of what the
// process holds meanwhile must stay near where it was.
std::shared_ptr<SXAudioFile> inLittleMemory(const fs::path& source, std::size_t bound,
                                            const std::function<std::shared_ptr<SXAudioFile>(SXAudioFile&)>& operation) {
    auto file = SXAudioFile::makeForReading(source);
    const bool measured = ResidentMemory::meaningful() && ResidentMemory::resetPeak();
    const std::size_t before = ResidentMemory::currentBytes();
    auto result = operation(*file);
    if (measured) {
        EXPECT_LT(ResidentMemory::peakGrowthSince(before), bound);
    }
    return result;
}

}  // namespace

// A three-minute stereo file (69 MB of floats) is processed a block at a time: each result holds the samples the
// operation asks for, and the process never holds the file.
TEST_F(AudioFileProcessingTest, longFilesAreProcessedInBlocksInLittleMemory) {
    const int64_t frames = 48000 * 180;
    const auto path = temp() / "long.wav";
    LongAudioFiles::writePatternWav(path, 48000, 2, frames);
    const std::size_t bound = 32u << 20;
    auto pattern = LongAudioFiles::patternValue;

    auto reversed = inLittleMemory(path, bound, [](SXAudioFile& f) { return f.reversed(Base::temp, "reversed"); });
    EXPECT_EQ(mismatchesIn(reversed->url(), frames, [&](int64_t f, uint32_t c) { return pattern(frames - 1 - f, c); }), 0u);

    auto cut = inLittleMemory(path, bound, [](SXAudioFile& f) { return f.extracted(100000, 4000000, Base::temp, "cut"); });
    EXPECT_EQ(mismatchesIn(cut->url(), 3900000, [&](int64_t f, uint32_t c) { return pattern(100000 + f, c); }), 0u);

    auto twice = inLittleMemory(path, bound, [](SXAudioFile& f) {
        auto again = SXAudioFile::makeForReading(f.url());
        return f.appendedBy(again, Base::temp, "twice");
    });
    EXPECT_EQ(mismatchesIn(twice->url(), 2 * frames, [&](int64_t f, uint32_t c) { return pattern(f % frames, c); }), 0u);

    // The pattern peaks at 16383 / 32768: normalising to full scale scales every sample by one gain.
    auto loud = inLittleMemory(path, bound, [](SXAudioFile& f) { return f.normalized(Base::temp, "loud", 0); });
    const float gain = float(1.0 / std::pow(10.0, double(20.0f * std::log10(16383.0f / 32768.0f)) / 20.0));
    EXPECT_EQ(mismatchesIn(loud->url(), frames, [&](int64_t f, uint32_t c) { return pattern(f, c) * gain; }), 0u);
}

// Read from disk a block at a time or from the float view in memory, the operations give the same samples; and a
// converted append gives what converting the whole appended file at once gives.
TEST_F(AudioFileProcessingTest, blocksFromDiskEqualTheInMemoryResults) {
    const int64_t frames = 3 * SXAudioFileBlocks::kBlockFrames + 1234;
    const auto path = temp() / "blocks.wav";
    LongAudioFiles::writePatternWav(path, 48000, 2, frames);
    const std::function<std::shared_ptr<SXAudioFile>(SXAudioFile&, const std::string&)> operations[] = {
        [](SXAudioFile& f, const std::string& n) { return f.normalized(Base::temp, n, -3); },
        [](SXAudioFile& f, const std::string& n) { return f.reversed(Base::temp, n); },
        [](SXAudioFile& f, const std::string& n) { return f.extracted(70000, 150000, Base::temp, n); },
    };
    for (const auto& operation : operations) {
        auto fromDisk = operation(*SXAudioFile::makeForReading(path), "disk");
        auto inMemory = SXAudioFile::makeForReading(path);
        ASSERT_TRUE(inMemory->floatChannelData());
        auto fromMemory = operation(*inMemory, "memory");
        EXPECT_EQ(*fromDisk->floatChannelData(), *fromMemory->floatChannelData());
    }

    // 44.1 kHz mono after 48 kHz stereo: the appended part is the whole mono file converted at once, on both sides.
    writeTone(temp() / "mono.wav", {44100, 1, 2 * SXAudioFileBlocks::kBlockFrames + 777, 1500, 0.5}, 32, true);
    auto mono = SXAudioFile::makeForReading(temp() / "mono.wav");
    auto joined = SXAudioFile::makeForReading(path)->appendedBy(mono, Base::temp, "joined");
    const auto converted = SampleRateConverter::convert(*SXAudioFile::makeForReading(mono->url())->floatChannelData(), 44100, 48000);
    const auto& data = *joined->floatChannelData();
    ASSERT_EQ(data[0].size(), std::size_t(frames) + converted[0].size());
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(converted[0].begin(), converted[0].end(), data[c].begin() + frames)) << c;
}

// A source past what a whole-file buffer may hold (1 GiB of floats; here a sparse file on disk) still gives its
// samples: extraction reads only the range asked for.
TEST_F(AudioFileProcessingTest, aSourceLongerThanAWholeFileBufferIsStillRead) {
    const int64_t frames = int64_t(SXAudioFile::maximumBufferBytes / 8) + 48000;
    const int64_t marked = 1000;
    const auto path = temp() / "huge.wav";
    LongAudioFiles::writeSparseWav(path, 48000, 2, frames, marked);
    auto source = SXAudioFile::makeForReading(path);
    ASSERT_EQ(source->samplesCount(), frames);
    auto head = source->extracted(0, marked, Base::temp, "head");
    EXPECT_EQ(mismatchesIn(head->url(), marked, LongAudioFiles::patternValue), 0u);
    auto tail = source->extracted(frames - marked, 0, Base::temp, "tail");
    EXPECT_EQ(mismatchesIn(tail->url(), marked, [&](int64_t f, uint32_t c) { return LongAudioFiles::patternValue(frames - marked + f, c); }), 0u);
}

namespace {

// An operation into a named result, run directly or as a background job (waited for, its error rethrown).
struct NamedOperation {
    const char* label;
    std::function<std::shared_ptr<SXAudioFile>(SXAudioFile&, const std::string&)> run;
    int sourceOpens = 1;  // how often the operation opens its source's samples
};

std::shared_ptr<SXAudioFile> outcomeOf(const std::function<void(SXAudioFile::CompletionHandler)>& submit) {
    auto outcome = std::make_shared<std::promise<std::pair<std::shared_ptr<SXAudioFile>, std::optional<NSError>>>>();
    auto future = outcome->get_future();
    submit([outcome](std::shared_ptr<SXAudioFile> file, std::optional<NSError> error) {
        outcome->set_value({std::move(file), std::move(error)});
    });
    if (future.wait_for(std::chrono::minutes(2)) != std::future_status::ready) throw std::runtime_error("the job never ended");
    auto [file, error] = future.get();
    if (error) throw *error;
    return file;
}

// Each operation in both forms; append joins the source to itself, so that both of its inputs are the destination.
const NamedOperation everyOperation[] = {
    {"normalized", [](SXAudioFile& f, const std::string& n) { return f.normalized(Base::temp, n, -3); }},
    {"reversed", [](SXAudioFile& f, const std::string& n) { return f.reversed(Base::temp, n); }},
    {"extracted", [](SXAudioFile& f, const std::string& n) { return f.extracted(1000, 0, Base::temp, n); }},
    {"appendedBy", [](SXAudioFile& f, const std::string& n) { return f.appendedBy(f.shared_from_this(), Base::temp, n); }, 2},
    {"normalizeAsynchronously",
     [](SXAudioFile& f, const std::string& n) {
         return outcomeOf([&](auto done) { f.normalizeAsynchronously(Base::temp, n, -3, done); });
     }},
    {"reverseAsynchronously",
     [](SXAudioFile& f, const std::string& n) { return outcomeOf([&](auto done) { f.reverseAsynchronously(Base::temp, n, done); }); }},
    {"extractAsynchronously",
     [](SXAudioFile& f, const std::string& n) {
         return outcomeOf([&](auto done) { f.extractAsynchronously(1000, 0, Base::temp, n, done); });
     }},
    {"appendAsynchronously",
     [](SXAudioFile& f, const std::string& n) {
         return outcomeOf([&](auto done) { f.appendAsynchronously(f.shared_from_this(), Base::temp, n, done); });
     },
     2},
};

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A result named like its source, in the source's folder, replaces the source with the whole result: the same
// samples as the operation gives under another name. Nothing else is left in the folder.
TEST_F(AudioFileProcessingTest, anOperationIntoItsSourcesOwnNameReplacesTheSourceWithTheWholeResult) {
    const auto path = temp() / "take.caf";
    for (const auto& operation : everyOperation) {
        SCOPED_TRACE(operation.label);
        writeTone(path, {48000, 2, 3 * SXAudioFileBlocks::kBlockFrames + 1234, 300, 0.5}, 32, true);
        const auto expected = readAll(operation.run(*SXAudioFile::makeForReading(path), "expected")->url());
        auto result = operation.run(*SXAudioFile::makeForReading(path), "take");
        EXPECT_EQ(result->url(), path);
        const auto replaced = readAll(path);
        EXPECT_EQ(replaced.sampleRate, expected.sampleRate);
        EXPECT_EQ(replaced.channels, expected.channels);
        EXPECT_EQ(filesIn(temp()), (std::vector<std::string>{"expected.caf", "take.caf"}));
        fs::remove(temp() / "expected.caf");
    }
    // The empty name is a file name too: ".caf".
    writeTone(temp() / "dot.caf", {48000, 1, 1000, 300, 0.5}, 32, true);
    fs::rename(temp() / "dot.caf", temp() / ".caf");
    EXPECT_EQ(SXAudioFile::makeForReading(temp() / ".caf")->reversed(Base::temp, "")->samplesCount(), 1000);
}

namespace {

// A source whose data is cut away once the operation has opened it (at its `opens`-th opening): its reading then
// fails in the middle, after the result has taken its first block.
class CutAfterOpening : public SXAudioFile {
public:
    CutAfterOpening(const fs::path& path, int opens) : SXAudioFile(path), opensLeft_(opens) {}
    std::unique_ptr<SXAudioFileBlocks> sampleBlocks() override {
        auto blocks = SXAudioFile::sampleBlocks();
        if (--opensLeft_ == 0) fs::resize_file(url(), 44 + 4 * SXAudioFileBlocks::kBlockFrames);  // one stereo block left
        return blocks;
    }

private:
    int opensLeft_;
};

}  // namespace

// A source cut short while it is read is an error for every operation, and the destination stays as it was: no
// file, an older file of that name, or the source itself, byte for byte.
TEST_F(AudioFileProcessingTest, aSourceCutShortIsAnErrorAndLeavesTheDestinationAsItWas) {
    // WAV data under the name results take (files are opened by their content), so that it can be a destination.
    const auto path = temp() / "cut.caf";
    const auto older = temp() / "older.caf";
    for (const auto& operation : everyOperation) {
        for (const char* destination : {"result", "older", "cut"}) {
            SCOPED_TRACE(std::string(operation.label) + " into " + destination);
            LongAudioFiles::writePatternWav(path, 48000, 2, 4 * SXAudioFileBlocks::kBlockFrames);
            writeTone(older, {44100, 1, 100, 440, 0.5}, 16);
            auto cutBytes = bytesOf(path);
            cutBytes.resize(44 + 4 * SXAudioFileBlocks::kBlockFrames);
            const auto olderBytes = bytesOf(older);
            auto source = std::make_shared<CutAfterOpening>(path, operation.sourceOpens);
            EXPECT_THROW(operation.run(*source, destination), NSError);
            EXPECT_EQ(bytesOf(path), cutBytes);
            EXPECT_EQ(bytesOf(older), olderBytes);
            EXPECT_EQ(filesIn(temp()), (std::vector<std::string>{"cut.caf", "older.caf"}));
        }
    }
}

// Reversing a compressed file decodes it once, in order: read backwards a block at a time, each block would cost a
// restart of the decoder and a preroll's decoding more. The result is its decoded samples backwards, and nothing of
// the work is left in the temporary folder.
TEST_F(AudioFileProcessingTest, reversingACompressedFileDecodesItOnce) {
    constexpr uint64_t kAACPacketFrames = 1024;
    const auto path = temp() / "coded.m4a";
    for (int64_t blocks : {2, 8}) {
        SCOPED_TRACE(blocks);
        writeTone(path, {44100, 2, blocks * SXAudioFileBlocks::kBlockFrames + 1000, 440, 0.5}, 0);
        const auto decoded = readAll(path);
        auto source = SXAudioFile::makeForReading(path);
        const uint64_t decodedBefore = FFmpegDecoding::framesDecoded();
        auto reversed = source->reversed(Base::temp, "reversed");
        const uint64_t decodedFrames = FFmpegDecoding::framesDecoded() - decodedBefore;
        // Besides the samples, only the encoder's priming and the padding of its last packet are decoded.
        EXPECT_LE(decodedFrames, decoded.channels[0].size() + 2 * kAACPacketFrames);
        const auto backwards = readAll(reversed->url());
        ASSERT_EQ(backwards.channels.size(), 2u);
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(backwards.channels[c].size(), decoded.channels[c].size());
            EXPECT_TRUE(std::equal(backwards.channels[c].begin(), backwards.channels[c].end(), decoded.channels[c].rbegin()));
        }
        EXPECT_EQ(filesIn(temp()), (std::vector<std::string>{"coded.m4a", "reversed.caf"}));
    }
}

// The long form (SX_LONG_TESTS=1): the four operations on a source of more than 1 GiB of floats, each in little
// memory and equal to what the source holds. Prints how long each took.
TEST_F(AudioFileProcessingTest, longFormEveryOperationPastAGigabyte) {
    if (!LongAudioFiles::longTestsEnabled()) {
        GTEST_SKIP() << "set SX_LONG_TESTS=1 to run";
    }
    const int64_t frames = int64_t(SXAudioFile::maximumBufferBytes / 8) + 48000;
    const int64_t marked = 100000;
    const auto path = temp() / "huge.wav";
    LongAudioFiles::writeSparseWav(path, 48000, 2, frames, marked);
    auto expected = [&](int64_t f, uint32_t c) {
        return f < marked || f >= frames - marked ? LongAudioFiles::patternValue(f, c) : 0.0f;
    };
    struct Run {
        const char* name;
        std::function<std::shared_ptr<SXAudioFile>(SXAudioFile&)> operation;
        int64_t frames;
        std::function<float(int64_t, uint32_t)> sample;
    };
    const float gain = float(1.0 / std::pow(10.0, double(20.0f * std::log10(16383.0f / 32768.0f)) / 20.0));
    const Run runs[] = {
        {"normalized", [](SXAudioFile& f) { return f.normalized(Base::temp, "n", 0); }, frames,
         [&](int64_t f, uint32_t c) { return expected(f, c) * gain; }},
        {"reversed", [](SXAudioFile& f) { return f.reversed(Base::temp, "r"); }, frames,
         [&](int64_t f, uint32_t c) { return expected(frames - 1 - f, c); }},
        {"extracted", [](SXAudioFile& f) { return f.extracted(1, 0, Base::temp, "e"); }, frames - 1,
         [&](int64_t f, uint32_t c) { return expected(f + 1, c); }},
        {"appendedBy", [](SXAudioFile& f) { return f.appendedBy(SXAudioFile::makeForReading(f.url()), Base::temp, "a"); },
         2 * frames, [&](int64_t f, uint32_t c) { return expected(f % frames, c); }},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const auto start = std::chrono::steady_clock::now();
        auto result = inLittleMemory(path, 32u << 20, run.operation);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s on %lld frames of stereo 16-bit: %.1f s\n", run.name, static_cast<long long>(frames), seconds);
        EXPECT_EQ(mismatchesIn(result->url(), run.frames, run.sample), 0u);
        fs::remove(result->url());
    }
}
