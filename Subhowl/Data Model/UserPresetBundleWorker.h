#pragma once

#include "PresetsList.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

// Brings the user's preset bundle in step with the list as stored, on a thread of its own, so that neither a host's
// thread nor a screen waits for it: at once when it is made, and again whenever asked. It writes in slices, each
// under the list's lock, so that saves of any process take the lock in between; each slice ends with the bundle
// listing the files written so far, so that a catch-up cut short leaves them to hosts. A slice that finds the list
// stored anew since it was read starts over from the new list. Without an index, each file is compared with what it
// should say, so that only what differs is written. When it goes, it stops (before the next file it writes or
// compares, or preset it reads) and is waited for: it never outlives its owner.
class UserPresetBundleWorker {
public:
    struct Places {
        std::filesystem::path listFolder;  // the shared folder that holds the list file and its lock
        std::filesystem::path bundle;
        // The list that saves store there: its file is read as it reads it.
        std::shared_ptr<const PresetsList> list;
        PresetsList::Presets factory;  // the factory list as it ships, read only
        std::vector<std::string> factoryNames;
    };

    explicit UserPresetBundleWorker(Places places);
    ~UserPresetBundleWorker();
    UserPresetBundleWorker(const UserPresetBundleWorker&) = delete;
    UserPresetBundleWorker& operator=(const UserPresetBundleWorker&) = delete;

    // Once more, after the catch-up under way if there is one. Any thread.
    void catchUp();
    // Whether a catch-up is under way or asked for.
    bool isBusy() const;
    // Why the last catch-up could not bring the bundle in step, told once; empty when it could.
    std::string takeFailure();

    // How long a slice writes files, at least one (none: the usual quarter of a second).
    static void setSliceForTesting(std::optional<std::chrono::milliseconds> slice);

private:
    void run(const std::stop_token& stop);
    void catchUpOnce(const std::stop_token& stop);
    void failed(const std::string& why);
    // Leaves the lock free a while; false when asked to stop meanwhile.
    bool rest(const std::stop_token& stop);

    const Places places_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool asked_ = true;  // made to catch up at once
    bool running_ = false;
    std::string failure_;
    std::jthread thread_;  // last: started once everything it reads is in place
};
