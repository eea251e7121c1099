#include "MIDIEventTime.h"

#include "AVAudioEngine.h"
#include "AVAudioNode.h"
#include "AVAudioTime.h"
#include "AVAudioTimeExtension.h"
#include "AudioDevice.h"

std::optional<AUEventSampleTime> MIDIEventTime::sampleTime(MIDITimeStamp timeStamp, const AVAudioTime& lastRender,
                                                           uint32_t cycleFrames) {
    if (timeStamp == 0 || !lastRender.isHostTimeValid() || !lastRender.isSampleTimeValid()) return std::nullopt;
    const auto at = AVAudioTimeExtension::extrapolateTimeShimmed(std::make_shared<AVAudioTime>(timeStamp), lastRender);
    if (!at || !at->isSampleTimeValid()) return std::nullopt;
    return at->sampleTime() + AUEventSampleTime(cycleFrames);
}

std::optional<AUEventSampleTime> MIDIEventTime::sampleTime(MIDITimeStamp timeStamp, const AVAudioNode& unit) {
    const auto rendered = unit.lastRenderTime();
    const auto engine = unit.engine();
    const auto device = engine ? engine->device() : nullptr;
    if (!rendered || !device) return std::nullopt;
    return sampleTime(timeStamp, *rendered, device->bufferSize());
}
