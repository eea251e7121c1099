/*
 * Checks saving, reading and removing files below a temporary root handed to the file manager, and
 * above all what remains when a save goes wrong. Saves are broken at different stages: by a
 * file-size limit during the write, by a failing flush, by an exception just before the rename,
 * and by a signal that kills a child process. Afterwards the target must hold either the old or
 * the new contents whole. The root, the size limit, the signal handling and the test hooks belong
 * to the whole process, so each test or the teardown puts them back.
 */
#include "FileManager.h"
#include "FilePersistence.h"
#include "NSError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Every folder of the file manager under a fresh temporary root.
class FilePersistenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "persistence-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root = pattern;
        FileManager::defaultManager().setRootForTesting(root);
    }
    void TearDown() override {
        // The default manager outlives the test, so both overrides are undone here.
        // FailuresAreErrors turns the shared containers off and relies on this to turn them on
        // again.
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        FileManager::defaultManager().setSharedContainersAvailable(true);
        std::filesystem::remove_all(root);
    }
    // Files in the folder of `file` other than itself: leftovers of a write.
    static std::vector<std::string> othersBeside(const URL& file) {
        // Looks at the file's own folder only, not below it. The paths compare equal because the
        // iterator builds each entry from the same parent path.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(file.fileSystemPath().parent_path()))
            if (entry.path() != file.fileSystemPath()) names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path root;
    const PersistenceDirectory shared = PersistenceDirectory::sharedContainer("group.test.subhowl");
};

}  // namespace

TEST_F(FilePersistenceTest, SavesRetrievesAndRemovesInEveryDirectory) {
    // A number, a boolean and a non-ASCII text, so the round trip covers types as well as
    // encoding. The raw bytes read back below must be exactly what dump() gives, without added
    // formatting.
    const nlohmann::json value = {{"midiChannel", 3}, {"omniMode", false}, {"name", "Deep \u00e9"}};
    for (const auto& directory : {PersistenceDirectory::documents(), PersistenceDirectory::caches(),
                                  PersistenceDirectory::temporary(), shared}) {
        EXPECT_FALSE(FilePersistence::exists("settings.json", directory));
        FilePersistence::save(value, directory, "settings.json");
        EXPECT_TRUE(FilePersistence::exists("settings.json", directory));
        EXPECT_EQ(FilePersistence::retrieve("settings.json", directory), value);
        EXPECT_EQ(FilePersistence::retrieveData("settings.json", directory), value.dump());
        const URL url = FilePersistence::url("settings.json", directory);
        EXPECT_EQ(url.fileSystemPath().parent_path(), directory.url().fileSystemPath());
        // Guards the test setup too: a directory that ignored the root would have the tests write
        // to the user's real folders.
        EXPECT_TRUE(url.path().starts_with(root.string())) << url.path();
        FilePersistence::remove("settings.json", directory);
        EXPECT_FALSE(FilePersistence::exists("settings.json", directory));
    }
    // A name with folders makes them; removing the folder removes what is in it.
    FilePersistence::saveData("{}", PersistenceDirectory::caches(), "temp/Bass.subhowl.json");
    EXPECT_TRUE(FilePersistence::exists("temp/Bass.subhowl.json", PersistenceDirectory::caches()));
    FilePersistence::remove("temp", PersistenceDirectory::caches());
    EXPECT_FALSE(FilePersistence::exists("temp/Bass.subhowl.json", PersistenceDirectory::caches()));
}

