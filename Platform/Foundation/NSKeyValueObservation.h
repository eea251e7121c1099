#pragma once

#include "NotificationCenter.h"

#include <memory>

// One observer of one key of an object, as KeyValueCoding::observe returns it. The observer is called until
// invalidate() or until this object ends, whichever comes first; once either has returned it is never called
// again. Outliving the observed object is harmless.
class NSKeyValueObservation {
public:
    NSKeyValueObservation() = default;
    NSKeyValueObservation(std::weak_ptr<NotificationCenter> center, NotificationCenter::ObserverToken token);
    ~NSKeyValueObservation();
    NSKeyValueObservation(NSKeyValueObservation&& other) noexcept;
    NSKeyValueObservation& operator=(NSKeyValueObservation&& other) noexcept;
    NSKeyValueObservation(const NSKeyValueObservation&) = delete;
    NSKeyValueObservation& operator=(const NSKeyValueObservation&) = delete;

    void invalidate();

private:
    std::weak_ptr<NotificationCenter> center_;
    NotificationCenter::ObserverToken token_;
};
