/*
 * Passes the app's notifications on to observers while keeping that work off the render thread.
 * The typed post methods pack their arguments into a Record for post(), which delivers it directly
 * or, during rendering, queues it. The main queue's drain handler runs postPending(), which takes
 * the queued records in order and delivers those that discardPending() has not ruled out. Both
 * sides of that decision share taken_ and discarded_ under one mutex.
 */
#include "LocalNotificationCenter.h"

#include "DispatchQueue.h"
#include "RenderThreadScope.h"

#include <algorithm>

LocalNotificationCenter::LocalNotificationCenter()
    : drainHandler_(DispatchQueue::main().addDrainHandler([this] { postPending(); })) {}

// The handler captures a bare this, so it has to be removed before the center goes, or the main
// queue would call into a destroyed object.
LocalNotificationCenter::~LocalNotificationCenter() { DispatchQueue::main().removeDrainHandler(drainHandler_); }

const std::shared_ptr<LocalNotificationCenter>& LocalNotificationCenter::shared() {
    // Built once, safely against concurrent first use, and never released.
    static const auto* instance = new std::shared_ptr<LocalNotificationCenter>(std::make_shared<LocalNotificationCenter>());
    return *instance;
}

// Each use defines an accessor whose string is made on the first call, so it does not depend on
// the order in which static objects are initialized, and later calls return the same string.
#define SX_NOTIFICATION_NAME(function, text)      \
    const std::string& LocalNotificationCenter::function() { \
        static const std::string name = text;    \
        return name;                             \
    }

SX_NOTIFICATION_NAME(keyPressedViaMIDI, "KeyPressedViaMIDI")
SX_NOTIFICATION_NAME(keyReleasedViaMIDI, "KeyReleasedViaMIDI")
SX_NOTIFICATION_NAME(modWheelViaMIDI, "ModWheelViaMIDI")
SX_NOTIFICATION_NAME(pitchBendViaMIDI, "PitchBendViaMIDI")
SX_NOTIFICATION_NAME(presetLoaded, "PresetLoaded")
SX_NOTIFICATION_NAME(midiKnobTouched, "MIDIKnobTouched")
SX_NOTIFICATION_NAME(midiController, "MIDIController")
SX_NOTIFICATION_NAME(allNotesOffViaMIDI, "AllNotesOffViaMIDI")
SX_NOTIFICATION_NAME(audioRouteChange, "AudioRouteChange")
SX_NOTIFICATION_NAME(audioInterruptionBegan, "AudioInterruptionBegan")
SX_NOTIFICATION_NAME(audioInterruptionEnded, "AudioInterruptionEnded")

#undef SX_NOTIFICATION_NAME

void LocalNotificationCenter::postParameterChange(const void* instrument, BaseParameter parameter,
                                                  float normalized) {
    post({.kind = Record::Kind::parameterChange, .object = instrument, .parameter = parameter, .value = normalized});
}

void LocalNotificationCenter::postKeyPressedViaMIDI(const void* instrument, std::uint8_t key) {
    post({.kind = Record::Kind::keyPressed, .object = instrument, .bytes = {key}});
}

void LocalNotificationCenter::postKeyReleasedViaMIDI(const void* instrument, std::uint8_t key) {
    post({.kind = Record::Kind::keyReleased, .object = instrument, .bytes = {key}});
}

void LocalNotificationCenter::postModWheelViaMIDI(const void* instrument, std::uint8_t modwheel) {
    post({.kind = Record::Kind::modWheel, .object = instrument, .bytes = {modwheel}});
}

void LocalNotificationCenter::postPitchBendViaMIDI(const void* instrument, float pitchBend) {
    post({.kind = Record::Kind::pitchBend, .object = instrument, .value = pitchBend});
}

void LocalNotificationCenter::postPresetLoaded(const void* instrument, std::shared_ptr<SubhowlPreset> preset) {
    post({.kind = Record::Kind::presetLoaded, .object = instrument, .preset = std::move(preset)});
}

void LocalNotificationCenter::postMIDIKnobTouched() { post({.kind = Record::Kind::midiKnobTouched}); }

