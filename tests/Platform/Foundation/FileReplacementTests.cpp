#include "FileReplacement.h"

#include "AudioTestFiles.h"
#include "FilePersistence.h"
#include "NSError.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace AudioTestFiles;

TEST(FileReplacementTest, theOldFileStaysUntilTheNewOneIsCommitted) {
    ScratchFolder folder("replacement");
    const auto target = folder / "take.wav";
    writeBytes(target, {'o', 'l', 'd'});
    {
        FileReplacement dropped(target);
        EXPECT_EQ(dropped.temporaryPath().parent_path(), folder.path);
        EXPECT_EQ(dropped.temporaryPath().extension(), ".wav");
        writeBytes(dropped.temporaryPath(), {'n', 'e', 'w'});
    }
    EXPECT_EQ(bytesOf(target), (std::vector<char>{'o', 'l', 'd'}));
    FileReplacement kept(target);
    writeBytes(kept.temporaryPath(), {'n', 'e', 'w'});
    kept.commit();
    EXPECT_EQ(bytesOf(target), (std::vector<char>{'n', 'e', 'w'}));
    EXPECT_FALSE(std::filesystem::exists(kept.temporaryPath()));
}

// The temporary file is ".<stem>.<tag><extension>": a name that is only an extension keeps it at the end too, so
// that a format picked by extension is the target's.
TEST(FileReplacementTest, theTemporaryFileKeepsTheTargetsExtension) {
    ScratchFolder folder("replacement-names");
    const struct {
        std::string target, stem, extension;
    } cases[] = {{".caf", "", ".caf"}, {"take.one.caf", "take.one", ".caf"}, {"plain", "plain", ""}};
    for (const auto& c : cases) {
        FileReplacement replacement(folder / c.target);
        const std::string name = replacement.temporaryPath().filename().string();
        EXPECT_TRUE(name.starts_with("." + c.stem + ".")) << name;
        EXPECT_TRUE(name.ends_with(c.extension)) << name;
        EXPECT_EQ(name.size(), c.stem.size() + 10 + c.extension.size()) << name;  // two dots and an 8-letter tag
    }
}

namespace {
const std::vector<char> oldBytes{'o', 'l', 'd'}, newBytes{'n', 'e', 'w'};

void replace(const std::filesystem::path& target) {
    FileReplacement replacement(target);
    writeBytes(replacement.temporaryPath(), newBytes);
    replacement.commit();
}

// Both test hooks of the durable rename, cleared again however the test ends.
struct DurableRenameProbe {
    template <typename Sync, typename BeforeRename>
    DurableRenameProbe(Sync sync, BeforeRename beforeRename) {
        FilePersistence::setSyncForTesting(std::move(sync));
        FilePersistence::setBeforeRenameForTesting(std::move(beforeRename));
    }
    ~DurableRenameProbe() {
        FilePersistence::setSyncForTesting(nullptr);
        FilePersistence::setBeforeRenameForTesting(nullptr);
    }
};

std::filesystem::path openedPath(int descriptor) {
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor));
}
}  // namespace

// The new file reaches the disk before its name does, and its name before the commit returns: the complete
// temporary file is flushed while the target is still the old one, then renamed, then the folder is flushed.
TEST(FileReplacementTest, theCommitFlushesTheNewFileRenamesItAndFlushesTheFolder) {
    ScratchFolder folder("replacement-sync");
    const auto target = folder / "take.caf";
    writeBytes(target, oldBytes);
    FileReplacement replacement(target);
    writeBytes(replacement.temporaryPath(), newBytes);
    const auto temporary = std::filesystem::canonical(replacement.temporaryPath());
    const auto folderPath = std::filesystem::canonical(folder.path);
    std::vector<std::string> steps;
    {
        DurableRenameProbe probe(
            [&](int descriptor) {
                const auto path = openedPath(descriptor);
                const std::string targetHolds = bytesOf(target) == newBytes ? "new" : "old";
                if (path == temporary && bytesOf(path) == newBytes)
                    steps.push_back("file flushed, target " + targetHolds);
                else if (path == folderPath)
                    steps.push_back("folder flushed, target " + targetHolds);
                else
                    steps.push_back("flushed " + path.string());
                return ::fsync(descriptor);
            },
            [&](const std::filesystem::path&) { steps.push_back("rename"); });
        replacement.commit();
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"file flushed, target old", "rename", "folder flushed, target new"}));
    EXPECT_EQ(bytesOf(target), newBytes);
}

