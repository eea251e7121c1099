#pragma once

#include "AUParameterTree.h"
#include "DispatchQueue.h"
#include "MIDICCDefinition.h"
#include "MIDIInput.h"
#include "ModwheelDestination.h"
#include "PresetsList.h"
#include "SXKeyboardDelegate.h"
#include "SXMIDI.h"
#include "SXMIDIListener.h"
#include "Subhowl.h"
#include "SubhowlParameter.h"
#include "SubhowlPreset.h"
#include "UIDevice.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SleepFade;

// The instrument's owner: the voice graph, its 19 parameters and the Audio Unit parameter tree carrying them.
// Every parameter change, from whatever thread sets it, lands in the tree's value observer, which writes the
// graph's node properties and posts the parameter's notification on the private centre. Notes from MIDI and
// the on-screen keyboard are played on the serial queue "audioQueue"; controllers and pitch wheel act at once on
// the calling thread; a program change loads its preset on the main queue, where the preset list lives.
//
// Make it with Conductor::make(): the tree's callbacks hold the conductor weakly.
class Conductor : public SXMIDIListener, public SXKeyboardDelegate, public std::enable_shared_from_this<Conductor> {
    struct Passkey {};

public:
    explicit Conductor(Passkey);
    // Builds the voice graph (loading every waveform), the parameters and the tree, then sets every
    // parameter to its default through the tree, which applies it to the graph and notifies it.
    static std::shared_ptr<Conductor> make();
    ~Conductor() override;

    const std::string& uid() const { return uid_; }
    const std::shared_ptr<Subhowl>& subhowl() const { return subhowl_; }
    // The object of every notification this conductor posts: the address of the voice graph's uid text.
    const void* notificationObject() const { return &subhowl_->uid(); }
    const std::shared_ptr<SXMIDI>& midi() const { return midi_; }
    const std::shared_ptr<DispatchQueue>& audioQueue() const { return audioQueue_; }
    const std::shared_ptr<AUParameterTree>& parameterTree() const { return parameterTree_; }

    // The 19 parameters in parameter order (see BaseParameter::parameterOrder()).
    std::vector<std::shared_ptr<SubhowlParameter>> parameters() const;
    const std::shared_ptr<SubhowlParameter>& parameter(BaseParameter which) const;

    const std::shared_ptr<SubhowlParameter>& volumeMasterControl() const { return parameter(BaseParameter::volume); }
    const std::shared_ptr<SubhowlParameter>& lengthControl() const { return parameter(BaseParameter::length); }
    const std::shared_ptr<SubhowlParameter>& modDepthControl() const { return parameter(BaseParameter::modDepth); }
    const std::shared_ptr<SubhowlParameter>& modTimeControl() const { return parameter(BaseParameter::modTime); }
    const std::shared_ptr<SubhowlParameter>& attackControl() const { return parameter(BaseParameter::attack); }
    const std::shared_ptr<SubhowlParameter>& releaseControl() const { return parameter(BaseParameter::release); }
    const std::shared_ptr<SubhowlParameter>& glideControl() const { return parameter(BaseParameter::glide); }
    const std::shared_ptr<SubhowlParameter>& superSustainControl() const {
        return parameter(BaseParameter::superSustainEnable);
    }
    const std::shared_ptr<SubhowlParameter>& crushEnableControl() const {
        return parameter(BaseParameter::crushEnable);
    }
    const std::shared_ptr<SubhowlParameter>& crushRateControl() const { return parameter(BaseParameter::crushRate); }
    const std::shared_ptr<SubhowlParameter>& crushDepthControl() const {
        return parameter(BaseParameter::crushDepth);
    }
    const std::shared_ptr<SubhowlParameter>& tuningControl() const { return parameter(BaseParameter::tuningSemi); }
    const std::shared_ptr<SubhowlParameter>& distortEnableControl() const {
        return parameter(BaseParameter::distortEnable);
    }
    const std::shared_ptr<SubhowlParameter>& distortAmountControl() const {
        return parameter(BaseParameter::distortAmount);
    }
    const std::shared_ptr<SubhowlParameter>& filterCutoffControl() const { return parameter(BaseParameter::cutoff); }
    const std::shared_ptr<SubhowlParameter>& filterResControl() const {
        return parameter(BaseParameter::resonance);
    }
    const std::shared_ptr<SubhowlParameter>& smashEnableControl() const {
        return parameter(BaseParameter::smashToggle);
    }
    const std::shared_ptr<SubhowlParameter>& smashAmountControl() const {
        return parameter(BaseParameter::smashAmount);
    }
    const std::shared_ptr<SubhowlParameter>& waveformControl() const { return parameter(BaseParameter::waveform); }

