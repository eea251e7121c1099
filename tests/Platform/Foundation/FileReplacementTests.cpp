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
