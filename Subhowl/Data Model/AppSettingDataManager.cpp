/*
 * Moves settings between a JSON file, one in-memory record and the live keyboard, conductor and
 * buffer length. Loading checks the bytes, brings the values within limits, replaces the record's
 * content and pushes it to the targets. A change made while running goes the other way: to the
 * targets first, then back into the record by collecting, then to disk. The record sits behind a
 * shared pointer, so a save queued for the main thread can tell whether it still exists.
 */
#include "AppSettingDataManager.h"

#include "AVAudioSession.h"
#include "AppGroup.h"
#include "Conductor.h"
#include "DispatchQueue.h"
#include "FilePersistence.h"
#include "KeyboardVelocitySetting.h"
#include "LocalizedError.h"
#include "SXLog.h"
#include "SXSettings.h"
#include "SXTry.h"
#include "SynthKeyboard.h"
#include "Thread.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace {

// A duration the way the platform prints a double: the shortest text that reads back the same.
std::string shortestText(double value) {
    // to_chars writes no terminating zero, so the string is built from the range it reports; 64
    // characters are ample for the shortest form of a double.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

// Prefers the error's own description where it has one; other exceptions give their what() text.
std::string describe(const std::exception& error) {
    if (auto localized = dynamic_cast<const LocalizedError*>(&error)) return localized->description();
    return error.what();
}

// Any number but 1 and 2, negative ones included, falls back to fixed, so a value from the file
// needs no earlier check.
KeyboardVelocitySetting velocitySettingOf(std::int64_t raw) {
    if (raw == 1) return KeyboardVelocitySetting::normal;
    if (raw == 2) return KeyboardVelocitySetting::inverted;
    return KeyboardVelocitySetting::fixed;
}

// The range is checked before narrowing: 4294967303 cut to 32 bits would become 7 and pass for a
// valid raw value. A number that make() does not know gives the default length, and the last line
// relies on make() accepting that default.
SXSettings::BufferLength bufferLengthOf(std::int64_t raw) {
    const bool named = raw >= std::numeric_limits<int>::min() && raw <= std::numeric_limits<int>::max();
    if (auto length = named ? SXSettings::BufferLength::make(int(raw)) : std::nullopt) return *length;
    return *SXSettings::BufferLength::make(AppSettingDataManager::defaultBufferLengthRawValue);
}

// A range outside the limits is replaced, not clamped: 12 stays 12, but 12.5 and -1 both give 2.
// The finite test also turns away NaN.
float pitchBendWithinLimits(float semitones) {
    const bool usable = std::isfinite(semitones) && semitones >= 0 && semitones <= AppSettingDataManager::widestPitchBend;
    return usable ? semitones : AppSettingDataManager::defaultPitchBend;
}

// Whether stored bindings give each parameter the controllers it plays with (`played`, one definition per parameter):
// the last definition naming a parameter decides, and a parameter none names has none.
bool bindsAsPlayed(const std::vector<MIDICCDefinition>& stored, const std::vector<MIDICCDefinition>& played) {
    // With stored A:[1], A:[7] and played A:[7] the answer is true, as the later A wins. The order
    // of controllers within a definition counts, and stored parameters that are not played are
    // ignored.
    return std::all_of(played.begin(), played.end(), [&](const MIDICCDefinition& parameter) {
        const std::vector<std::uint8_t>* named = nullptr;
        for (const auto& definition : stored)
            if (definition.identifier == parameter.identifier) named = &definition.ccs;
        return named ? *named == parameter.ccs : parameter.ccs.empty();
    });
}

// Writes the record as "settings.json": the shared container first, the documents folder only after that
// worked. Logs a failure, naming the file and what went wrong; the first one of the shared file is told too.
void save(const AppSetting& setting, std::function<void(const std::string&)>& tellFirstFailure) {
    // Tells the two writes apart in the handler: a failure while this is false concerns the
    // encoding or the shared file, a later one only the copy.
    bool stored = false;
    try {
        FilePersistence::save(setting.encode(), AppGroup::sharedContainer(), AppSetting::fileName);
        stored = true;
        FilePersistence::save(setting.encode(), PersistenceDirectory::documents(), AppSetting::fileName);
    } catch (const std::exception& error) {
        SXLog("error saving", std::string(AppSetting::fileName) + ":", error.what());
        const auto* described = dynamic_cast<const LocalizedError*>(&error);
        // The callback is taken out before it is called, so a save started from inside it cannot
        // tell again. A failed copy leaves it in place for a later failure of the shared file.
        if (auto tell = stored ? nullptr : std::exchange(tellFirstFailure, nullptr))
            tell(described ? described->localizedDescription() : error.what());
    }
}

}  // namespace

