#pragma once

#include "Notification.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Synchronous notification centre: `post` calls every matching observer on the posting thread, in the
// order they were added. Removing an observer is safe while other threads post, and once a removal has
// returned that observer is never called again (a removal waits for a call of it in progress on another
// thread; an observer may remove itself from inside its own call).
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;
    class Token;
    using ObserverToken = std::shared_ptr<Token>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // Observes `name` (empty: every name) from `sender` (null: any sender). Keep the token to remove it.
    ObserverToken addObserver(const std::string& name, const void* sender, Callback callback);
    // Observation keyed by an observer's address, removed with removeObserver(observer[, name]).
    void addObserver(const void* observer, const std::string& name, const void* sender, Callback callback);

    void removeObserver(const ObserverToken& token);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(const Notification& notification);
    void post(const std::string& name, const void* sender = nullptr, Notification::UserInfo userInfo = {});

    std::size_t observerCount() const;

private:
    struct Entry;
    void retire(const std::shared_ptr<Entry>& entry);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

class NotificationCenter::Token {
public:
    explicit Token(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}

private:
    friend class NotificationCenter;
    std::weak_ptr<Entry> entry_;
};
