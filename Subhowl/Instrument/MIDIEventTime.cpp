/*
 * Turns a host time stamp into a sample time: the unit overload gathers the last render time, the
 * device's cycle length and the engine's state, and the other computes from those values.
 */
#include "MIDIEventTime.h"

#include "AVAudioEngine.h"
#include "AVAudioNode.h"
#include "AVAudioTime.h"
#include "AVAudioTimeExtension.h"
#include "AudioDevice.h"

#include <algorithm>

std::optional<MIDIEventTime::Placement> MIDIEventTime::place(MIDITimeStamp timeStamp, const AVAudioTime& lastRender,
                                                             uint32_t cycleFrames, bool engineRunning) {
    const double rate = lastRender.sampleRate();
    // Written as !(rate > 0) so that a NaN rate is turned away too, before the division below.
    if (timeStamp == 0 || !lastRender.isHostTimeValid() || !lastRender.isSampleTimeValid() || !(rate > 0))
        return std::nullopt;
    const AUEventSampleTime rendered = lastRender.sampleTime();
    const auto since = AVAudioTimeExtension::timeIntervalSince(AVAudioTime(timeStamp), lastRender);
    // At 48000 Hz, 4 cycles of 512 frames last about 43 ms, so the 50 ms apply; with 2048 frames,
    // about 171 ms do.
    const double stoppedAfter = std::max(kStoppedAfterSeconds, kStoppedAfterCycles * cycleFrames / rate);
    if (!engineRunning || (since && *since > stoppedAfter)) return Placement{rendered, rendered, true};
    const auto at = AVAudioTimeExtension::extrapolateTimeShimmed(std::make_shared<AVAudioTime>(timeStamp), lastRender);
    if (!at || !at->isSampleTimeValid()) return std::nullopt;
    return Placement{at->sampleTime() + AUEventSampleTime(cycleFrames), rendered, false};
}

std::optional<MIDIEventTime::Placement> MIDIEventTime::place(MIDITimeStamp timeStamp, const AVAudioNode& unit) {
    const auto rendered = unit.lastRenderTime();
    const auto engine = unit.engine();
    const auto device = engine ? engine->device() : nullptr;
    // A device is found only through an engine, so this test covers the engine as well.
    if (!rendered || !device) return std::nullopt;
    return place(timeStamp, *rendered, device->bufferSize(), engine->isRunning());
}
