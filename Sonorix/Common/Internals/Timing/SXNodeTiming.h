#pragma once

#include "SXTiming.h"

#include <memory>

class SXOutput;

// A node's clock: remembers the audio time at which its position 0 passed (while started) or the
// position it stands at (while stopped). The node's output render time anchors every start.
// Used from one thread at a time.
class SXNodeTiming : public SXTiming {
public:
    explicit SXNodeTiming(const std::shared_ptr<SXOutput>& node);
    static std::shared_ptr<SXNodeTiming> make(const std::shared_ptr<SXOutput>& node) {
        return std::make_shared<SXNodeTiming>(node);
    }

    std::shared_ptr<SXOutput> node() const { return node_.lock(); }
    void setNode(const std::shared_ptr<SXOutput>& node) { node_ = node; }
    // The position while stopped, in seconds.
    double idleTime() const { return idleTime_; }
    void setIdleTime(double seconds) { idleTime_ = seconds; }
    // While started: the audio time at which position 0 passes; none while stopped.
    std::shared_ptr<AVAudioTime> baseTime() const { return baseTime_; }
    void setBaseTime(std::shared_ptr<AVAudioTime> time) { baseTime_ = std::move(time); }

    bool isStarted() const override { return baseTime_ != nullptr; }
    bool isNotStarted() const { return !isStarted(); }
    // The position now; setting it sets the position (and stops).
    double currentTime() const { return position(nullptr); }
    void setCurrentTime(double seconds) { setPosition(seconds); }

    double position(const std::shared_ptr<AVAudioTime>& at) const override;
    std::shared_ptr<AVAudioTime> audioTime(double at) const override;
    // Does nothing while started, or when the node is gone or has not rendered yet.
    void start(const std::shared_ptr<AVAudioTime>& at) override;
    // Starts at the node's next cycle, counting from position 0 (the idle position is not taken over).
    virtual void start();
    void stop() override;
    void setPosition(double position) override;

private:
    std::weak_ptr<SXOutput> node_;
    double idleTime_ = 0;
    std::shared_ptr<AVAudioTime> baseTime_;
};