// A flush that fails fails the commit, with the old file in place and no temporary file left beside it.
TEST(FileReplacementTest, aFlushThatFailsKeepsTheOldFile) {
    ScratchFolder folder("replacement-sync-fails");
    const auto target = folder / "take.caf";
    writeBytes(target, oldBytes);
    FileReplacement replacement(target);
    writeBytes(replacement.temporaryPath(), newBytes);
    {
        DurableRenameProbe probe(
            [](int) {
                errno = EIO;
                return -1;
            },
            nullptr);
        EXPECT_THROW(replacement.commit(), NSError);
    }
    EXPECT_EQ(bytesOf(target), oldBytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
}

// A link stays a link, with the file it points to replaced, also when that file does not exist yet.
TEST(FileReplacementTest, aLinkedTargetKeepsItsLink) {
    ScratchFolder folder("replacement-link");
    std::filesystem::create_directories(folder / "files");
    std::filesystem::create_directories(folder / "links");
    const struct {
        std::string file;
        bool exists;
    } cases[] = {{"take.caf", true}, {"new.caf", false}};
    for (const auto& c : cases) {
        const auto file = folder / "files" / c.file, link = folder / "links" / c.file;
        if (c.exists) writeBytes(file, oldBytes);
        std::filesystem::create_symlink("../files" / std::filesystem::path(c.file), link);
        replace(link);
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.file;
        EXPECT_EQ(bytesOf(file), newBytes) << c.file;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "links"), {}), 1) << c.file;
        std::filesystem::remove(link);
    }
}

// Every name the system takes can be replaced, up to the longest, whatever part of it the extension is.
TEST(FileReplacementTest, aNameAsLongAsTheSystemTakesCanBeReplaced) {
    ScratchFolder folder("replacement-long");
    for (const std::string& name : {std::string(237, 'a') + ".caf", std::string(242, 'b') + ".caf",
                                   std::string(247, 'c') + ".caf", std::string(251, 'd') + ".caf",
                                   std::string(255, 'e'), "f." + std::string(253, 'f')}) {
        const auto target = folder / name;
        writeBytes(target, oldBytes);
        ASSERT_EQ(bytesOf(target), oldBytes) << "the system does not take a name of " << name.size();
        EXPECT_NO_THROW(replace(target)) << name.size();
        EXPECT_EQ(bytesOf(target), newBytes) << name.size();
        std::filesystem::remove(target);
    }
}

// A long name cut to make room for the tag loses whole characters of its stem, never part of one: the temporary
// name stays UTF-8.
TEST(FileReplacementTest, aLongNameLosesWholeCharacters) {
    ScratchFolder folder("replacement-utf8");
    for (const std::string character : {"\u00e9", "\u20ac", "\U0001F3B8"}) {  // two, three and four bytes
        std::string stem;
        while (stem.size() + character.size() + 4 <= 255) stem += character;
        const auto target = folder / (stem + ".caf");
        writeBytes(target, oldBytes);
        ASSERT_EQ(bytesOf(target), oldBytes) << character.size();
        FileReplacement replacement(target);
        const std::string name = replacement.temporaryPath().filename().string();
        const std::string kept = name.substr(1, name.size() - 10 - 4);  // the two dots, the tag and ".caf" around it
        EXPECT_EQ(kept.size() % character.size(), 0u) << character.size() << " bytes, kept " << kept.size();
        EXPECT_TRUE(stem.starts_with(kept)) << character.size();
        writeBytes(replacement.temporaryPath(), newBytes);
        replacement.commit();
        EXPECT_EQ(bytesOf(target), newBytes) << character.size();
    }
}
