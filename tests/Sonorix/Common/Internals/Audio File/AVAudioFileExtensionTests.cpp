/*
 * Checks the accessors that describe an audio file (format, names, MIME type) and the file
 * handling around them: cleaning the temporary folder, keeping that folder private, and building
 * paths inside base directories. The fixture points the shared FileManager at a root folder of its
 * own, so files can be made and deleted there freely, and captures the log so that tests can count
 * its "fileHandling" lines. The FileManager root and the main bundle are shared by the whole
 * process, so both are put back after each test.
 */
#include "AVAudioFileExtension.h"
#include "SXAudioFile.h"

#include "Bundle.h"
#include "FileManager.h"
#include "NSError.h"
#include "OSLog.h"
#include "SXSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

class AudioFileExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is the same for every test in the process; TearDown deletes it, so each test
        // starts with an empty one.
        root = fs::temp_directory_path() / ("sxaudiofile-ext-" + std::to_string(getpid()));
        fs::create_directories(root);
        FileManager::defaultManager().setRootForTesting(root);
        // Kept because a test may install a bundle that lies under the root and vanishes with it.
        previousMain = Bundle::main();
    }
    void TearDown() override {
        // The FileManager is taken off the root before the folder is deleted, so it is not left
        // pointing at a missing one.
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        Bundle::setMain(previousMain);
        fs::remove_all(root);
    }
    // A stereo 16-bit file written through the platform (files on disk are interleaved).
    fs::path writeFile(const fs::path& url) {
        fs::create_directories(url.parent_path());
        nlohmann::json settings{{AVFormatIDKey, kAudioFormatLinearPCM}, {AVSampleRateKey, 48000},
                                {AVNumberOfChannelsKey, 2}, {AVLinearPCMBitDepthKey, 16}, {AVLinearPCMIsFloatKey, false}};
        AVAudioFile file(url, settings);
        // The buffer takes the file's processing format, as write expects, and not the 16-bit
        // format on disk; the conversion happens in the write.
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 480);
        buffer->setFrameLength(480);
        file.write(*buffer);
        return url;
    }
    // Picks one category out of the capture, in the order logged, so lines from other parts cannot
    // upset the counts.
    std::vector<std::string> fileHandlingLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : capture.entries())
            if (entry.category == "fileHandling") lines.push_back(entry.text);
        return lines;
    }

    fs::path root;
    std::shared_ptr<Bundle> previousMain;
    OSLogCapture capture;
};

}  // namespace

TEST_F(AudioFileExtensionTest, formatAndNameAccessors) {
    auto url = writeFile(root / "takes" / "take 1.wav");
    AVAudioFile file(url);
    EXPECT_EQ(AVAudioFileExtension::samplesCount(file), 480);
    EXPECT_EQ(AVAudioFileExtension::sampleRate(file), 48000);
    EXPECT_EQ(AVAudioFileExtension::channelCount(file), 2u);
    // 480 frames at 48000 per second last 0.01 seconds.
    EXPECT_DOUBLE_EQ(AVAudioFileExtension::duration(file), 0.01);
    // These describe the format on disk, 16-bit and interleaved, and not the one samples are
    // processed in.
    EXPECT_TRUE(AVAudioFileExtension::interleaved(file));
    EXPECT_FALSE(AVAudioFileExtension::standard(file));
    EXPECT_EQ(AVAudioFileExtension::commonFormatString(file), "PCMFormatInt16");
    EXPECT_EQ(AVAudioFileExtension::directoryPath(file).path(), (root / "takes").string());
    EXPECT_EQ(AVAudioFileExtension::fileNamePlusExtension(file), "take 1.wav");
    EXPECT_EQ(AVAudioFileExtension::fileName(file), "take 1");
    EXPECT_EQ(AVAudioFileExtension::fileExt(file), "wav");
    EXPECT_EQ(AVAudioFileExtension::mimeType(file), "audio/wav");
    const std::string description = AVAudioFileExtension::description(file);
    // The description is a first line opening with "<AVAudioFile" and, after the first newline,
    // the file format's own description unchanged.
    EXPECT_EQ(description.substr(description.find('\n') + 1), file.fileFormat().description());
    EXPECT_EQ(description.rfind("<AVAudioFile", 0), 0u) << description;
}

