/*
 * Starts several timed objects at one shared moment, or one in step with another. That moment lies
 * one I/O buffer after the last render.
 */
#include "SXTiming.h"

#include "AVAudioEngine.h"
#include "AVAudioSession.h"
#include "AVAudioTimeExtension.h"
#include "SXManager.h"

std::shared_ptr<AVAudioTime> SXTiming::nextStartTime() {
    auto lastRender = SXManager::engine()->outputNode()->lastRenderTime();
    auto base = lastRender ? lastRender : AVAudioTimeExtension::now();
    return AVAudioTimeExtension::offset(base, AVAudioSession::sharedInstance()->ioBufferDuration());
}

std::shared_ptr<AVAudioTime> SXTiming::syncStart(const std::vector<std::shared_ptr<SXTiming>>& objects, double at) {
    for (const auto& object : objects) {
        object->stop();
        object->setPosition(at);
        object->prepare();
    }
    // Taken after the preparing, so that slow preparation does not use up the lead.
    auto startTime = nextStartTime();
    for (const auto& object : objects) object->start(startTime);
    return startTime;
}

void SXTiming::synchronizeWith(const std::shared_ptr<SXTiming>& other, const std::shared_ptr<AVAudioTime>& at) {
    stop();
    if (!other || !other->isStarted()) return;
    auto startTime = at ? at : nextStartTime();
    // Asks for the position at the start: another at 4 s now, starting 0.5 s ahead, gives 4.5.
    setPosition(other->position(startTime));
    start(startTime);
}
