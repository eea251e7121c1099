/*
 * Ties an observer's registration to the lifetime of a movable handle, which holds the center
 * weakly and the token that removes the observer.
 */
#include "NSKeyValueObservation.h"

#include <utility>

NSKeyValueObservation::NSKeyValueObservation(std::weak_ptr<NotificationCenter> center,
                                             NotificationCenter::ObserverToken token)
    : center_(std::move(center)), token_(std::move(token)) {}

NSKeyValueObservation::~NSKeyValueObservation() { invalidate(); }

// Moving empties the source's center, so its destructor removes nothing.
NSKeyValueObservation::NSKeyValueObservation(NSKeyValueObservation&& other) noexcept
    : center_(std::move(other.center_)), token_(std::move(other.token_)) {}

NSKeyValueObservation& NSKeyValueObservation::operator=(NSKeyValueObservation&& other) noexcept {
    if (this != &other) {
        // The observer held so far must be removed first, or its token would be lost while it
        // stayed registered.
        invalidate();
        center_ = std::move(other.center_);
        token_ = std::move(other.token_);
    }
    return *this;
}

void NSKeyValueObservation::invalidate() {
    // If the center is already gone, there is nothing to remove; a repeated call also ends here.
    if (auto center = center_.lock()) center->removeObserver(token_);
    center_.reset();
    token_.reset();
}