TEST_F(FilePersistenceTest, FailuresAreErrors) {
    const auto documents = PersistenceDirectory::documents();
    EXPECT_THROW(FilePersistence::retrieve("missing.json", documents), NSError);
    EXPECT_THROW(FilePersistence::remove("missing.json", documents), NSError);
    // saveData stores the text without parsing it, so malformed JSON can be saved and fails only
    // when it is retrieved as JSON.
    FilePersistence::saveData("{\"broken\": ", documents, "broken.json");
    EXPECT_THROW(FilePersistence::retrieve("broken.json", documents), NSError);

    // Names never leave the directory.
    for (const char* name : {"", "/etc/passwd", "../escape.json", "temp/../../escape.json"}) {
        // The last name starts inside the directory and then leaves it: "temp/.." is back at the
        // directory and the second ".." climbs above it. So checking only how a name begins would
        // not be enough. Saving under such a name throws, while exists just answers false.
        EXPECT_THROW(FilePersistence::saveData("x", documents, name), NSError) << name;
        EXPECT_FALSE(FilePersistence::exists(name, documents)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "subhowl" / "escape.json"));

    // Without shared containers a save has nowhere to go and throws, while the queries answer that
    // there is no file and no container.
    FileManager::defaultManager().setSharedContainersAvailable(false);
    EXPECT_THROW(FilePersistence::save(nlohmann::json::object(), shared, "settings.json"), NSError);
    EXPECT_FALSE(FilePersistence::exists("settings.json", shared));
    EXPECT_FALSE(FileManager::defaultManager().containerURL("group.test.subhowl"));
}

TEST_F(FilePersistenceTest, ReadsWholeFilesAndNeverMoreThanTheLimit) {
    const auto file = root / "list.json";
    // Larger than the block the reader takes at once, and not a multiple of it.
    std::string text(3 * (1 << 20) + 17, ' ');
    // Every seventh byte becomes a letter, so the pattern repeats every 7 * 26 = 182 bytes. That
    // does not divide 1 MiB, so reading one 1 MiB stretch in place of its neighbour would change
    // the text even where the length stayed right.
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = char('a' + i % 26);
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(FilePersistence::readContents(file), text);
    // Limits just above, at and below the size, and 0: a file over the limit is cut to its first
    // bytes, not refused.
    EXPECT_EQ(FilePersistence::readContents(file, text.size() + 1), text);
    EXPECT_EQ(FilePersistence::readContents(file, text.size()), text);
    EXPECT_EQ(FilePersistence::readContents(file, 100), text.substr(0, 100));
    EXPECT_EQ(FilePersistence::readContents(file, 0), "");
    std::ofstream(root / "empty.json", std::ios::binary).flush();
    EXPECT_EQ(FilePersistence::readContents(root / "empty.json"), "");
    // A file whose size the system tells as 0 is read to its end all the same.
    EXPECT_NE(FilePersistence::readContents("/proc/self/status").find("Name:"), std::string::npos);
    EXPECT_THROW(FilePersistence::readContents(root / "missing.json"), NSError);
}

