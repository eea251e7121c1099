/*
 * Keeps a list of observer entries and calls the matching ones synchronously. Posting copies the
 * matches under the list mutex, then calls them with that mutex released, so callbacks may post,
 * add or remove observers. Removal takes the entry off the list and then retires it, which covers
 * posts that had already copied it. Entries are shared between the list and running posts, while
 * tokens refer to them weakly.
 */
#include "NotificationCenter.h"

#include <algorithm>

struct NotificationCenter::Entry {
    std::string name;
    const void* sender = nullptr;
    const void* observer = nullptr;
    Callback callback;
    // Read by posts that copied this entry before it left the list.
    std::atomic<bool> removed{false};
    // Held for the length of each call, so that a removal can wait for a call in progress.
    std::recursive_mutex calling;

    bool matches(const Notification& n) const {
        return (name.empty() || name == n.name) && (sender == nullptr || sender == n.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                                  Callback callback) {
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->sender = sender;
    entry->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    return std::make_shared<Token>(entry);
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* sender,
                                     Callback callback) {
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->sender = sender;
    entry->observer = observer;
    entry->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

// The flag is set before the wait: a post that takes the entry's mutex afterwards sees it and
// skips the call. Call this without holding the list mutex, because the callback being waited for
// may need that mutex to finish.
void NotificationCenter::retire(const std::shared_ptr<Entry>& entry) {
    entry->removed = true;
    // Wait for a call in progress on another thread; on this thread the recursive mutex lets a
    // callback remove itself.
    std::lock_guard wait(entry->calling);
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    if (!token) return;
    auto entry = token->entry_.lock();
    // An expired entry was removed earlier, so removing twice does nothing.
    if (!entry) return;
    {
        std::lock_guard lock(mutex_);
        std::erase(entries_, entry);
    }
    retire(entry);
}

void NotificationCenter::removeObserver(const void* observer) {
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard lock(mutex_);
        // Entries added through the token overload have a null observer; without the null test,
        // passing null would remove all of them.
        for (auto& e : entries_)
            if (e->observer == observer && observer != nullptr) removed.push_back(e);
        std::erase_if(entries_, [&](const auto& e) { return e->observer == observer && observer != nullptr; });
    }
    for (auto& e : removed) retire(e);
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::vector<std::shared_ptr<Entry>> removed;
    auto matches = [&](const std::shared_ptr<Entry>& e) {
        // The name is compared exactly: an empty name removes only observations registered with an
        // empty name, not those of every name.
        return observer != nullptr && e->observer == observer && e->name == name;
    };
    {
        std::lock_guard lock(mutex_);
        for (auto& e : entries_)
            if (matches(e)) removed.push_back(e);
        std::erase_if(entries_, matches);
    }
    for (auto& e : removed) retire(e);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        // The targets are fixed here, so an observer added by a callback does not get the
        // notification being posted.
        std::lock_guard lock(mutex_);
        for (auto& e : entries_)
            if (e->matches(notification)) targets.push_back(e);
    }
    for (auto& e : targets) {
        // Holding the entry's mutex also keeps two threads from running the same callback at once.
        // It is recursive, so a callback may post a notification that reaches itself again.
        std::lock_guard calling(e->calling);
        // Checked under the entry's mutex, as the observer may have been removed since the copy,
        // even by an earlier callback of this same post.
        if (e->removed) continue;
        e->callback(notification);
    }
}

void NotificationCenter::post(const std::string& name, const void* sender, Notification::UserInfo userInfo) {
    post(Notification{name, sender, std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}
