#include "UserPresetBundleWorker.h"

#include "FilePersistence.h"
#include "FileStamp.h"
#include "PresetsListLock.h"
#include "SXLog.h"
#include "UserPresetBundle.h"
#include "UserPresetBundleFolder.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// How long one slice writes files under the lock: at most as long as a save waiting for it waits more.
constexpr auto usualSlice = std::chrono::milliseconds(250);
std::atomic<std::chrono::milliseconds> slice{usualSlice};
// Between two slices the lock is left free a while: long enough for a save that polls for it to take it.
constexpr auto breather = std::chrono::milliseconds(25);

}  // namespace

UserPresetBundleWorker::UserPresetBundleWorker(Places places)
    : places_(std::move(places)), thread_([this](const std::stop_token& stop) { run(stop); }) {}

UserPresetBundleWorker::~UserPresetBundleWorker() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void UserPresetBundleWorker::setSliceForTesting(std::optional<std::chrono::milliseconds> duration) {
    slice = duration.value_or(usualSlice);
}

void UserPresetBundleWorker::catchUp() {
    {
        std::lock_guard lock(mutex_);
        asked_ = true;
    }
    wake_.notify_all();
}

bool UserPresetBundleWorker::isBusy() const {
    std::lock_guard lock(mutex_);
    return asked_ || running_;
}

std::string UserPresetBundleWorker::takeFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(failure_, {});
}

void UserPresetBundleWorker::failed(const std::string& why) {
    std::lock_guard lock(mutex_);
    failure_ = why;
}

void UserPresetBundleWorker::run(const std::stop_token& stop) {
    pthread_setname_np(pthread_self(), "preset bundle");
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return asked_; })) {
        asked_ = false;
        running_ = true;
        lock.unlock();
        catchUpOnce(stop);
        lock.lock();
        running_ = false;
    }
    asked_ = false;
}

bool UserPresetBundleWorker::rest(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, stop, breather, [] { return false; });
    return !stop.stop_requested();
}

void UserPresetBundleWorker::catchUpOnce(const std::stop_token& stop) {
    using Layout = UserPresetBundleLayout;
    const auto listFile = places_.listFolder / PresetsList::fileName;
    // The file as the process read it at its start, taken rather than read and parsed again while it stays that one.
    // Waited for before the lock is taken: the start may take it to mend the file.
    auto atStart = places_.list->takeStoredAtStart();
    for (;;) {
        // The list as stored now, read under the lock.
        std::optional<FileStamp> stamp;
        std::string bytes;
        std::optional<PresetsList::Presets> stored;
        {
            const PresetsListLock lock(places_.listFolder, stop);
            if (!lock.isLocked()) {
                if (!stop.stop_requested()) {
                    SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list's lock",
                            PresetsListLock::lockFile(places_.listFolder).string(), "cannot be taken");
                    failed("The lock of the preset list cannot be taken.");
                }
                return;
            }
            stamp = FileStamp::of(listFile);
            if (atStart && stamp == atStart->stamp) stored = std::move(atStart->presets);
            atStart.reset();
            try {
                if (!stored) bytes = FilePersistence::readContents(listFile);
            } catch (const std::exception&) {
                return;  // no list stored: nothing to follow until a save stores one
            }
        }
        if (!stored) stored = places_.list->parseStored(bytes, stop);
        if (!stored) return;
        const auto entries = Layout::entries(UserPresetBundle::offered(*stored, places_.factory), places_.factoryNames,
                                            stop);
        if (stop.stop_requested()) return;

        std::optional<UserPresetBundleFolder> folder;
        std::vector<const Layout::Entry*> changed;
        for (bool first = true;; first = false) {
            if (!first && !rest(stop)) return;
            const PresetsListLock lock(places_.listFolder, stop);
            if (!lock.isLocked()) return;
            if (FileStamp::of(listFile) != stamp) break;  // stored anew: from the new list
            try {
                // Read again when another writer came in between: what it vouches for is what to trust.
                if (!folder || !folder->isAsLeft()) {
                    folder.emplace(places_.bundle);
                    if (entries.empty() && !folder->exists()) return;
                    changed = folder->changed(entries, true, stop);
                    if (stop.stop_requested()) return;
                }
                const auto end = std::chrono::steady_clock::now() + slice.load();
                const auto written = folder->replace(
                    changed, [&] { return !stop.stop_requested() && std::chrono::steady_clock::now() < end; });
                changed.erase(changed.begin(), changed.begin() + std::ptrdiff_t(written));
                if (changed.empty() && !stop.stop_requested()) {
                    folder->finish(entries);
                    return;
                }
                // A host starting meanwhile, or after a quit or a crash before the catch-up ends, finds what it wrote.
                folder->listWritten(entries);
                if (stop.stop_requested()) return;
            } catch (const std::exception& failure) {
                failed(folder ? folder->failed(failure) : failure.what());
                return;
            }
        }
    }
}
