#pragma once

#include "AURenderEvent.h"

#include <algorithm>
#include <cstdint>

// Splits one render call at the sample times of its events, for both kernel families.
//
// The frames before each event are rendered, then the event is handled; events at or before the current
// time (several at one time, or late ones timed before the call) are handled in list order before any
// further frame. An event timed after the call's last frame never lengthens a segment past the frames
// that remain: the call's frames are all rendered first and such events are handled after the last frame,
// so that nothing they carry (a note-off, a parameter's final value) is lost.
//
// Header-only and templated on the two callbacks so that the render path calls them directly.
namespace RenderEventSplitter {

// renderSegment(frames, bufferOffset); handleEvent(const AURenderEvent*). `now` is the sample time of the
// call's first frame.
template <typename RenderSegment, typename HandleEvent>
inline void split(int64_t now, uint32_t frameCount, const AURenderEvent* event, RenderSegment&& renderSegment,
                  HandleEvent&& handleEvent) {
    uint32_t framesRemaining = frameCount;
    while (framesRemaining > 0) {
        if (!event) {
            renderSegment(framesRemaining, frameCount - framesRemaining);
            return;
        }
        const int64_t untilEvent = std::max<int64_t>(0, event->head.eventSampleTime - now);
        const auto segment = uint32_t(std::min<int64_t>(untilEvent, framesRemaining));
        if (segment > 0) {
            renderSegment(segment, frameCount - framesRemaining);
            framesRemaining -= segment;
            now += segment;
        }
        if (event->head.eventSampleTime > now) continue;  // after the call: only once its frames are done
        handleEvent(event);
        event = event->head.next;
        while (event && event->head.eventSampleTime <= now) {
            handleEvent(event);
            event = event->head.next;
        }
    }
    for (; event; event = event->head.next) handleEvent(event);
}

}  // namespace RenderEventSplitter
