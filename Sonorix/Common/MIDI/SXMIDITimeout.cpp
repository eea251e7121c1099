/*
 * Puts a time limit on work whose answer comes later. perform() queues a timer keyed by this
 * object and runs the work; the outcome then arrives either through succeed(), which cancels by
 * the same key, or through messageTimeout(). With mainThread_ set, both outcomes are queued on the
 * main queue instead of running in place.
 */
#include "SXMIDITimeout.h"

#include "DispatchQueue.h"
#include "PerformRequests.h"

std::shared_ptr<SXMIDITimeout> SXMIDITimeout::make(double timeoutInterval, bool onMainThread, Callback success,
                                                   Callback timeout) {
    return std::make_shared<SXMIDITimeout>(Token{}, timeoutInterval, onMainThread, std::move(success),
                                           std::move(timeout));
}

SXMIDITimeout::SXMIDITimeout(Token, double timeoutInterval, bool onMainThread, Callback success, Callback timeout)
    : onSuccess_(std::move(success)),
      onTimeout_(std::move(timeout)),
      timeoutInterval_(timeoutInterval),
      mainThread_(onMainThread) {}

SXMIDITimeout::~SXMIDITimeout() { PerformRequests::cancelPreviousPerformRequests(this); }

void SXMIDITimeout::perform(const Callback& work) {
    // The timer is armed from the main queue, so a succeed() queued just before cancels only older timers.
    DispatchQueue::main().async([self = shared_from_this()] {
        // The raw pointer is the key that cancelPreviousPerformRequests(this) looks up, so both
        // calls must name the same object.
        PerformRequests::perform(self.get(), self->timeoutInterval_, [self] { self->messageTimeout(); });
    });
    if (work) work();
}

void SXMIDITimeout::succeed() {
    if (mainThread_)
        DispatchQueue::main().async([self = shared_from_this()] { self->cancelAndSucceed(); });
    else
        cancelAndSucceed();
}

void SXMIDITimeout::mainthreadSuccessCall() { succeed(); }

void SXMIDITimeout::messageTimeout() {
    if (mainThread_)
        DispatchQueue::main().async([self = shared_from_this()] {
            if (self->onTimeout_) self->onTimeout_();
        });
    else if (onTimeout_)
        onTimeout_();
}

void SXMIDITimeout::cancelAndSucceed() {
    // Cancelling comes first, so a success callback that calls perform() again does not lose its
    // new timer here.
    PerformRequests::cancelPreviousPerformRequests(this);
    if (onSuccess_) onSuccess_();
}
