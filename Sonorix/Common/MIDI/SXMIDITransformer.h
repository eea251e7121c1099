#pragma once

#include "SXMIDIEvent.h"

#include <vector>

// Rewrites the events of each incoming packet before they are dispatched; by default passes them on.
class SXMIDITransformer {
public:
    virtual ~SXMIDITransformer() = default;
    virtual std::vector<SXMIDIEvent> transform(const std::vector<SXMIDIEvent>& eventList);
    virtual bool isEqualTo(const SXMIDITransformer& other) const { return this == &other; }
};
