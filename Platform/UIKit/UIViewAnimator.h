#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "UIView.h"

// Runs view animations on the main dispatch queue: it records which animatable properties an animation block changes,
// then moves each view's presented value from where it was to the new value, a frame every 1/60 s.
class UIViewAnimator {
public:
    enum class Property { center, alpha, transform };

    static UIViewAnimator& shared();

    void run(double duration, double delay, unsigned options, const std::function<void()>& animations,
             std::function<void(bool)> completion);
    // Called by the view's setters before a change.
    static void willChange(UIView& view, Property property);
    // Animations not yet finished.
    size_t activeCount() const { return animations_.size(); }
    // Drops every animation without its completion, for a test that has emptied the main queue: the frame it
    // waited for is gone, and the next animation schedules its own.
    void resetForTesting() {
        animations_.clear();
        recording_.reset();
        tickScheduled_ = false;
    }

private:
    struct Track {
        std::weak_ptr<UIView> view;
        Property property;
        CGPoint fromCenter, toCenter;
        CGFloat fromAlpha = 0, toAlpha = 0;
        CGAffineTransform fromTransform, toTransform;
    };
    struct Animation {
        double start = 0, duration = 0;
        unsigned curve = 0;
        std::vector<Track> tracks;
        std::function<void(bool)> completion;
        bool finished = true;
    };

    void tick();
    void scheduleTick();
    static void apply(Track& track, double progress);
    static void clear(Track& track);
    void finish(const std::shared_ptr<Animation>& animation, bool finished);

    std::shared_ptr<Animation> recording_;
    std::vector<std::shared_ptr<Animation>> animations_;
    bool tickScheduled_ = false;
};
