// Files made by name and from samples, and new files processed from a file: checked by analysis.
#include "SXAudioFile.h"

#include "AudioTestFiles.h"
#include "Bundle.h"
#include "FileManager.h"
#include "OSLog.h"
#include "SXSettings.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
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
