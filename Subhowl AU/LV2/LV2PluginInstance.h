#pragma once

#include "AUAudioUnit.h"
#include "LV2FrameworkContext.h"
#include "LV2PluginDefinition.h"
#include "LV2ParameterPort.h"
#include "LV2WaitingMIDI.h"
#include "LV2WrittenValues.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <memory>
#include <vector>

// One plug-in instance: the host's calls mapped onto one unit.
//  - made at the host's rate (SXSettings' rate set first); activate/deactivate allocate and free the
//    unit's render resources; a failure is logged and the instance renders silence;
//  - run(n) renders the host's n frames, no more, in slices of at most the unit's maximum frames, handing it the
//    atom port's MIDI at the events' frames and each control port's change as a parameter event at the run's first
//    frame; a run with more events than one render takes is rendered up to an event's frame as often as needed,
//    and what its last frame cannot take waits for the next run (LV2WaitingMIDI);
//  - state is the unit's full state as one JSON property; a host preset is the record of the preset it names
//    when the definition loads records, else a factory preset's number. After either is restored, the next run
//    plays every control port's value, as the host shows it.
class LV2PluginInstance {
public:
    // The most of the host's events one render of the unit takes: well within the unit's event queue and the
    // queues its events fill in turn (a controller's changes, a note's requests), so that each lands at its frame.
    static constexpr std::size_t kEventsPerRender = 64;
    // Events on one frame wait for no render, up to this many: a render of one frame takes them and those after
    // them on that frame come a frame later, or, past the run's last frame, at the next run's first frames, ahead
    // of its own. Within the unit's queue, less what another thread may add meanwhile.
    static constexpr std::size_t kEventsOnOneFrame = 768;

    // None, with a log line, when the host lacks the URID map, the rate is unusable or the unit fails.
    static std::unique_ptr<LV2PluginInstance> make(const LV2PluginDefinition& definition, double sampleRate,
                                                   const LV2_Feature* const* features);
    ~LV2PluginInstance();

    void connectPort(uint32_t port, void* data);
    void activate();
    void deactivate();
    void run(uint32_t frames);
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    const std::shared_ptr<AUAudioUnit>& unit() const { return unit_; }
    // The engine manager's members as this instance left them (they are in place only during its calls).
    const LV2FrameworkContext& frameworkContext() const { return framework_; }
    // Render calls that failed since the last activation (their frames were written as silence).
    std::size_t failedRenderCount() const { return failedRenders_.load(); }
    // The host's MIDI events that wait for the next run (read while no run runs), and those lost since the last
    // activation because more than LV2WaitingMIDI::kCapacity were waiting.
    std::size_t waitingMIDIEventCount() const { return waitingMIDI_.size(); }
    std::size_t lostMIDIEventCount() const { return lostMIDI_.load(); }
    // The interface sent this value of a parameter's control port to the host, having set the unit's parameter
    // itself: when the host hands it back as a change of the port, late or not, nothing is scheduled (an event
    // would set the parameter again, to a value the interface may have left since, and announce a change no one
    // made). The interface's thread.
    void interfaceWroteControl(uint32_t port, float value);

private:
    struct URIDs {
        LV2_URID atomSequence, atomString, atomInt, atomLong, atomBeatTime, midiEvent;
        LV2_URID maxBlockLength, nominalBlockLength;
        LV2_URID fullState, preset;
    };

    LV2PluginInstance(const LV2PluginDefinition& definition, double sampleRate, uint32_t blockFrames,
                      const URIDs& urids);
    // Each control port's value the unit does not hold, as a parameter event: those that changed since the last
    // run, or after a restore every port (the host's controls are what plays, whatever the state held). How many
    // it scheduled.
    std::size_t scheduleControlChanges(AUEventSampleTime at, bool everyPort);
    // handle(frame, message) for each MIDI message of the atom port, in order, at frames within the run (the
    // first of a run of no frames).
    template <typename Handle>
    void forEachMIDIEvent(uint32_t frames, Handle&& handle);
    // Frames [from, to) of the run, in slices of at most the unit's maximum.
    void renderFrames(uint32_t from, uint32_t to);
    void renderSlice(uint32_t offset, uint32_t frames);
    void writeSilence(uint32_t offset, uint32_t frames);
    LV2_State_Status restorePreset(const void* value, size_t size, uint32_t type);

    const LV2PluginDefinition& definition_;
    double sampleRate_;
    uint32_t blockFrames_;
    URIDs urids_;
    LV2FrameworkContext framework_;  // declared before the unit: the unit's engine outlives it
    std::shared_ptr<AUAudioUnit> unit_;
    std::shared_ptr<void> keptWhileLive_;  // the definition's, shared by the instances that live
    std::vector<LV2ParameterPort> parameters_;
    std::vector<std::shared_ptr<AUParameter>> portParameters_;  // per control port, the parameter it sets

    // Ports as the host connected them.
    const LV2_Atom_Sequence* midiIn_ = nullptr;
    float* outputs_[2] = {nullptr, nullptr};
    std::vector<const float*> controls_;
    std::vector<float> lastControlValues_;  // as last seen, raw; a change is sent once
    std::atomic<bool> restored_{false};     // a state or preset restored since the last run
    std::unique_ptr<LV2WrittenValues[]> interfaceWrites_;  // per control port, what the interface sent

    // Render state, sized when the instance is made.
    uint32_t maximumFrames_ = 0;
    std::vector<float> scratch_[2];  // for outputs the host left unconnected
    AudioBufferListStorage bufferList_{2};
    AURenderPullInputBlock noInput_;
    AUEventSampleTime sampleTime_ = 0;
    bool active_ = false;
    LV2WaitingMIDI waitingMIDI_;
    std::atomic<std::size_t> lostMIDI_{0};
    std::atomic<std::size_t> failedRenders_{0};
    std::atomic<OSStatus> lastFailure_{noErr};
};
