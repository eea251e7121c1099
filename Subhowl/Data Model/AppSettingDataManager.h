#pragma once

#include "AppSetting.h"
#include "MirroredFile.h"
#include "UIDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Conductor;
class SynthKeyboard;

// The main screen's settings record and its file "settings.json": read from the app group's shared container,
// applied to the keyboard, the conductor and the engine, collected back from them and saved to the shared
// container and then, as a copy, to the documents folder. Both deliverables read and write the same file.
//
// The file is outside input (the other deliverable writes it, a person may edit it): what is read is brought
// within the limits the keyboard and the instrument take before anything is applied. Main thread only; a save
// asked for on another thread is done on the main queue.
class AppSettingDataManager {
public:
    // What the settings act on, looked up at each use; either may be missing.
    struct Targets {
        std::function<std::shared_ptr<SynthKeyboard>()> keyboard;
        std::function<std::shared_ptr<Conductor>()> conductor;
    };

    // The limits of the values read from the file.
    static constexpr std::int64_t highestMIDIChannel = 15;
    static constexpr std::int64_t lowestVelocity = 1, highestVelocity = 127;
    static constexpr std::int64_t fewestOctaves = 1, mostOctaves = 4;
    static constexpr float widestPitchBend = 12, defaultPitchBend = 2;
    static constexpr int defaultBufferLengthRawValue = 7;

    // Settings files found unusable (unreadable, not JSON, not an object) in both places, each kept aside rather
    // than overwritten by the next save, which would lose the MIDI-learn bindings and every choice in them.
    using UnusableSettings = std::vector<MirroredFile::Unusable>;

    explicit AppSettingDataManager(Targets targets);

    AppSetting& appSettings() { return *settings_; }
    const AppSetting& appSettings() const { return *settings_; }

    // The first appearance's step: load and apply the file when the shared container or the documents folder has
    // one; otherwise apply the record as it is (all defaults) and save it.
    void loadOrCreate();
    // Reads the file into the record and applies it: the shared container's, or its copy in the documents folder
    // when the shared one cannot be used (MirroredFile: an unusable file is kept aside as "settings.json.bad-<time>"
    // and written again from the other place). When neither can be used, each is kept aside and told once by
    // takeUnusableFile(), and the record is no first run, as the files show the app ran before: after an
    // unreadable shared file ("*** error loading") nothing is applied; otherwise the record stays as it was and is
    // applied.
    void loadSettingsFromDevice();
    // The unusable files the last load kept aside when none could be used, once; then none.
    std::optional<UnusableSettings> takeUnusableFile() { return std::exchange(unusableFile_, std::nullopt); }
    // Applies the record to the keyboard, the conductor, the framework's buffer length and the audio session.
    void setDefaultsFromAppSettings();
    // Fills the record from the running system, then saves it.
    void collectAndSaveAppSettings();
    // Writes the record to the shared container and, only when that worked, to the documents folder; a failure
    // is logged once ("error saving") and the record stays as it is. On the main thread the record first takes the
    // conductor's MIDI-learn bindings where they bind otherwise than its own: they follow the file
    // (MIDILearnBindingsFollower).
    void saveAppSettings();
    // Told the first time the record cannot be written to the shared container, with why in the system's words
    // ("Cannot write …: Read-only file system"); later failures are only logged.
    void onFirstSaveFailure(std::function<void(const std::string& failure)> tell);

    // The MIDI settings' channel: 0 ... 15, or negative for omni. Then collects and saves.
    void midiChannelDidChange(std::int64_t channel);
    // The key settings. Then collects and saves.
    void keySettingsDidChange(std::int64_t octaveRange, std::int64_t labelMode, bool darkMode);
    // While the record's firstRun holds: a phone (or the "iPad 4") gets 1024-sample buffers, the three small
    // phones one octave.
    void applyFirstRunDefaults(UIUserInterfaceIdiom idiom, const std::string& modelName);

    // The record with every applied value brought within limits: a channel outside 0 ... 15 gives 0; velocity
    // 1 ... 127 and octaves 1 ... 4 are held to their ends; a pitch-bend range outside 0 ... 12 or not a
    // number gives 2.
    static AppSetting withinLimits(AppSetting setting);
    // One more launch, never past the largest count.
    static void countLaunch(AppSetting& setting);

    // Asks the audio session for the framework's buffer length as its I/O buffer duration; a refusal is logged
    // when `logFailure` ("SXSettings Error: ...") and changes nothing else.
    static void setPreferredBufferDuration(bool logFailure);

private:
    Targets targets_;
    std::optional<UnusableSettings> unusableFile_;
    std::shared_ptr<AppSetting> settings_ = AppSetting::make();
    // Emptied once it has told: held apart, as a save may wait for the main queue.
    std::shared_ptr<std::function<void(const std::string&)>> firstSaveFailure_ =
        std::make_shared<std::function<void(const std::string&)>>();
};