// A write that fails part-way (the file-size limit stops it) leaves the previous file whole and no
// temporary file behind.
TEST_F(FilePersistenceTest, FailedSaveLeavesThePreviousFileWhole) {
    const auto documents = PersistenceDirectory::documents();
    const std::string previous = nlohmann::json{{"presets", "old"}}.dump();
    FilePersistence::saveData(previous, documents, "subSubhowl.json");

    // By default this signal ends the process when a write passes the size limit. Ignored, it
    // leaves the write to fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Lowers only the soft limit. A process without privileges may raise that again up to the hard
    // limit, but could not raise a lowered hard limit, and the rest of the test run would be stuck
    // with it. The 100000 bytes saved below cannot fit in 4096.
    limited.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    EXPECT_THROW(FilePersistence::saveData(std::string(100000, 'x'), documents, "subSubhowl.json"), NSError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Comes after the limit is lifted, so that no write in between can set off the signal with its
    // default action.
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(FilePersistence::retrieveData("subSubhowl.json", documents), previous);
    EXPECT_TRUE(othersBeside(FilePersistence::url("subSubhowl.json", documents)).empty());
}

// A process killed in the middle of a save (here by the file-size signal) leaves the previous file whole.
TEST_F(FilePersistenceTest, InterruptedSaveLeavesThePreviousFileWhole) {
    const auto documents = PersistenceDirectory::documents();
    const std::string previous = nlohmann::json{{"settings", "old"}}.dump();
    FilePersistence::saveData(previous, documents, "settings.json");

    // Runs in the child process that EXPECT_EXIT starts, so it can lower the hard limit as well
    // and has nothing to restore.
    auto saveUnderSizeLimit = [&] {
        rlimit limited{};
        limited.rlim_cur = limited.rlim_max = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        // Sets the default action explicitly, because the child has to be killed in the middle of
        // the write rather than see it fail.
        std::signal(SIGXFSZ, SIG_DFL);
        FilePersistence::saveData(std::string(100000, 'y'), documents, "settings.json");
        // Reached only if the save survives the limit; the normal exit then fails the expectation
        // of death by signal.
        std::exit(0);
    };
    EXPECT_EXIT(saveUnderSizeLimit(), ::testing::KilledBySignal(SIGXFSZ), "");

    // Only the file itself is checked here, not its neighbours: a killed process gets no chance to
    // remove its temporary file.
    EXPECT_EQ(FilePersistence::retrieveData("settings.json", documents), previous);
    FilePersistence::saveData("{}", documents, "settings.json");  // and the next save goes through
    EXPECT_EQ(FilePersistence::retrieve("settings.json", documents), nlohmann::json::object());
}

// A flush that fails fails the save, with the file's error: the new file's own (the previous file stays) or its
// folder's once the new file has been renamed (it is then not known to survive a crash).
TEST_F(FilePersistenceTest, AFlushThatFailsIsAFailedSave) {
    const auto documents = PersistenceDirectory::documents();
    const auto file = FilePersistence::url("list.json", documents);
    // The links under /proc/self/fd name resolved paths, so the folder is resolved too; otherwise
    // a symbolic link in the temporary path would keep the two from ever matching. canonical
    // throws unless the folder already exists.
    const auto folder = std::filesystem::canonical(file.fileSystemPath().parent_path());
    for (const bool folderFails : {false, true}) {
        SCOPED_TRACE(folderFails ? "the folder's flush" : "the file's flush");
        FilePersistence::saveData("old", documents, "list.json");
        FilePersistence::setSyncForTesting([&](int descriptor) {
            const bool isFolder = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor)) == folder;
            // Passes every descriptor but the chosen kind to the real fsync. With folderFails
            // true, the new file's flush (isFolder false) goes through and the folder's fails with
            // EIO; with false it is the other way round.
            if (isFolder != folderFails) return ::fsync(descriptor);
            errno = EIO;
            return -1;
        });
        try {
            FilePersistence::saveData("new", documents, "list.json");
            ADD_FAILURE() << "saved";
        } catch (const NSError& e) {
            // The cause must come through as it was: the POSIX domain, the errno value as the
            // code, and a description naming the target file, not the temporary one.
            EXPECT_EQ(e.domain(), NSPOSIXErrorDomain);
            EXPECT_EQ(e.code(), EIO);
            EXPECT_EQ(e.stringValue(NSLocalizedDescriptionKey), "Cannot write " + file.fileSystemPath().string() + ": " +
                                                                     std::strerror(EIO));
        }
        // The hook refers to locals of this test and would also fail later saves, so it is removed
        // before the results are read.
        FilePersistence::setSyncForTesting(nullptr);
        EXPECT_EQ(FilePersistence::retrieveData("list.json", documents), folderFails ? "new" : "old");
        EXPECT_TRUE(othersBeside(file).empty());
    }
}

// The test hook stops a save with its temporary file complete, just before the rename.
TEST_F(FilePersistenceTest, ASaveStoppedBeforeItsRenameLeavesThePreviousFileAndNoTemporaryFile) {
    const auto documents = PersistenceDirectory::documents();
    FilePersistence::saveData("old", documents, "list.json");
    std::string seen;
    // Reads the temporary file through a stream of its own, so seeing "new" shows that the
    // contents have left the writer's buffers by this point. The exception thrown here must reach
    // the caller as an NSError, after the temporary file has been removed.
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        std::ifstream in(temporary);
        std::getline(in, seen);
        throw std::runtime_error("stopped");
    });
    EXPECT_THROW(FilePersistence::saveData("new", documents, "list.json"), NSError);
    FilePersistence::setBeforeRenameForTesting(nullptr);
    EXPECT_EQ(seen, "new");
    EXPECT_EQ(FilePersistence::retrieveData("list.json", documents), "old");
    EXPECT_TRUE(othersBeside(FilePersistence::url("list.json", documents)).empty());
}
