#pragma once

#include "BaseParameter.h"
#include "BoundedLockFreeQueue.h"
#include "NotificationCenter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SubhowlPreset;

// The instrument's private notification centre: parameter changes, MIDI notes and controllers, loaded
// presets and MIDI-learn touches, kept apart from the process's default centre. Posts come from the main
// thread, the MIDI delivery thread and the render thread. Off a render thread a post calls the observers at
// once, on the posting thread. A render thread (RenderThreadScope) must not lock, allocate or run observers:
// its posts are kept as fixed-size records in a preallocated lock-free queue and posted from the main queue
// at its next drain, in order, with the same names, objects and user info.
class LocalNotificationCenter {
public:
    // Records a burst of render-thread posts can leave before the main queue drains them.
    static constexpr std::size_t kPendingCapacity = 8192;

    LocalNotificationCenter();
    LocalNotificationCenter(const LocalNotificationCenter&) = delete;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = delete;
    ~LocalNotificationCenter();

    static const std::shared_ptr<LocalNotificationCenter>& shared();

    NotificationCenter& center() { return center_; }

    // Names. A parameter change is posted under the parameter's own identifier (BaseParameter::identifier).
    static const std::string& keyPressedViaMIDI();   // "KeyPressedViaMIDI"
    static const std::string& keyReleasedViaMIDI();  // "KeyReleasedViaMIDI"
    static const std::string& modWheelViaMIDI();     // "ModWheelViaMIDI"
    static const std::string& pitchBendViaMIDI();    // "PitchBendViaMIDI"
    static const std::string& presetLoaded();        // "PresetLoaded"
    static const std::string& midiKnobTouched();     // "MIDIKnobTouched"
    static const std::string& midiController();      // "MIDIController"
    static const std::string& allNotesOffViaMIDI();  // "AllNotesOffViaMIDI" (no user info)
    static const std::string& audioRouteChange();        // "AudioRouteChange"
    static const std::string& audioInterruptionBegan();  // "AudioInterruptionBegan"
    static const std::string& audioInterruptionEnded();  // "AudioInterruptionEnded"

    // User-info keys and the types of their values.
    static constexpr const char* normalizedKey = "normalized";  // float
    static constexpr const char* paramKey = "param";            // BaseParameter
    static constexpr const char* keyKey = "key";                // std::uint8_t
    static constexpr const char* modwheelKey = "modwheel";      // std::uint8_t
    static constexpr const char* pitchBendKey = "pitchBend";    // float
    static constexpr const char* presetKey = "preset";          // std::shared_ptr<SubhowlPreset>
    static constexpr const char* channelKey = "channel";        // std::uint8_t
    static constexpr const char* controllerKey = "controller";  // std::uint8_t
    static constexpr const char* valueKey = "value";            // std::uint8_t

    // Posts with the user info of each name. `instrument` is the object: the instrument's uid text.
    void postParameterChange(const void* instrument, BaseParameter parameter, float normalized);
    void postKeyPressedViaMIDI(const void* instrument, std::uint8_t key);
    void postKeyReleasedViaMIDI(const void* instrument, std::uint8_t key);
    void postModWheelViaMIDI(const void* instrument, std::uint8_t modwheel);
    void postPitchBendViaMIDI(const void* instrument, float pitchBend);
    void postPresetLoaded(const void* instrument, std::shared_ptr<SubhowlPreset> preset);
    void postMIDIKnobTouched();
    void postMIDIController(const void* instrument, std::uint8_t channel, std::uint8_t controller,
                            std::uint8_t value);
    void postAllNotesOffViaMIDI(const void* instrument);

    // Render-thread posts lost because the queue was full (never waited for, never allocated for).
    std::size_t droppedNotificationCount() const { return pending_.droppedCount(); }
    // Posts what render threads left, in order (the main queue's drain does this).
    void postPending();
    // Drops the posts render threads left so far for `instrument`, whose owner is going away: its address
    // may name another instrument by the time the main queue drains.
    void discardPending(const void* instrument);

private:
    // One post, whatever its name: the fields its user info is made of.
    struct Record {
        enum class Kind : std::uint8_t {
            parameterChange, keyPressed, keyReleased, modWheel, pitchBend, presetLoaded, midiKnobTouched,
            midiController, allNotesOff
        };
        Kind kind = Kind::midiKnobTouched;
        const void* object = nullptr;
        BaseParameter parameter = BaseParameter::volume;
        float value = 0;
        std::uint8_t bytes[3] = {0, 0, 0};  // key, mod wheel; or channel, controller, value
        std::shared_ptr<SubhowlPreset> preset{};
    };
    struct Discarded {
        const void* object;
        std::size_t before;  // records placed before this position
    };

    void post(Record record);
    void deliver(const Record& record);
    bool isDiscarded(const Record& record, std::size_t position);

    NotificationCenter center_;
    BoundedLockFreeQueue<Record> pending_{kPendingCapacity};
    std::mutex discardedMutex_;  // never taken on a render thread
    std::vector<Discarded> discarded_;
    std::size_t taken_ = 0;  // records taken from the queue so far, as the last check saw
    std::uint64_t drainHandler_ = 0;
};
