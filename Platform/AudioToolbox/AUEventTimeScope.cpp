/*
 * Keeps one current sample time per thread; each scope saves the previous value and its destructor
 * restores it.
 */
#include "AUEventTimeScope.h"

namespace {
thread_local std::optional<AUEventSampleTime> innermost;
}

AUEventTimeScope::AUEventTimeScope(std::optional<AUEventSampleTime> sampleTime) : outer_(innermost) {
    innermost = sampleTime;
}

AUEventTimeScope::~AUEventTimeScope() { innermost = outer_; }

std::optional<AUEventSampleTime> AUEventTimeScope::current() { return innermost; }