AppSettingDataManager::AppSettingDataManager(Targets targets) : targets_(std::move(targets)) {}

void AppSettingDataManager::loadOrCreate() {
    // One file in either place is enough, since loading tries both.
    if (FilePersistence::exists(AppSetting::fileName, AppGroup::sharedContainer()) ||
        FilePersistence::exists(AppSetting::fileName, PersistenceDirectory::documents())) {
        loadSettingsFromDevice();
        return;
    }
    // Applied before saving because the save compares the record's bindings with those the
    // conductor plays.
    setDefaultsFromAppSettings();
    saveAppSettings();
}

void AppSettingDataManager::loadSettingsFromDevice() {
    // One slot for each place, indexed by the Place value, so the dictionary of the place finally
    // used can be picked without parsing again.
    nlohmann::json parsed[2];
    // The callback judges each file's bytes: a returned text is the reason for refusing them, none
    // accepts them.
    const auto reading = MirroredFile::read(
        AppSetting::fileName, AppGroup::sharedContainer(), PersistenceDirectory::documents(),
        [&parsed](const std::string& bytes, MirroredFile::Place place) -> std::optional<std::string> {
            // With exceptions turned off, malformed text gives a discarded value instead of
            // throwing.
            auto dictionary = nlohmann::json::parse(bytes, nullptr, false);
            if (dictionary.is_discarded()) return "it is not JSON";
            if (!dictionary.is_object()) return "it does not hold a settings object";
            parsed[int(place)] = std::move(dictionary);
            return std::nullopt;
        },
        {"The settings file", "default settings"});
    bool sharedUnreadable = false;
    for (const auto& unusable : reading.unusable) {
        // Without a read error the bytes were read but refused by the callback; such a file does
        // not count as unreadable below.
        if (!unusable.readError) continue;
        SXLog("*** error loading", std::string(AppSetting::fileName) + ":", *unusable.readError);
        sharedUnreadable = sharedUnreadable || unusable.place == MirroredFile::Place::shared;
    }
    // A usable copy is applied even when the shared file could not be read. The record is assigned
    // in place, so saves already queued with a weak pointer to it write the new values.
    if (reading.used) {
        *settings_ = withinLimits(*AppSetting::fromDictionary(parsed[int(*reading.used)]));
    } else {
        if (reading.unusable.empty()) return;  // no file at all
        settings_->setFirstRun(false);
        unusableFile_ = reading.unusable;
        // The list of unusable files is already stored here, so it can still be fetched although
        // nothing is applied.
        if (sharedUnreadable) return;
    }
    setDefaultsFromAppSettings();
}

