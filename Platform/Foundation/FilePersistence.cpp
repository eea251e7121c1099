/*
 * Turns a name within a chosen directory into a path, and saves, reads, tests or removes the file
 * there. Such names pass through url(), which checks them before the file is touched. A save runs
 * from saveData through writeAtomically, which fills a temporary file beside the target, to
 * renameDurably, which puts it in place. A load runs from retrieve through retrieveData to the
 * block reader in readContents. The two test hooks are shared by the whole process and held
 * without a lock, so they must be set while no write is running.
 */
#include "FilePersistence.h"

#include "FileManager.h"
#include "NSError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The platform's codes for these file failures.
constexpr int64_t fileNoSuchFileError = 4;
constexpr int64_t fileReadCorruptFileError = 259;
constexpr int64_t fileWriteInvalidFileNameError = 514;

NSError cocoaError(int64_t code, const std::string& text) {
    return NSError(NSCocoaErrorDomain, code, {{NSLocalizedDescriptionKey, text}});
}

// The path is compared component by component, so "a/../b" is refused while "a..b" passes. An
// empty name is refused because it would stand for the directory itself.
std::filesystem::path checkedRelative(const std::string& path) {
    std::filesystem::path relative(path);
    bool valid = !path.empty() && relative.is_relative();
    for (const auto& part : relative)
        if (part == "..") valid = false;
    if (!valid) throw cocoaError(fileWriteInvalidFileNameError, "The file name \u201c" + path + "\u201d is invalid.");
    return relative;
}

// Throws the bare errno as an int, which writeAtomically catches to clean up and to build the
// NSError.
void writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than offered: if it takes 4 of 10, the next round offers the
        // remaining 6 from offset 4.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A signal came before any byte of this call was written, so the same call can simply
            // be repeated.
            if (errno == EINTR) continue;
            throw errno;
        }
        written += std::size_t(n);
    }
}

}  // namespace

URL PersistenceDirectory::url() const {
    auto& files = FileManager::defaultManager();
    switch (kind) {
        case Kind::documents: return files.documentsDirectory();
        case Kind::caches: return files.cachesDirectory();
        case Kind::temporary: return files.temporaryDirectory();
        case Kind::sharedContainer:
            // This folder can be unavailable, unlike the others, so the missing value becomes an
            // error here.
            if (auto container = files.containerURL(appGroupName)) return *container;
            throw cocoaError(fileNoSuchFileError, "The shared container of the app group \u201c" + appGroupName +
                                                      "\u201d is not available.");
    }
    // Reached only when kind holds a value outside the enumeration, since each case above returns
    // or throws.
    throw cocoaError(fileNoSuchFileError, "Unknown directory");
}

URL FilePersistence::url(const std::string& path, const PersistenceDirectory& directory) {
    // The name is checked before the directory is asked for, so a bad name throws without any
    // folder being created.
    const auto relative = checkedRelative(path);
    return URL::fileURLWithPath(directory.url().fileSystemPath() / relative);
}

namespace {
// Returned by reference so that the setter and renameDurably share one object; an empty function
// means no hook.
std::function<void(const std::filesystem::path&)>& beforeRenameHook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

std::function<int(int)>& syncHook() {
    static std::function<int(int)> hook;
    return hook;
}

// A hook that returns non-zero must leave errno set, because renameDurably reads it straight after
// the call.
int flushToDisk(int descriptor) {
    const auto& hook = syncHook();
    return hook ? hook(descriptor) : ::fsync(descriptor);
}
}  // namespace

void FilePersistence::setBeforeRenameForTesting(std::function<void(const std::filesystem::path&)> hook) {
    beforeRenameHook() = std::move(hook);
}

void FilePersistence::setSyncForTesting(std::function<int(int)> sync) { syncHook() = std::move(sync); }

void FilePersistence::writeAtomically(const URL& file, const std::string& bytes) {
    const auto target = file.fileSystemPath();
    const auto folder = target.parent_path();
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError) throw NSError::withErrno(folderError.value(), "Cannot create " + folder.string());

    // The same folder keeps the rename within one file system, and the leading dot hides the file.
    // mkstemp fills in the X's and creates a file that did not exist: a save of Bass.json may go
    // through .Bass.json.a1B2c3.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw NSError::withErrno(errno, "Cannot write " + target.string());
    // mkstemp gives the file mode 0600. The fchmod lets others read the saved file, and the umask
    // does not narrow it.
    try {
        ::fchmod(fd, 0644);
        writeAll(fd, bytes);
        // close can still report a failed write, so the bytes count as written only after it
        // succeeds. The NSError thrown here passes the int handler below, which would close the
        // descriptor a second time.
        if (::close(fd) != 0) {
            // Kept because unlink may overwrite errno.
            const int closeError = errno;
            ::unlink(temporary.c_str());
            throw NSError::withErrno(closeError, "Cannot write " + target.string());
        }
    } catch (int writeError) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw NSError::withErrno(writeError, "Cannot write " + target.string());
    }
    // The descriptor is closed by now, and from here renameDurably is the one that removes the
    // temporary file if a step up to the rename fails.
    renameDurably(temporary, target);
}