    // Settings, read from any thread.
    float pitchBendUpperSemitones() const { return pitchBendUpperSemitones_.load(std::memory_order_relaxed); }
    void setPitchBendUpperSemitones(float value) { pitchBendUpperSemitones_.store(value, std::memory_order_relaxed); }
    float pitchBendLowerSemitones() const { return pitchBendLowerSemitones_.load(std::memory_order_relaxed); }
    void setPitchBendLowerSemitones(float value) { pitchBendLowerSemitones_.store(value, std::memory_order_relaxed); }
    bool omniMode() const { return omniMode_.load(std::memory_order_relaxed); }
    void setOmniMode(bool value) { omniMode_.store(value, std::memory_order_relaxed); }
    uint8_t midiChannelIn() const { return midiChannelIn_.load(std::memory_order_relaxed); }
    void setMidiChannelIn(uint8_t value) { midiChannelIn_.store(value, std::memory_order_relaxed); }
    bool holdMode() const { return holdMode_.load(std::memory_order_relaxed); }
    void setHoldMode(bool value) { holdMode_.store(value, std::memory_order_relaxed); }
    bool backgroundAudioEnabled() const { return backgroundAudioEnabled_.load(std::memory_order_relaxed); }
    void setBackgroundAudioEnabled(bool value) { backgroundAudioEnabled_.store(value, std::memory_order_relaxed); }
    bool isSleeping() const { return isSleeping_.load(std::memory_order_relaxed); }
    ModwheelDestination modwheelDest() const { return modwheelDest_.load(std::memory_order_relaxed); }
    void setModwheelDest(ModwheelDestination value) { modwheelDest_.store(value, std::memory_order_relaxed); }
    uint8_t modValue() const { return modValue_.load(std::memory_order_relaxed); }
    void setModValue(uint8_t value) { modValue_.store(value, std::memory_order_relaxed); }
    int64_t currentSoundIndex() const { return currentSoundIndex_.load(std::memory_order_relaxed); }
    UIUserInterfaceIdiom device() const { return device_; }

    // Every source met so far, by name, in the order they first appeared; those gone stay, marked so.
    std::vector<std::shared_ptr<MIDIInput>> midiInputs() const;
    // Posted on the main queue, with the conductor as its object, after a MIDI setup change has been followed
    // (a source may have appeared, gone or come back), so that an open MIDI settings list can show it.
    static const std::string& midiSourcesChanged();  // "MIDISourcesChanged"
    // Ticks or unticks a source of the MIDI settings: the sources of its name that are there are opened or
    // closed at once; for one that is gone the choice holds when it comes back. Main thread.
    void setMIDIInputOpen(const std::shared_ptr<MIDIInput>& input, bool open);

    const std::shared_ptr<PresetsList>& presetsList() const { return presetsList_; }
    // The list program changes and selectPreset() look in; PresetsList::shared() unless replaced. Main thread,
    // as the list is.
    void setPresetsList(std::shared_ptr<PresetsList> list) { presetsList_ = std::move(list); }
    std::shared_ptr<SubhowlPreset> currentPreset() const;
    void setCurrentPreset(std::shared_ptr<SubhowlPreset> preset);
    // Makes `replacement` current only while `expected` is; false, changing nothing, when another one is.
    bool replaceCurrentPreset(const std::shared_ptr<SubhowlPreset>& expected,
                              std::shared_ptr<SubhowlPreset> replacement);

