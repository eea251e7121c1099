/*
 * Keeps a node's position as either a base time while started or an idle position while stopped;
 * baseTime_ being set is what marks it started. Starting derives the base from the node's last
 * render time, and stopping turns the base back into a position. Queries measure from the base.
 */
#include "SXNodeTiming.h"

#include "AVAudioNode.h"
#include "AVAudioSession.h"
#include "AVAudioTimeExtension.h"
#include "SXOutput.h"

SXNodeTiming::SXNodeTiming(const std::shared_ptr<SXOutput>& node) : node_(node) {}

double SXNodeTiming::position(const std::shared_ptr<AVAudioTime>& at) const {
    if (!baseTime_) return idleTime_;
    auto time = at ? at : AVAudioTimeExtension::now();
    return AVAudioTimeExtension::timeIntervalSince(*time, *baseTime_).value_or(idleTime_);
}

std::shared_ptr<AVAudioTime> SXNodeTiming::audioTime(double at) const {
    if (!baseTime_) return nullptr;
    return AVAudioTimeExtension::offset(baseTime_, at);
}

void SXNodeTiming::start(const std::shared_ptr<AVAudioTime>& at) {
    if (isStarted()) return;
    auto node = node_.lock();
    auto outputNode = node ? node->outputNode() : nullptr;
    auto lastRender = outputNode ? outputNode->lastRenderTime() : nullptr;
    if (!lastRender) return;
    if (at) {
        // Position 0 passed idleTime seconds before the given time, so the position there is idleTime.
        baseTime_ = AVAudioTimeExtension::extrapolateTimeShimmed(AVAudioTimeExtension::offset(at, -idleTime_),
                                                                 *lastRender);
    } else {
        baseTime_ = AVAudioTimeExtension::offset(lastRender, AVAudioSession::sharedInstance()->ioBufferDuration());
    }
}

void SXNodeTiming::start() { start(nullptr); }

void SXNodeTiming::stop() {
    // A second stop must leave the remembered position alone.
    if (!baseTime_) return;
    auto reached = AVAudioTimeExtension::timeIntervalSince(*AVAudioTimeExtension::now(), *baseTime_);
    // Two times that cannot be compared leave the earlier idle position standing.
    if (reached) idleTime_ = *reached;
    baseTime_ = nullptr;
}

void SXNodeTiming::setPosition(double position) {
    // Stopping writes idleTime_, so it has to come first or it would overwrite the requested
    // position.
    stop();
    idleTime_ = position;
}