void AppSettingDataManager::setDefaultsFromAppSettings() {
    // Both targets are looked up once and held to the end, so neither can vanish between the
    // steps.
    const AppSetting& setting = *settings_;
    auto keyboard = targets_.keyboard ? targets_.keyboard() : nullptr;
    auto conductor = targets_.conductor ? targets_.conductor() : nullptr;

    if (keyboard) keyboard->setVelocitySetting(velocitySettingOf(setting.velocitySetting()));
    if (conductor) {
        // The narrowing keeps the channel intact because withinLimits has brought a loaded one
        // into 0 ... 15.
        const auto channel = std::uint8_t(setting.midiChannel());
        conductor->setMidiChannelIn(channel);
        conductor->subhowl()->core()->setChannel(channel);
        conductor->setOmniMode(setting.omniMode());
        conductor->setBackgroundAudioEnabled(setting.backgroundAudioOn());
    }
    // Must come before the session request, which reads the length back from SXSettings.
    SXSettings::setBufferLength(bufferLengthOf(setting.bufferLengthRawValue()));
    setPreferredBufferDuration(true);
    if (conductor) conductor->applyMIDICCDefinitions(setting.midiCCs());
    if (keyboard) {
        keyboard->setLabelMode(int(setting.labelMode()));
        keyboard->setOctaveCount(int(setting.octaveRange()));
        keyboard->setDarkMode(setting.darkMode());
        keyboard->setCurrentVelocity(std::uint8_t(setting.velocity()));
    }
    if (conductor) {
        conductor->setPitchBendUpperSemitones(setting.pitchBendUpperSemitones());
        conductor->setPitchBendLowerSemitones(setting.pitchBendLowerSemitones());
    }
    // Asked for last, after every keyboard value has been set.
    if (keyboard) keyboard->setNeedsDisplay();
}

void AppSettingDataManager::setPreferredBufferDuration(bool logFailure) {
    // Read once, so the log names the same length that was asked for.
    const auto length = SXSettings::bufferLength();
    try {
        SXTry([&] { AVAudioSession::sharedInstance()->setPreferredIOBufferDuration(length.duration()); });
    } catch (const std::exception& error) {
        if (!logFailure) return;
        SXLog("SXSettings Error: Cannot set Preferred IOBufferDuration to " + shortestText(length.duration()) +
              " ( = " + std::to_string(length.samplesCount()) + " samples)");
        SXLog("SXSettings Error: " + describe(error) + ")");
    }
}

// Channel, omni mode, background audio and bindings get fixed values when there is no conductor,
// while the keyboard's fields and the pitch-bend ranges keep what the record held. The buffer
// length comes from the framework and depends on neither target.
void AppSettingDataManager::collectAndSaveAppSettings() {
    AppSetting& setting = *settings_;
    auto keyboard = targets_.keyboard ? targets_.keyboard() : nullptr;
    auto conductor = targets_.conductor ? targets_.conductor() : nullptr;

    setting.setMidiChannel(conductor ? conductor->midiChannelIn() : 0);
    setting.setOmniMode(conductor ? conductor->omniMode() : true);
    setting.setBufferLengthRawValue(SXSettings::bufferLength().rawValue());
    setting.setBackgroundAudioOn(conductor ? conductor->backgroundAudioEnabled() : false);
    setting.setMidiCCs(conductor ? conductor->collectMIDICCDefinitions() : std::vector<MIDICCDefinition>{});
    if (keyboard) {
        setting.setLabelMode(keyboard->labelMode());
        setting.setOctaveRange(keyboard->octaveCount());
        setting.setDarkMode(keyboard->darkMode());
        setting.setVelocity(keyboard->currentVelocity());
    }
    if (conductor) {
        setting.setPitchBendUpperSemitones(conductor->pitchBendUpperSemitones());
        setting.setPitchBendLowerSemitones(conductor->pitchBendLowerSemitones());
    }
    saveAppSettings();
}

void AppSettingDataManager::saveAppSettings() {
    // Saves from other threads (a preset announced on the conductor's queue or a host's thread) wait for the
    // main queue, so that two saves never write the file at once.
    if (!Thread::isMainThread()) {
        // Weak pointers keep a waiting save from prolonging the record's life: if the manager is
        // gone by then, nothing is written. Otherwise the block writes the record as it stands
        // when it runs, not as it was when the save was asked for.
        std::weak_ptr<AppSetting> weak = settings_;
        std::weak_ptr<std::function<void(const std::string&)>> weakTell = firstSaveFailure_;
        DispatchQueue::main().async([weak, weakTell] {
            auto setting = weak.lock();
            auto tell = weakTell.lock();
            if (setting && tell) save(*setting, *tell);
        });
        return;
    }
    // The bindings the instrument plays with: they may have come from another instance's save since the record was
    // read, and writing the record's older ones would take them away from every instance.
    if (auto conductor = targets_.conductor ? targets_.conductor() : nullptr) {
        auto played = conductor->collectMIDICCDefinitions();
        // Replaced only on a real difference in effect, so a stored list that is merely arranged
        // otherwise stays as it is.
        if (!bindsAsPlayed(settings_->midiCCs(), played)) settings_->setMidiCCs(std::move(played));
    }
    save(*settings_, *firstSaveFailure_);
}