    // Sets every parameter from the preset (missing entries take their defaults) and the mod-wheel routing;
    // unless silently, makes it current and posts "PresetLoaded".
    void loadPreset(const std::shared_ptr<SubhowlPreset>& preset, bool silently);
    // Makes the listed preset of that uid current (none when no preset has it) without applying its values.
    void selectPreset(const std::string& uid);

    // MIDI learn: the controllers bound to each parameter, one definition per parameter in parameter order;
    // applying gives each named parameter the definition's controllers (unknown names change nothing).
    // Main thread; controller messages read the bindings safely meanwhile.
    std::vector<MIDICCDefinition> collectMIDICCDefinitions() const;
    void applyMIDICCDefinitions(const std::vector<MIDICCDefinition>& definitions);

    // Posts the parameter's notification with its normalized value.
    void notify(BaseParameter parameter, float value);
    void sustainPedal(bool down);
    // A panic: every note ends at once (immediate) or is released, the samplers forget the keys held and the
    // pedal, and "AllNotesOffViaMIDI" tells the screens to let go of their keys. Acts on the calling thread and
    // is safe on the render thread (the plug-in calls it there, in order with the host's notes); the app's
    // controller entry queues All Notes Off behind the notes on audioQueue, with its source's time stamp.
    void endAllNotes(bool immediate, MIDITimeStamp timeStamp = 0);
    // All Sound Off: as the panic, but the sound falls silent within a few milliseconds from the frame the
    // offset places it at, as a note is placed. Safe on the render thread, queued by the app as endAllNotes.
    void allSoundOff(uint64_t offset);
    // x: the normalized wheel, 0 ... 1 with 0.5 the centre. A value that is not a finite number changes nothing.
    void applyPitchBend(float x);

    // Stops the engine and the session while the app is away, unless background audio is on or the app keeps
    // the device awake ("Don't Sleep").
    void sleepIfNeeded();
    void wakeIfNeeded();

    // MIDI entries.
    void receivedMIDINoteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel, std::optional<MIDIUniqueID> portID,
                            MIDITimeStamp offset) override;
    void receivedMIDINoteOff(uint8_t noteNumber, uint8_t velocity, uint8_t channel,
                             std::optional<MIDIUniqueID> portID, MIDITimeStamp offset) override;
    void receivedMIDIController(uint8_t controller, uint8_t value, uint8_t channel,
                                std::optional<MIDIUniqueID> portID, MIDITimeStamp offset) override;
    void receivedMIDIAftertouch(uint8_t noteNumber, uint8_t pressure, uint8_t channel,
                                std::optional<MIDIUniqueID> portID, MIDITimeStamp offset) override;
    void receivedMIDIAftertouch(uint8_t pressure, uint8_t channel, std::optional<MIDIUniqueID> portID,
                                MIDITimeStamp offset) override;
    void receivedMIDIPitchWheel(uint16_t pitchWheelValue, uint8_t channel, std::optional<MIDIUniqueID> portID,
                                MIDITimeStamp offset) override;
    void receivedMIDIProgramChange(uint8_t program, uint8_t channel, std::optional<MIDIUniqueID> portID,
                                   MIDITimeStamp offset) override;
    void receivedMIDISystemCommand(const std::vector<uint8_t>& data, std::optional<MIDIUniqueID> portID,
                                   MIDITimeStamp offset) override;
    // Follows the sources: one seen for the first time is opened (and listed ticked), one that came back under a
    // known name is opened again when it is ticked, and one that went is marked gone.
    void receivedMIDISetupChange() override;

    // Keyboard entries: played on midiChannelIn, without channel filter or notification.
    void noteOn(uint8_t note, uint8_t velocity, uint64_t offset) override;
    void noteOff(uint8_t note, uint64_t offset) override;