TEST_F(AudioFileExtensionTest, mimeTypesByExtension) {
    // Case is ignored, but nothing is trimmed: "wav " with a trailing space has no type, and
    // neither has an empty or unlisted extension.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"WAV", "audio/wav"},   {"caf", "audio/x-caf"}, {"aif", "audio/aiff"},   {"aiff", "audio/aiff"},
        {"AIFC", "audio/aiff"}, {"m4r", "audio/x-m4r"}, {"m4a", "audio/x-m4a"},  {"mp4", "audio/mp4"},
        {"m2a", "audio/mpeg"},  {"mp2", "audio/mpeg"},  {"aac", "audio/aac"},    {"mp3", "audio/mpeg3"},
        {"flac", std::nullopt}, {"", std::nullopt},     {"wav ", std::nullopt},
    };
    for (const auto& [extension, type] : cases) EXPECT_EQ(AVAudioFileExtension::mimeTypeForExtension(extension), type) << extension;
    // The extension as stored, upper case kept.
    auto upper = writeFile(root / "Take.WAV");
    AVAudioFile file(upper);
    EXPECT_EQ(AVAudioFileExtension::fileExt(file), "WAV");
    EXPECT_EQ(AVAudioFileExtension::mimeType(file), "audio/wav");
}

TEST_F(AudioFileExtensionTest, commonFormatTexts) {
    const std::vector<std::pair<AVAudioCommonFormat, std::string>> cases{
        {AVAudioCommonFormat::otherFormat, "OtherFormat"},      {AVAudioCommonFormat::pcmFormatFloat32, "PCMFormatFloat32"},
        {AVAudioCommonFormat::pcmFormatFloat64, "PCMFormatFloat64"}, {AVAudioCommonFormat::pcmFormatInt16, "PCMFormatInt16"},
        {AVAudioCommonFormat::pcmFormatInt32, "PCMFormatInt32"},
    };
    for (const auto& [format, text] : cases) EXPECT_EQ(description(format), text);
    // A value outside the enumeration ends the process with this message, so the call is run in a
    // child process.
    EXPECT_DEATH(description(static_cast<AVAudioCommonFormat>(9)), "Unknown Type");
}

TEST_F(AudioFileExtensionTest, cleanTempDirectoryDeletesOnlyAudioFilesAtTheTop) {
    const fs::path temp = FileManager::defaultManager().temporaryDirectory().path();
    // Only wav, caf and m4a are cleaned, in either case; aiff and mp3 are audio too but must stay.
    for (const char* name : {"a.wav", "B.CAF", "c.aiff", "d.mp3", "e.txt", "f.m4a"}) std::ofstream(temp / name) << "x";
    fs::create_directories(temp / "sub");
    std::ofstream(temp / "sub" / "g.wav") << "x";
    // A folder with an audio extension: the cleaning must look at the kind of entry and not just
    // its name.
    fs::create_directories(temp / "folder.wav");
    // A link named like an audio file: neither it nor what it points to is touched.
    const fs::path outside = root / "keep.wav";
    std::ofstream(outside) << "x";
    fs::create_symlink(outside, temp / "link.wav");
    // Drops whatever the setup logged, so the counts below belong to the cleaning alone.
    capture.clear();
    SXAudioFile::cleanTempDirectory();
    for (const char* gone : {"a.wav", "B.CAF", "f.m4a"}) EXPECT_FALSE(fs::exists(temp / gone)) << gone;
    for (const char* kept : {"c.aiff", "d.mp3", "e.txt", "sub/g.wav", "folder.wav"})
        EXPECT_TRUE(fs::exists(temp / kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(temp / "link.wav"));
    EXPECT_TRUE(fs::exists(outside));
    auto lines = fileHandlingLines();
    // One line for each of the three deleted files and a closing line with the total.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines.back().find(":3 files deleted"), std::string::npos) << lines.back();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) { return l.find("\"B.CAF\" deleted.") != std::string::npos; }),
              1);

    // With nothing left to delete, a second run logs just the total, now 0.
    capture.clear();
    SXAudioFile::cleanTempDirectory();
    lines = fileHandlingLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(":0 files deleted"), std::string::npos) << lines[0];
}

