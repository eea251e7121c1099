#include "MIDIEventTime.h"

#include "AVAudioEngine.h"
#include "AVAudioNode.h"
#include "AVAudioTime.h"
#include "AVAudioTimeExtension.h"
#include "AudioDevice.h"

#include <algorithm>

std::optional<MIDIEventTime::Placement> MIDIEventTime::place(MIDITimeStamp timeStamp, const AVAudioTime& lastRender,
                                                             uint32_t cycleFrames, bool engineRunning) {
    if (timeStamp == 0 || !lastRender.isHostTimeValid() || !lastRender.isSampleTimeValid()) return std::nullopt;
    const AUEventSampleTime rendered = lastRender.sampleTime();
    const auto since = AVAudioTimeExtension::timeIntervalSince(AVAudioTime(timeStamp), lastRender);
    const double rate = lastRender.sampleRate();
    const double stoppedAfter = std::max(kStoppedAfterSeconds, rate > 0 ? kStoppedAfterCycles * cycleFrames / rate : 0);
    if (!engineRunning || (since && *since > stoppedAfter)) return Placement{rendered, rendered, true};
    const auto at = AVAudioTimeExtension::extrapolateTimeShimmed(std::make_shared<AVAudioTime>(timeStamp), lastRender);
    if (!at || !at->isSampleTimeValid()) return std::nullopt;
    return Placement{at->sampleTime() + AUEventSampleTime(cycleFrames), rendered, false};
}

std::optional<MIDIEventTime::Placement> MIDIEventTime::place(MIDITimeStamp timeStamp, const AVAudioNode& unit) {
    const auto rendered = unit.lastRenderTime();
    const auto engine = unit.engine();
    const auto device = engine ? engine->device() : nullptr;
    if (!rendered || !device) return std::nullopt;
    return place(timeStamp, *rendered, device->bufferSize(), engine->isRunning());
}