void AppSettingDataManager::onFirstSaveFailure(std::function<void(const std::string& failure)> tell) {
    *firstSaveFailure_ = std::move(tell);
}

void AppSettingDataManager::midiChannelDidChange(std::int64_t channel) {
    if (auto conductor = targets_.conductor ? targets_.conductor() : nullptr) {
        // -1 gives channel byte 0 with omni on; 5 gives byte 5 with omni off. The conductor is set
        // first because collecting reads both values back from it.
        const bool omni = channel < 0;
        const auto byte = std::uint8_t(omni ? 0 : channel);
        conductor->setMidiChannelIn(byte);
        conductor->subhowl()->core()->setChannel(byte);
        conductor->setOmniMode(omni);
    }
    collectAndSaveAppSettings();
}

void AppSettingDataManager::keySettingsDidChange(std::int64_t octaveRange, std::int64_t labelMode, bool darkMode) {
    // The values reach the record by way of the keyboard, which the collecting step reads, so they
    // must be set before it.
    if (auto keyboard = targets_.keyboard ? targets_.keyboard() : nullptr) {
        keyboard->setOctaveCount(int(octaveRange));
        keyboard->setLabelMode(int(labelMode));
        keyboard->setDarkMode(darkMode);
        keyboard->setNeedsDisplay();
    }
    collectAndSaveAppSettings();
}

// Changes the live buffer length and keyboard but not the record, which takes the values at the
// next collecting save. The firstRun flag is read here and not cleared. The octave rule depends on
// the model name alone, the buffer rule on idiom or name.
void AppSettingDataManager::applyFirstRunDefaults(UIUserInterfaceIdiom idiom, const std::string& modelName) {
    if (!settings_->firstRun()) return;
    if (idiom == UIUserInterfaceIdiom::phone || modelName == "iPad 4") {
        SXSettings::setBufferLength(SXSettings::BufferLength::samples1024);
        setPreferredBufferDuration(false);
    }
    if (modelName == "iPhone 6s" || modelName == "iPhone 7" || modelName == "iPhone 8")
        if (auto keyboard = targets_.keyboard ? targets_.keyboard() : nullptr) keyboard->setOctaveCount(1);
}

// Works on its own copy: channel 16 gives 0, velocity 200 gives 127, and 0 octaves give 1. Buffer
// length and velocity setting are left alone, as they are mapped to known values when applied.
AppSetting AppSettingDataManager::withinLimits(AppSetting setting) {
    if (setting.midiChannel() < 0 || setting.midiChannel() > highestMIDIChannel) setting.setMidiChannel(0);
    setting.setVelocity(std::clamp(setting.velocity(), lowestVelocity, highestVelocity));
    setting.setOctaveRange(std::clamp(setting.octaveRange(), fewestOctaves, mostOctaves));
    setting.setPitchBendUpperSemitones(pitchBendWithinLimits(setting.pitchBendUpperSemitones()));
    setting.setPitchBendLowerSemitones(pitchBendWithinLimits(setting.pitchBendLowerSemitones()));
    return setting;
}

// Stops at the maximum because adding one there would be signed overflow, which is undefined.
void AppSettingDataManager::countLaunch(AppSetting& setting) {
    if (setting.launches() < std::numeric_limits<std::int64_t>::max()) setting.setLaunches(setting.launches() + 1);
}
