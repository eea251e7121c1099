#include "FileReplacement.h"

#include "AudioTestFiles.h"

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
