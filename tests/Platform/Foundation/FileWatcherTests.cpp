// A watched file saved by rename, as the persistence helper saves, and the watcher's end on any thread.
#include "DispatchQueue.h"
#include "FilePersistence.h"
#include "FileWatcher.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::main().drain();
        std::string pattern = (std::filesystem::temp_directory_path() / "file-watcher-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override {
        DispatchQueue::main().drain();
        std::filesystem::remove_all(folder);
    }
    void save(const std::string& name, const std::string& text) {
        FilePersistence::writeAtomically(URL::fileURLWithPath(folder / name), text);
    }
    // Runs the main queue until `done` holds.
    template <typename Predicate>
    bool drainUntil(Predicate done) {
        return waitFor([&] {
            DispatchQueue::main().drain();
            return done();
        });
    }

    std::filesystem::path folder;
};

// Told once as it starts, then for each save of its file that comes apart from the others; another file of the folder
// is not its own.
TEST_F(FileWatcherTest, ASaveOfItsFileIsToldOnTheMainQueueAndAnotherFilesIsNot) {
    std::atomic<int> told{0};
    FileWatcher watcher(folder, "watched.json", [&] { ++told; });
    ASSERT_TRUE(watcher.isWatching());
    ASSERT_TRUE(drainUntil([&] { return told.load() == 1; })) << "told as it starts";
    save("watched.json", "{}");
    ASSERT_TRUE(drainUntil([&] { return told.load() == 2; })) << "its file saved";
    save("other.json", "{}");
    save("watched.json", "{\"a\": 1}");  // after the other: once it is told, the other's save has been seen
    ASSERT_TRUE(drainUntil([&] { return told.load() == 3; }));
    DispatchQueue::main().drain();
    EXPECT_EQ(told.load(), 3);
}

// A watcher ended on another thread while the main thread tells a save waits until the telling is over, and none is
// told after it ends; made for ThreadSanitizer (make test-tsan) too, which reports a telling that reads what the
// ending clears. A watcher may also end inside its own telling.
TEST_F(FileWatcherTest, AWatcherEndedOnAnotherThreadWaitsForItsTellingToEnd) {
    std::atomic<bool> telling{false}, ending{false}, ended{false}, endedWhileTelling{false};
    std::atomic<int> toldAfterEnd{0};
    auto watcher = std::make_unique<FileWatcher>(folder, "watched.json", [&] {
        if (ended.load()) ++toldAfterEnd;
        telling = true;
        // Long enough for an ending that did not wait to be over.
        ASSERT_TRUE(spinUntil([&] { return ending.load(); }));
        waitFor([&] { return ended.load(); }, 200ms);
        endedWhileTelling = ended.load();
    });
    std::thread ender([&] {
        ASSERT_TRUE(spinUntil([&] { return telling.load(); }));
        ending = true;
        watcher.reset();
        ended = true;
    });
    ASSERT_TRUE(drainUntil([&] { return telling.load(); }));
    ender.join();
    save("watched.json", "{}");
    DispatchQueue::main().drain();
    EXPECT_FALSE(endedWhileTelling.load());
    EXPECT_EQ(toldAfterEnd.load(), 0);

    std::unique_ptr<FileWatcher> own;
    std::atomic<bool> endedInside{false};
    own = std::make_unique<FileWatcher>(folder, "watched.json", [&] {
        own.reset();
        endedInside = true;
    });
    ASSERT_TRUE(drainUntil([&] { return endedInside.load(); }));
    EXPECT_EQ(own, nullptr);
}

}  // namespace