private:
    void installTreeCallbacks();
    void applyDefaults();
    bool passesChannelFilter(uint8_t channel) const;
    // A note from the keyboard plays at its offset into the next render call; one from a MIDI source (`timeStamp`
    // not 0) at its own time, one device cycle later (MIDIEventTime).
    void enqueueNoteOn(uint8_t note, uint8_t velocity, uint8_t channel, uint64_t offset, MIDITimeStamp timeStamp = 0);
    void enqueueNoteOff(uint8_t note, uint8_t channel, uint64_t offset, MIDITimeStamp timeStamp = 0);
    void enqueueEndAllNotes(bool immediate, MIDITimeStamp timeStamp);
    // A source's All Sound Off, placed by its time stamp as its notes are (none: at the next cycle's start).
    void enqueueAllSoundOff(MIDITimeStamp timeStamp);
    // A source's message (`timeStamp` not 0) acts on audioQueue, behind the notes that came before it, and what it
    // changes lands at the frame its time stamp places it at, as its notes are placed (an AUEventTimeScope around
    // `change`). Without a time stamp (the plug-in's host, which calls on its render thread) it acts at once.
    template <typename Change>
    void atSourceTime(MIDITimeStamp timeStamp, Change change);
    // A controller other than the panics: Reset All Controllers, the parameters bound to it, the mod wheel, the
    // pedal.
    void applyController(uint8_t controller, uint8_t value);
    // The mod wheel at `value` (0 ... 127): stored, routed and shown.
    void applyModWheel(uint8_t value);
    // Reset All Controllers: the wheels at rest and the sustain pedal up.
    void resetControllers();
    // Main thread: loads the preset at the program's position in the list, if any.
    void loadProgram(uint8_t program);
    // Under sourcesMutex_: the hub's input on this source, in place of one left from an earlier visit.
    void openSource(const EndpointInfo& source);

    // The tree callbacks.
    void observeValue(const AUParameter& param, float value);
    float providedValue(const AUParameter* param) const;
    static std::string valueText(const AUParameter& param, const float* value);

    void apply(BaseParameter which, float x);
    void applyToSamplers(void (SXSampler::*setter)(double), double value);
    void updateSamplerPitchBends();
    float firstSamplerValue(BaseParameter which, double (SXSampler::*getter)() const) const;

    std::string uid_;
    std::shared_ptr<Subhowl> subhowl_;
    std::shared_ptr<SXMIDI> midi_;
    std::shared_ptr<DispatchQueue> audioQueue_;
    std::shared_ptr<AUParameterTree> parameterTree_;
    // By address; the full identifier of each, made once so the observer compares without allocating.
    std::array<std::shared_ptr<SubhowlParameter>, BaseParameter::caseCount> parameters_;
    std::array<std::string, BaseParameter::caseCount> fullIdentifiers_;
    // How many samplers the bank has: the waveform index wraps over it.
    std::size_t soundCount_ = 0;

    std::atomic<float> pitchBendUpperSemitones_{2.0f};
    std::atomic<float> pitchBendLowerSemitones_{2.0f};
    std::atomic<bool> omniMode_{true};
    std::atomic<uint8_t> midiChannelIn_{0};
    mutable std::mutex listMutex_;  // midiInputs_ and currentPreset_: never taken on the render thread
    std::mutex sourcesMutex_;       // one change of the opened sources at a time (MIDI thread and main thread)
    std::vector<std::shared_ptr<MIDIInput>> midiInputs_;
    std::shared_ptr<PresetsList> presetsList_;
    std::atomic<bool> holdMode_{false};
    std::atomic<bool> backgroundAudioEnabled_{false};
    std::atomic<bool> isSleeping_{false};
    std::unique_ptr<SleepFade> sleepFade_;  // while asleep: main thread
    std::atomic<ModwheelDestination> modwheelDest_{ModwheelDestination::vibrato};
    std::atomic<uint8_t> modValue_{0};
    std::atomic<int64_t> currentSoundIndex_{0};
    UIUserInterfaceIdiom device_;
    std::shared_ptr<SubhowlPreset> currentPreset_;
};