// The temporary folder is the process's own: made closed to others, and never one that someone else
// prepared (a folder of another mode, or a link) even when it sits where ours should be.
TEST_F(AudioFileExtensionTest, theTemporaryFolderIsPrivate) {
    auto isPrivate = [](const fs::path& folder) {
        // symlink_status does not follow links, so a link to a private folder still fails here;
        // after that, no permission bit may be set for group or others.
        return fs::is_directory(fs::symlink_status(folder)) &&
               (fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    };
    const fs::path temp = FileManager::defaultManager().temporaryDirectory().path();
    EXPECT_EQ(temp, root / "tmp");
    EXPECT_TRUE(isPrivate(temp));

    fs::remove_all(root / "tmp");
    fs::create_directories(root / "elsewhere");
    // Puts a link where the temporary folder was. The next request must turn it down and settle on
    // another folder.
    fs::create_symlink(root / "elsewhere", root / "tmp");
    const fs::path replaced = FileManager::defaultManager().temporaryDirectory().path();
    EXPECT_NE(replaced, root / "tmp");
    EXPECT_TRUE(isPrivate(replaced));
    // The replacement is remembered: asking again gives the same path, so files put there can be
    // found later.
    EXPECT_EQ(FileManager::defaultManager().temporaryDirectory().path(), replaced.string()) << "kept from then on";

    // Removes the link itself and not the folder it points to.
    fs::remove(root / "tmp");
    fs::create_directories(root / "tmp");
    // The mode is set explicitly because the umask may hold back bits when the folder is created.
    // A real folder in the right place is still refused when others can enter it.
    fs::permissions(root / "tmp", fs::perms::all);
    EXPECT_NE(FileManager::defaultManager().temporaryDirectory().path(), (root / "tmp").string());
}

TEST_F(AudioFileExtensionTest, baseDirectoriesMakePathsOrRefuse) {
    using Base = SXAudioFile::BaseDirectory;
    std::string temp = FileManager::defaultManager().temporaryDirectory().path();
    // The temporary path may or may not end in a slash, so the expected prefix is brought to one
    // form.
    if (temp.back() != '/') temp += '/';
    EXPECT_EQ(Base(Base::temp).create("x.caf", true), temp + "x.caf");
    EXPECT_EQ(Base(Base::documents).create("x.caf", true),
              FileManager::defaultManager().documentsDirectory().path() + "/x.caf");

    fs::create_directories(root / "bundle");
    std::ofstream(root / "bundle" / "tone.wav") << "x";
    // Resources are looked up in the main bundle, so it is replaced by one holding a single file,
    // tone.wav; the refusals below rely on it too.
    Bundle::setMain(std::make_shared<Bundle>(root / "bundle", nlohmann::json::object()));
    EXPECT_EQ(Base(Base::resources).create("tone.wav"), (root / "bundle" / "tone.wav").string());

    // One call to create that must throw, with the number of "fileHandling" lines it may log.
    struct Refusal {
        Base directory;
        std::string file;
        bool write;
        std::size_t logLines;
    };
    // The name must be a single plain component: separators, dots and the empty string are refused
    // for reading and writing alike. Resources cannot be written, even where the file exists, and
    // a missing one cannot be read. The custom directory is refused too, and is the one case that
    // logs.
    const Refusal refusals[] = {{Base::temp, "../x.caf", true, 0},
                                {Base::temp, "a/b", false, 0},
                                {Base::documents, "..", true, 0},
                                {Base::documents, ".", false, 0},
                                {Base::temp, "", true, 0},
                                {Base::resources, "sub/tone.wav", false, 0},
                                {Base::resources, "x.caf", true, 0},
                                {Base::resources, "tone.wav", true, 0},
                                {Base::resources, "missing.wav", false, 0},
                                {Base::custom, "x.caf", true, 1}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.file);
        capture.clear();
        try {
            r.directory.create(r.file, r.write);
            ADD_FAILURE() << "no error";
        } catch (const NSError& error) {
            // Each refusal gives the same bare error, with no user info, so a caller cannot tell
            // the reasons apart from it.
            EXPECT_EQ(error.domain(), NSURLErrorDomain);
            EXPECT_EQ(error.code(), -3000);
            EXPECT_TRUE(error.userInfo().empty());
        }
        auto lines = fileHandlingLines();
        EXPECT_EQ(lines.size(), r.logLines);
        if (r.logLines) {
            EXPECT_NE(lines[0].find("SXAudioFile: custom directory not implemented"), std::string::npos);
        }
    }
    // Five entries with temp twice leave four, which needs hashing and equality to agree on the
    // kind of directory.
    std::unordered_set<Base> distinct{Base::temp, Base::documents, Base::resources, Base::custom, Base::temp};
    EXPECT_EQ(distinct.size(), 4u);
}