void LocalNotificationCenter::postMIDIController(const void* instrument, std::uint8_t channel,
                                                 std::uint8_t controller, std::uint8_t value) {
    // deliver() reads these bytes back by position, channel, controller, then value, so the two
    // places must change together.
    post({.kind = Record::Kind::midiController, .object = instrument, .bytes = {channel, controller, value}});
}

void LocalNotificationCenter::postAllNotesOffViaMIDI(const void* instrument) {
    post({.kind = Record::Kind::allNotesOff, .object = instrument});
}

void LocalNotificationCenter::post(Record record) {
    // Observers may lock, allocate or take long, which a render cycle cannot afford, so here the
    // record is only moved into the queue.
    if (RenderThreadScope::isRendering()) {
        pending_.push(std::move(record));  // a full queue counts the loss
        return;
    }
    // Delivered from the calling thread without passing through the queue, so this record can
    // overtake ones still waiting there.
    deliver(record);
}

void LocalNotificationCenter::deliver(const Record& r) {
    using K = Record::Kind;
    switch (r.kind) {
        case K::parameterChange:
            // The parameter's own identifier serves as the notification name, unlike the fixed
            // names used below.
            center_.post(r.parameter.identifier(), r.object, {{normalizedKey, r.value}, {paramKey, r.parameter}});
            break;
        case K::keyPressed: center_.post(keyPressedViaMIDI(), r.object, {{keyKey, r.bytes[0]}}); break;
        case K::keyReleased: center_.post(keyReleasedViaMIDI(), r.object, {{keyKey, r.bytes[0]}}); break;
        case K::modWheel: center_.post(modWheelViaMIDI(), r.object, {{modwheelKey, r.bytes[0]}}); break;
        case K::pitchBend: center_.post(pitchBendViaMIDI(), r.object, {{pitchBendKey, r.value}}); break;
        case K::presetLoaded: center_.post(presetLoaded(), r.object, {{presetKey, r.preset}}); break;
        case K::midiKnobTouched: center_.post(midiKnobTouched()); break;
        case K::midiController:
            center_.post(midiController(), r.object,
                         {{channelKey, r.bytes[0]}, {controllerKey, r.bytes[1]}, {valueKey, r.bytes[2]}});
            break;
        case K::allNotesOff: center_.post(allNotesOffViaMIDI(), r.object); break;
    }
}

void LocalNotificationCenter::postPending() {
    Record record;
    std::size_t position = 0;
    while (pending_.pop(record, &position)) {
        // isDiscarded() has to be called for every record popped, even when nothing is to be
        // discarded, because it also advances taken_. Its lock is released before deliver() runs,
        // so an observer may itself call discardPending() without a deadlock.
        if (!isDiscarded(record, position)) deliver(record);
        // The same Record is reused for each pop; without this, it would hold on to a delivered or
        // discarded preset longer than needed.
        record.preset.reset();
    }
}

void LocalNotificationCenter::discardPending(const void* instrument) {
    std::lock_guard lock(discardedMutex_);
    // Entries whose records have all been taken are done with.
    std::erase_if(discarded_, [&](const Discarded& d) { return d.before <= taken_; });
    // The count marks the end of what is ruled out. With 10 records pushed and 7 taken, positions
    // 7 to 9 are dropped if they carry this instrument, while a record at position 10 is
    // delivered, even if a new instrument has the same address. With nothing left to take, no
    // entry is needed.
    const std::size_t placed = pending_.pushedCount();
    if (placed > taken_) discarded_.push_back({instrument, placed});
}

bool LocalNotificationCenter::isDiscarded(const Record& record, std::size_t position) {
    std::lock_guard lock(discardedMutex_);
    // Positions count from 0, so taking position 9 makes 10 taken. This is set before delivery, so
    // a discard made by an observer already counts the record in hand as taken.
    taken_ = position + 1;
    // An entry with a bound of 10 still applies to position 9 and is removed once position 10
    // comes up, so the search below sees only entries that cover this record.
    std::erase_if(discarded_, [&](const Discarded& d) { return d.before <= position; });
    return std::any_of(discarded_.begin(), discarded_.end(),
                       [&](const Discarded& d) { return d.object == record.object; });
}
