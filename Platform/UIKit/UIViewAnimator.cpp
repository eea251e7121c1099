/*
 * Animates view properties by leaving the real values at their targets and showing moving ones in
 * the view's presented set. While the caller's block sets properties, willChange records their
 * starting values; run then reads the targets and takes over running tracks of the same view and
 * property. A timer on the main queue steps what is running and stops rescheduling when nothing is
 * left. The shared state has no lock, so blocks and ticks need the same thread.
 */
#include "UIViewAnimator.h"

#include <algorithm>
#include <cmath>

#include "DispatchQueue.h"

namespace {
constexpr double frameInterval = 1.0 / 60.0;

// Maps elapsed share to progress, with 0 and 1 fixed at both ends: at t = 0.25 the cases give
// 0.0625, 0.4375, 0.25 and 0.15625 in order.
double curved(unsigned curve, double t) {
    switch (curve) {
        case 1: return t * t;                          // ease in
        case 2: return 1 - (1 - t) * (1 - t);          // ease out
        case 3: return t;                              // linear
        default: return t * t * (3 - 2 * t);           // ease in and out
    }
}

template <typename T>
T mix(T a, T b, double t) { return a + (b - a) * t; }
}  // namespace

UIViewAnimator& UIViewAnimator::shared() {
    static UIViewAnimator animator;
    return animator;
}

void UIViewAnimator::willChange(UIView& view, Property property) {
    auto& self = shared();
    if (!self.recording_) return;
    auto& tracks = self.recording_->tracks;
    for (auto& t : tracks)
        if (t.property == property && t.view.lock().get() == &view) return;  // the first value is the start
    Track track{view.weak_from_this(), property, {}, {}, 0, 0, {}, {}};
    // Starts from what is on the screen, so an animation taking over midway does not jump.
    track.fromCenter = view.presentationCenter();
    track.fromAlpha = view.presentationAlpha();
    track.fromTransform = view.presentationTransform();
    tracks.push_back(track);
}

void UIViewAnimator::run(double duration, double delay, unsigned options, const std::function<void()>& animations,
                         std::function<void(bool)> completion) {
    if (duration <= 0 && delay <= 0) {
        if (animations) animations();
        if (completion) DispatchQueue::main().async([completion] { completion(true); });
        return;
    }
    auto animation = std::make_shared<Animation>();
    animation->start = DispatchTime::now().seconds + std::max(0.0, delay);
    animation->duration = std::max(0.0, duration);
    animation->curve = (options >> 16) & 3;
    animation->completion = std::move(completion);
    // Saved so that a block started inside another records into its own animation and the outer
    // one resumes afterwards.
    auto outer = recording_;
    recording_ = animation;
    if (animations) animations();
    recording_ = outer;

    // Targets are the values the block left; a running animation of the same property gives way.
    for (auto& track : animation->tracks) {
        auto view = track.view.lock();
        if (!view) continue;
        track.toCenter = view->center();
        track.toAlpha = view->alpha();
        track.toTransform = view->transform();
        // The new animation is not in the list yet, so it cannot lose its own tracks here.
        for (auto& other : animations_)
            std::erase_if(other->tracks, [&](const Track& t) {
                if (t.property != track.property || t.view.lock() != view) return false;
                other->finished = false;
                return true;
            });
        // Shows the start value now; without it the view would paint at its target until the first
        // step after the delay.
        apply(track, 0);
    }
    for (auto& other : std::vector(animations_))
        if (other->tracks.empty()) finish(other, other->finished);
    animations_.push_back(animation);
    scheduleTick();
}

void UIViewAnimator::scheduleTick() {
    if (tickScheduled_ || animations_.empty()) return;
    tickScheduled_ = true;
    DispatchQueue::main().asyncAfter(DispatchTime::now() + frameInterval, [this] {
        tickScheduled_ = false;
        tick();
    });
}

void UIViewAnimator::tick() {
    const double now = DispatchTime::now().seconds;
    // Walks a copy because finish erases from the list and a completion may start another
    // animation.
    for (auto& animation : std::vector(animations_)) {
        if (now < animation->start) continue;
        // A zero duration after a delay goes straight to the end, which avoids dividing by zero.
        // Started at 10 for 0.5 seconds, 10.125 gives t = 0.25.
        const double t = animation->duration > 0 ? std::min(1.0, (now - animation->start) / animation->duration) : 1;
        if (t >= 1) {
            finish(animation, animation->finished);
            continue;
        }
        for (auto& track : animation->tracks) apply(track, curved(animation->curve, t));
    }
    scheduleTick();
}

void UIViewAnimator::apply(Track& track, double p) {
    auto view = track.view.lock();
    if (!view) return;
    auto& shown = view->presented_;
    switch (track.property) {
        case Property::center:
            shown.center = CGPoint{mix(track.fromCenter.x, track.toCenter.x, p), mix(track.fromCenter.y, track.toCenter.y, p)};
            break;
        case Property::alpha: shown.alpha = mix(track.fromAlpha, track.toAlpha, p); break;
        case Property::transform: {
            const auto& a = track.fromTransform;
            const auto& b = track.toTransform;
            shown.transform = CGAffineTransform{mix(a.a, b.a, p), mix(a.b, b.b, p), mix(a.c, b.c, p),
                                                mix(a.d, b.d, p), mix(a.tx, b.tx, p), mix(a.ty, b.ty, p)};
            break;
        }
    }
    view->setNeedsDisplay();
}

// With the presented value gone, the view's presentation getters fall back to the real one.
void UIViewAnimator::clear(Track& track) {
    auto view = track.view.lock();
    if (!view) return;
    auto& shown = view->presented_;
    switch (track.property) {
        case Property::center: shown.center.reset(); break;
        case Property::alpha: shown.alpha.reset(); break;
        case Property::transform: shown.transform.reset(); break;
    }
    view->setNeedsDisplay();
}

void UIViewAnimator::finish(const std::shared_ptr<Animation>& animation, bool finished) {
    for (auto& track : animation->tracks) clear(track);
    // Erased before the completion runs, so an animation started there finds this one gone.
    std::erase(animations_, animation);
    if (auto completion = animation->completion) completion(finished);
}
