#pragma once

#include "AVAudioEngine.h"
#include "Conductor.h"
#include "MIDILearnBindingsFollower.h"
#include "PresetsList.h"
#include "SXAUv3ExtensionAudioUnit.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The instrument as a plug-in unit: it owns a private engine (made the framework's engine) and the
// conductor, publishes the conductor's parameter tree, offers the preset list as factory presets, saves and
// restores the full state, and renders by pulling its engine manually from inside the host's render call
// after applying that call's parameter and MIDI events.
class SubhowlAudioUnit : public SXAUv3ExtensionAudioUnit {
public:
    // A restored state's parameter values are applied this long after the state, on the main queue.
    static constexpr double kStateRestoreDelay = 0.5;
    static constexpr AUAudioFrameCount kMaximumFramesPerRender = 4096;

    static AudioComponentDescription description();  // aumu/shwl/Shwl
    static std::shared_ptr<SubhowlAudioUnit> make();

    // Throws what the output bus or the platform base throws ("Could not init audio unit" is logged).
    SubhowlAudioUnit(const AudioComponentDescription& componentDescription,
                     AudioComponentInstantiationOptions options);
    ~SubhowlAudioUnit() override;

    // --- Stored fields ---
    const std::shared_ptr<AVAudioEngine>& engine() const { return engine_; }
    const std::shared_ptr<Conductor>& conductor() const { return conductor_; }
    const std::shared_ptr<PresetsList>& presetsList() const { return presetsList_; }
    // The list the presets are offered from; PresetsList::shared() unless replaced.
    void setPresetsList(std::shared_ptr<PresetsList> list) { presetsList_ = std::move(list); }

    // --- Presets a host names ---
    // A host's preset carries the record of the preset it names (its JSON form), not its place in a list: the
    // record of the current preset, none without one. Loading a record plays that preset's values and names it
    // (false for a record that names no preset). Which preset that is, the listed one or the record's own, marked
    // unlisted, PlayingPreset decides, as it does for a restored state: saving then saves the preset the host
    // named, and no listed preset takes a sound it does not have. Any thread but the render thread, as the state
    // calls below: the host's may save, restore and load while the interface changes the list and its presets.
    std::optional<nlohmann::json> currentPresetRecord() const;
    bool loadPresetRecord(const nlohmann::json& record);
    // A new instance's start: the factory list's first preset (whose values the bundle's port defaults hold),
    // found as a host's preset is. Nothing without a factory list. While the list is still being read (the
    // process's first instance), nothing waits for it: the preset plays at once as the factory's, and is named as
    // the list holds it when the host first asks which preset plays (its state, its current preset), or a screen
    // shows it.
    void loadFirstFactoryPreset();

    // --- Platform overrides ---
    std::vector<std::shared_ptr<AUAudioUnitPreset>> factoryPresets() const override;
    std::shared_ptr<AUAudioUnitPreset> currentPreset() const override;
    void setCurrentPreset(std::shared_ptr<AUAudioUnitPreset> preset) override;
    nlohmann::json fullState() const override;
    void setFullState(const nlohmann::json& state) override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    bool canProcessInPlace() const override { return true; }

    // --- Render thread ---
    // Acts on the events of one render call, in list order, before the engine renders. Notes, controllers, the
    // wheels and the panics land at their frames in that render; parameter events and program changes at its start.
    void handleEvents(const AURenderEvent* event, const AudioTimeStamp& timestamp);
    // One MIDI event: only the bytes its length holds are read; a message shorter than its kind needs, or
    // with a data byte above 127, is skipped.
    void handleMIDI(const AUMIDIEvent& event, const AudioTimeStamp& timestamp);

    // MIDI messages the unit does not act on (program change, aftertouch, system, malformed), since making.
    // Counted rather than written out: the render thread does no I/O.
    std::size_t ignoredMIDICount() const { return ignoredMIDI_.load(std::memory_order_relaxed); }

    // The four-character text of a code, most significant byte first.
    static std::string fourCCString(OSType code);

private:
    // The time scope of a change made for that frame of the engine's render that follows the events.
    static AUEventSampleTime frameInNextRender(uint64_t offset);
    // The list as the interface's thread last published it: a host calls on a thread of its own.
    std::shared_ptr<const PresetsList::Presets> listedPresets() const;
    // The first preset started before the list was read, still current: the listed one it is becomes current.
    void nameFirstPresetAsListed() const;
    // What an activation starts from, as a host asks of it: nothing of what sounded before the host paused the
    // unit (a rate or buffer change, a bypass, re-routing) plays on.
    void forgetWhatSounded();
    void loadNamedPreset(const std::shared_ptr<SubhowlPreset>& named);
    // A restored state's preset, named by its uid (and, when the state has it, its record), becomes current
    // without its values: those that played (`played`, none when the state has none) are applied later.
    void selectSavedPreset(const nlohmann::json& state, const std::string& uid, const SubhowlPreset* played);
    OSStatus renderCycle(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, AudioBufferList* output,
                         const AURenderEvent* events);
    void printComponentDescription(const AudioComponentDescription& description) const;
    static void writeSilence(AudioBufferList* output, AUAudioFrameCount frameCount);

    std::shared_ptr<AVAudioEngine> engine_;
    std::shared_ptr<Conductor> conductor_;
    // The user's learned controllers, with or without the interface open; ends before the conductor.
    std::unique_ptr<MIDILearnBindingsFollower> learnedControllers_;
    std::shared_ptr<PresetsList> presetsList_;
    // The first preset while it waits to be named as the list holds it; once, then none.
    mutable std::mutex firstPresetMutex_;
    mutable std::shared_ptr<SubhowlPreset> firstPresetToName_;

    // Taken from the engine at allocation: asking the engine for it on the render thread would copy it.
    AVAudioEngineManualRenderingBlock engineRender_;
    std::atomic<std::size_t> ignoredMIDI_{0};
};
