#pragma once

// Something that can be started and stopped (most nodes, and the amplitude tap).
class SXToggleable {
public:
    virtual ~SXToggleable() = default;

    virtual bool isStarted() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    bool isPlaying() const { return isStarted(); }
    bool isStopped() const { return !isStarted(); }
    bool isBypassed() const { return !isStarted(); }
    void play() { start(); }
    void bypass() { stop(); }
};
