#pragma once

class SXMIDISystemRealTimeListener;

// Told of the transport bytes of an outside clock leader: start, stop and continue, each with the
// real-time listener that changed. Every adopter answers all three.
class SXMIDISystemRealTimeObserver {
public:
    virtual ~SXMIDISystemRealTimeObserver() = default;

    virtual void startSRT(SXMIDISystemRealTimeListener& listener) = 0;
    virtual void stopSRT(SXMIDISystemRealTimeListener& listener) = 0;
    virtual void continueSRT(SXMIDISystemRealTimeListener& listener) = 0;

    // Whether `other` is this same observer (removal goes by it).
    virtual bool isEqualTo(const SXMIDISystemRealTimeObserver& other) const { return this == &other; }
};