void FilePersistence::renameDurably(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    // Always throws, so nothing after a call to it runs. The error comes in as an argument, which
    // reads errno before unlink can change it.
    const auto fail = [&](int error, const std::string& what) {
        ::unlink(temporary.c_str());
        throw NSError::withErrno(error, what + target.string());
    };
    // fsync works on the file and not on the writes of one descriptor, so a new read-only one is
    // enough, whoever wrote the file.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(errno, "Cannot write ");
    // This has to come before the rename: otherwise a crash could leave the target's name on a
    // file whose bytes never reached the disk.
    if (flushToDisk(fd) != 0) {
        const int syncError = errno;
        ::close(fd);
        fail(syncError, "Cannot write ");
    }
    ::close(fd);
    if (const auto& hook = beforeRenameHook()) {
        try {
            hook(temporary);
        } catch (const std::system_error& failure) {
            ::unlink(temporary.c_str());
            throw NSError::withErrno(failure.code().value(), "Cannot write " + target.string());
        } catch (...) {
            fail(EINTR, "Interrupted writing ");
        }
    }
    // The rename swaps the file in one step, so a reader that opens the target gets either the old
    // file or the complete new one.
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno, "Cannot write ");
    // The rename itself made durable: a folder that cannot be flushed fails the save as the file would, though the
    // new file has taken the name (it may not keep it through a crash).
    const int folderFd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fail is not used here: after the rename the temporary name is gone and there is nothing to
    // unlink.
    if (folderFd < 0 || flushToDisk(folderFd) != 0) {
        const int folderError = errno;
        if (folderFd >= 0) ::close(folderFd);
        throw NSError::withErrno(folderError, "Cannot write " + target.string());
    }
    ::close(folderFd);
}

void FilePersistence::saveData(const std::string& bytes, const PersistenceDirectory& directory,
                               const std::string& path) {
    writeAtomically(url(path, directory), bytes);
}

std::string FilePersistence::retrieveData(const std::string& path, const PersistenceDirectory& directory) {
    const URL file = url(path, directory);
    // A folder or device under this name is reported as missing too, and so is a path that cannot
    // be examined.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file.fileSystemPath(), error))
        throw cocoaError(fileNoSuchFileError, "The file \u201c" + path + "\u201d doesn\u2019t exist.");
    return readContents(file.fileSystemPath());
}

std::string FilePersistence::readContents(const std::filesystem::path& file, std::size_t limit) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw NSError::withErrno(errno, "Cannot open " + file.string());
    // The overload for descriptors leaves its descriptor open, so it is closed here on both ways
    // out.
    try {
        auto bytes = readContents(descriptor, file.string(), limit);
        ::close(descriptor);
        return bytes;
    } catch (...) {
        ::close(descriptor);
        throw;
    }
}

std::string FilePersistence::readContents(int descriptor, const std::string& name, std::size_t limit) {
    std::string bytes;
    struct stat status {};
    // The size told is only a hint for the buffer (one byte more finds the end without growing it): the file may
    // change while it is read.
    if (::fstat(descriptor, &status) == 0 && status.st_size > 0)
        bytes.reserve(std::min<std::size_t>(std::size_t(status.st_size), limit - 1) + 1);
    constexpr std::size_t block = 1 << 20;
    while (bytes.size() < limit) {
        const std::size_t start = bytes.size();
        // Spare capacity is used up before the buffer grows. For a 100-byte file with a capacity
        // of 101, the first read asks for 101 and gets 100; the second asks for the 1 left and
        // gets 0, which is the end. With no room left, it grows by up to a block.
        const std::size_t room = bytes.capacity() > start ? bytes.capacity() - start : block;
        // The string is stretched first so that read has space to fill. At least one byte is asked
        // for each time, so a result of 0 can only mean the end of the file.
        bytes.resize(start + std::min({block, limit - start, room}));
        const ssize_t got = ::read(descriptor, bytes.data() + start, bytes.size() - start);
        if (got < 0 && errno == EINTR) {
            // Takes back the stretch, or the unread bytes would count as content.
            bytes.resize(start);
            continue;
        }
        if (got < 0) {
            // Saved first, since building the message may change errno.
            const int failure = errno;
            throw NSError::withErrno(failure, "Cannot read " + name);
        }
        // Cut to what really arrived. A short read is not the end, so the loop goes on until 0 or
        // the limit.
        bytes.resize(start + std::size_t(got));
        if (got == 0) break;
    }
    return bytes;
}

nlohmann::json FilePersistence::retrieve(const std::string& path, const PersistenceDirectory& directory) {
    // With exceptions off, text that is not JSON gives a discarded value, which is turned into the
    // platform's own error below.
    auto value = nlohmann::json::parse(retrieveData(path, directory), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        throw cocoaError(fileReadCorruptFileError,
                         "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    return value;
}

bool FilePersistence::exists(const std::string& path, const PersistenceDirectory& directory) noexcept {
    // url() throws for an invalid name or an unavailable container, and an exception leaving a
    // noexcept function would end the process.
    try {
        std::error_code error;
        return std::filesystem::exists(url(path, directory).fileSystemPath(), error);
    } catch (...) {
        return false;
    }
}

void FilePersistence::remove(const std::string& path, const PersistenceDirectory& directory) {
    const URL file = url(path, directory);
    std::error_code error;
    // A count of 0 without an error means that nothing was there; an error means that the removal
    // failed, perhaps with part already gone. The two are told apart in the throw.
    if (std::filesystem::remove_all(file.fileSystemPath(), error) == 0 || error)
        throw error ? NSError::withErrno(error.value(), "Cannot remove " + file.path())
                    : cocoaError(fileNoSuchFileError, "The file \u201c" + path + "\u201d doesn\u2019t exist.");
}
