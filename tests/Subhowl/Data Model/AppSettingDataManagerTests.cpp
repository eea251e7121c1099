/*
 * Runs the settings manager against a real keyboard and conductor and checks the path in both
 * directions: a stored file is read, brought within limits and applied, and the running state is
 * collected and written back. Settings live in a shared container with a copy in the documents
 * folder, and many of the tests are about which of the two is read, restored, kept aside or
 * written. Tests usually set the running objects to something other than the expected result
 * first, so that a value which was never applied shows. The fixture hands the manager functions
 * that look up the keyboard and conductor at each use, which lets a test replace or drop them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "AVAudioSession.h"
#include "AppSceneFixture.h"
#include "AppSettingDataManager.h"
#include "Conductor.h"
#include "SynthKeyboard.h"

namespace {

class AppSettingDataManagerTests : public AppSceneFixture {
protected:
    // The base fixture has to be up before the objects that use its scene and folders are made.
    // The manager comes last and is given functions that read the members when called, so it sees
    // a keyboard swapped in later and gets null once the conductor is reset.
    void SetUp() override {
        AppSceneFixture::SetUp();
        keyboard = std::make_shared<SynthKeyboard>(CGRect(0, 0, 600, 100));
        conductor = Conductor::make();
        manager = std::make_unique<AppSettingDataManager>(
            AppSettingDataManager::Targets{[this] { return keyboard; }, [this] { return conductor; }});
    }
    // Takes things down in the reverse order. The manager goes first because its functions read
    // the other members. The empty block then waits behind the work already on the audio queue
    // before the conductor is released. One test drops the conductor itself, hence the check for
    // null.
    void TearDown() override {
        manager.reset();
        if (conductor) conductor->audioQueue()->sync([] {});
        conductor.reset();
        AppSceneFixture::TearDown();
    }
    // The record after loading a file of these entries.
    const AppSetting& loaded(const nlohmann::json& entries) {
        // The file must be in place before the manager loads. The record returned belongs to the
        // current manager, so the reference must not be used after a test replaces that manager.
        writeSettings(entries);
        manager->loadOrCreate();
        return manager->appSettings();
    }
    // Counts lines and not occurrences: a line holding the text twice counts once.
    int logCount(const std::string& text) const {
        int n = 0;
        for (const auto& line : loggedLines()) n += line.find(text) != std::string::npos;
        return n;
    }

public:  // the table's checks read them
    std::shared_ptr<SynthKeyboard> keyboard;
    std::shared_ptr<Conductor> conductor;
    std::unique_ptr<AppSettingDataManager> manager;
};

TEST_F(AppSettingDataManagerTests, FirstLaunchAppliesTheDefaultsAndWritesBothFiles) {
    // These three lines move the running state away from the defaults, so the checks below can
    // tell applying them from doing nothing.
    SXSettings::setBufferLength(SXSettings::BufferLength::samples512);
    conductor->setMidiChannelIn(5);
    conductor->setOmniMode(false);
    manager->loadOrCreate();

    EXPECT_EQ(conductor->midiChannelIn(), 0);
    EXPECT_EQ(conductor->subhowl()->core()->channel(), 0);
    EXPECT_TRUE(conductor->omniMode());
    // The raw value is the power of two of the buffer length: 7 stands for 128 samples, 8 for 256,
    // 9 for 512 and 10 for 1024.
    EXPECT_EQ(SXSettings::bufferLength().rawValue(), 7);
    // The length also has to reach the audio session, as a duration in seconds: samples divided by
    // the sample rate.
    EXPECT_DOUBLE_EQ(session()->preferredIOBufferDuration(), 128 / SXSettings::sampleRate());
    EXPECT_EQ(keyboard->octaveCount(), 2);
    EXPECT_EQ(keyboard->labelMode(), 1);
    EXPECT_TRUE(keyboard->darkMode());
    ASSERT_TRUE(settingsSaved(AppGroup::sharedContainer()));
    ASSERT_TRUE(settingsSaved(PersistenceDirectory::documents()));
    // Both files hold the complete default record, so a first launch leaves the copy in the
    // documents folder as well.
    EXPECT_EQ(savedSettings(), AppSetting().encode());
    EXPECT_EQ(savedSettings(PersistenceDirectory::documents()), AppSetting().encode());
}

TEST_F(AppSettingDataManagerTests, StoredValuesAreAppliedWithinLimits) {
    using json = nlohmann::json;
    // Values out of range are treated in two ways. Velocity and octaves go to the nearest limit,
    // so 300 becomes 127 and 9 octaves become 4. Buffer length, channel and bend range fall back
    // to their defaults, so a bend of 13 becomes 2 and not 12. Channel 259 is there because
    // cutting it to a byte would give 3, a valid channel, where 0 is wanted.
    const struct {
        const char* what;
        json entries;
        // Gets the fixture and not the objects, because the keyboard is replaced for each case.
        std::function<void(AppSettingDataManagerTests&)> check;
    } cases[] = {
        {"a raw buffer length naming none", {{"bufferLengthRawValue", 99}},
         [](auto&) { EXPECT_EQ(SXSettings::bufferLength().rawValue(), 7); }},
        {"a raw buffer length", {{"bufferLengthRawValue", 9}},
         [](auto&) { EXPECT_EQ(SXSettings::bufferLength().rawValue(), 9); }},
        {"velocity setting 5", {{"velocitySetting", 5}},
         [](auto& t) { EXPECT_EQ(t.keyboard->velocitySetting(), KeyboardVelocitySetting::fixed); }},
        {"velocity setting 1", {{"velocitySetting", 1}},
         [](auto& t) { EXPECT_EQ(t.keyboard->velocitySetting(), KeyboardVelocitySetting::normal); }},
        {"velocity setting 2", {{"velocitySetting", 2}},
         [](auto& t) { EXPECT_EQ(t.keyboard->velocitySetting(), KeyboardVelocitySetting::inverted); }},
        {"channel 3, omni off", {{"midiChannel", 3}, {"omniMode", false}},
         [](auto& t) {
             EXPECT_EQ(t.conductor->midiChannelIn(), 3);
             EXPECT_EQ(t.conductor->subhowl()->core()->channel(), 3);
             EXPECT_FALSE(t.conductor->omniMode());
         }},
        {"a channel above 15", {{"midiChannel", 16}},
         [](auto& t) {
             // The correction goes into the record as well as the conductor, so the bad channel
             // would not be saved again.
             EXPECT_EQ(t.conductor->midiChannelIn(), 0);
             EXPECT_EQ(t.manager->appSettings().midiChannel(), 0);
         }},
        {"a negative channel", {{"midiChannel", -3}}, [](auto& t) { EXPECT_EQ(t.conductor->midiChannelIn(), 0); }},
        {"a channel past a byte", {{"midiChannel", 259}}, [](auto& t) { EXPECT_EQ(t.conductor->midiChannelIn(), 0); }},
        {"velocity 0", {{"velocity", 0}}, [](auto& t) { EXPECT_EQ(t.keyboard->currentVelocity(), 1); }},
        {"velocity 300", {{"velocity", 300}}, [](auto& t) { EXPECT_EQ(t.keyboard->currentVelocity(), 127); }},
        {"velocity 64", {{"velocity", 64}}, [](auto& t) { EXPECT_EQ(t.keyboard->currentVelocity(), 64); }},
        {"no octave", {{"octaveRange", 0}}, [](auto& t) { EXPECT_EQ(t.keyboard->octaveCount(), 1); }},
        {"nine octaves", {{"octaveRange", 9}}, [](auto& t) { EXPECT_EQ(t.keyboard->octaveCount(), 4); }},
        {"three octaves, labels off, light", {{"octaveRange", 3}, {"labelMode", 0}, {"darkMode", false}},
         [](auto& t) {
             EXPECT_EQ(t.keyboard->octaveCount(), 3);
             EXPECT_EQ(t.keyboard->labelMode(), 0);
             EXPECT_FALSE(t.keyboard->darkMode());
         }},
        {"bend ranges 12 and 0", {{"pitchBendUpperSemitones", 12}, {"pitchBendLowerSemitones", 0}},
         [](auto& t) {
             EXPECT_EQ(t.conductor->pitchBendUpperSemitones(), 12);
             // 0 is a valid bend range and must not be taken for a missing one.
             EXPECT_EQ(t.conductor->pitchBendLowerSemitones(), 0);
         }},
        {"bend ranges 13 and -1", {{"pitchBendUpperSemitones", 13}, {"pitchBendLowerSemitones", -1}},
         [](auto& t) {
             EXPECT_EQ(t.conductor->pitchBendUpperSemitones(), 2);
             EXPECT_EQ(t.conductor->pitchBendLowerSemitones(), 2);
         }},
        {"a bend range past a float", {{"pitchBendUpperSemitones", 1e300}},
         [](auto& t) { EXPECT_EQ(t.conductor->pitchBendUpperSemitones(), 2); }},
        {"background audio and a binding",
         {{"backgroundAudioOn", true}, {"midiCCs", json::array({{{"identifier", "subhowlcutoff"}, {"ccs", {74}}}})}},
         [](auto& t) {
             EXPECT_TRUE(t.conductor->backgroundAudioEnabled());
             EXPECT_EQ(t.conductor->filterCutoffControl()->midiControllers(), std::vector<std::uint8_t>{74});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Buffer length, keyboard, bindings and manager start afresh for each case, so nothing an
        // earlier case applied can make a later one pass. The conductor itself stays the same.
        SXSettings::restoreDefaults();
        keyboard = std::make_shared<SynthKeyboard>(CGRect(0, 0, 600, 100));
        conductor->filterCutoffControl()->setMidiControllers({});
        manager = std::make_unique<AppSettingDataManager>(
            AppSettingDataManager::Targets{[this] { return keyboard; }, [this] { return conductor; }});
        loaded(c.entries);
        c.check(*this);
    }
}

// The count goes from one below the largest 64-bit number to that number and then stays there.
// Adding one more would overflow a signed integer, which C++ leaves undefined.
TEST_F(AppSettingDataManagerTests, LaunchesStopAtTheLargestCount) {
    AppSetting setting;
    setting.setLaunches(std::numeric_limits<std::int64_t>::max() - 1);
    AppSettingDataManager::countLaunch(setting);
    EXPECT_EQ(setting.launches(), std::numeric_limits<std::int64_t>::max());
    AppSettingDataManager::countLaunch(setting);
    EXPECT_EQ(setting.launches(), std::numeric_limits<std::int64_t>::max());
}

// The changes are made on the conductor, the keyboard and the buffer setting, never on the
// manager's record. They can only reach the file if collecting reads each of them back.
TEST_F(AppSettingDataManagerTests, CollectingReadsTheRunningSystemBack) {
    manager->loadOrCreate();
    conductor->setMidiChannelIn(9);
    conductor->setOmniMode(false);
    conductor->setBackgroundAudioEnabled(true);
    conductor->setPitchBendUpperSemitones(7);
    conductor->filterResControl()->setMidiControllers({1, 71});
    keyboard->setOctaveCount(3);
    keyboard->setDarkMode(false);
    keyboard->setCurrentVelocity(90);
    SXSettings::setBufferLength(SXSettings::BufferLength::samples256);
    manager->collectAndSaveAppSettings();

    // Read back from the file and not from the manager, so the writing is covered too.
    const auto saved = AppSetting::fromDictionary(savedSettings());
    EXPECT_EQ(saved->midiChannel(), 9);
    EXPECT_FALSE(saved->omniMode());
    EXPECT_TRUE(saved->backgroundAudioOn());
    EXPECT_EQ(saved->pitchBendUpperSemitones(), 7);
    EXPECT_EQ(saved->octaveRange(), 3);
    EXPECT_FALSE(saved->darkMode());
    EXPECT_EQ(saved->velocity(), 90);
    EXPECT_EQ(saved->bufferLengthRawValue(), 8);
    // The bindings of all 19 controls are written, although the test changed just one.
    ASSERT_EQ(saved->midiCCs().size(), 19u);
    // Looks for the whole definition, so the identifier and both controllers have to match, in
    // this order.
    EXPECT_NE(std::find(saved->midiCCs().begin(), saved->midiCCs().end(),
                        MIDICCDefinition{"subhowlresonance", {1, 71}}),
              saved->midiCCs().end());
}

TEST_F(AppSettingDataManagerTests, ChoosingOmniOrAChannelIsStored) {
    manager->loadOrCreate();
    manager->midiChannelDidChange(2);  // the pop-over's channel 3
    // Channels count from 0 from here on: the 2 passed in reaches the core unchanged.
    EXPECT_EQ(conductor->subhowl()->core()->channel(), 2);
    EXPECT_EQ(savedSettings()["midiChannel"], 2);
    EXPECT_EQ(savedSettings()["omniMode"], false);
    // -1 stands for omni. It is stored as channel 0 with the omni flag on, so -1 itself never
    // reaches the file.
    manager->midiChannelDidChange(-1);
    EXPECT_EQ(conductor->midiChannelIn(), 0);
    EXPECT_EQ(savedSettings()["midiChannel"], 0);
    EXPECT_EQ(savedSettings()["omniMode"], true);

    // The manager's function now returns null. Channel 4 is then not stored, because the record is
    // collected from a conductor that is no longer there.
    conductor.reset();  // without a conductor the record takes its defaults for them
    manager->midiChannelDidChange(4);
    EXPECT_EQ(savedSettings()["midiChannel"], 0);
    EXPECT_EQ(savedSettings()["omniMode"], true);
}

TEST_F(AppSettingDataManagerTests, KeySettingsReachTheKeyboardAndTheFile) {
    manager->loadOrCreate();
    // The arguments are the octaves, the label mode and the dark mode, each different from the
    // default of 2, 1 and true.
    manager->keySettingsDidChange(4, 2, false);
    EXPECT_EQ(keyboard->octaveCount(), 4);
    EXPECT_EQ(keyboard->labelMode(), 2);
    EXPECT_FALSE(keyboard->darkMode());
    // New settings alone do not repaint the keys; the keyboard also has to be marked for drawing.
    EXPECT_TRUE(keyboard->needsDisplay());
    EXPECT_EQ(savedSettings()["octaveRange"], 4);
    EXPECT_EQ(savedSettings()["labelMode"], 2);
}

// Two separate choices are made. The buffer goes to raw 10, 1024 samples, for the phone idiom and
// for the iPad 4, and otherwise stays at 7. The keyboard goes to one octave for the iPhone models,
// also when the idiom is pad. The last case is no first run, so an iPhone 7 keeps both values.
TEST_F(AppSettingDataManagerTests, FirstRunDefaultsFollowTheDeviceAndModel) {
    const struct {
        UIUserInterfaceIdiom idiom;
        const char* model;
        bool firstRun;
        int bufferRaw, octaves;
    } cases[] = {
        {UIUserInterfaceIdiom::phone, "x86_64", true, 10, 2},
        {UIUserInterfaceIdiom::phone, "iPhone 7", true, 10, 1},
        {UIUserInterfaceIdiom::pad, "iPhone 6s", true, 7, 1},
        {UIUserInterfaceIdiom::pad, "iPhone 8", true, 7, 1},
        {UIUserInterfaceIdiom::pad, "iPad 4", true, 10, 2},
        {UIUserInterfaceIdiom::pad, "iPad Air", true, 7, 2},
        {UIUserInterfaceIdiom::phone, "iPhone 7", false, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // Starts each case from 128 samples and two octaves, so that a value the rule leaves alone
        // shows as 7 or 2.
        SXSettings::setBufferLength(SXSettings::BufferLength::samples128);
        keyboard->setOctaveCount(2);
        // Changes the manager's own record through the reference, since that is where the rule
        // looks for the flag.
        manager->appSettings().setFirstRun(c.firstRun);
        manager->applyFirstRunDefaults(c.idiom, c.model);
        EXPECT_EQ(SXSettings::bufferLength().rawValue(), c.bufferRaw);
        EXPECT_EQ(keyboard->octaveCount(), c.octaves);
    }
}

TEST_F(AppSettingDataManagerTests, AnUnusableFileIsKeptAsideLoggedAndToldOnce) {
    namespace fs = std::filesystem;
    const fs::path container = AppGroup::sharedContainer().url().fileSystemPath();
    // The unreadable case puts a folder where the file should be: something exists under that name
    // but cannot be read as a file. The other two can be read, and fail at parsing or at the type
    // of what was parsed.
    const struct {
        const char* what;
        std::function<void()> write;
        bool applied;  // the defaults are applied (an unreadable file applies nothing)
        const char* problem;
    } cases[] = {
        {"unreadable", [&] { fs::create_directories(container / AppSetting::fileName / "inside"); }, false,
         "it cannot be read"},
        {"not JSON", [] { FilePersistence::saveData("{\"midiCCs\": [", AppGroup::sharedContainer(), AppSetting::fileName); },
         true, "it is not JSON"},
        {"no object", [] { FilePersistence::saveData("[1, 2, 3]", AppGroup::sharedContainer(), AppSetting::fileName); },
         true, "it does not hold a settings object"},
    };
    // The expected record: all defaults except the first-run flag. A file that was there, even a
    // useless one, means this is not a first run, so the first-run rule must not act on it.
    AppSetting ranBefore;
    ranBefore.setFirstRun(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(container);
        fs::create_directories(container);
        // The log line is counted per case, so what earlier cases logged has to go.
        capture.clear();
        c.write();
        manager = std::make_unique<AppSettingDataManager>(
            AppSettingDataManager::Targets{[this] { return keyboard; }, [this] { return conductor; }});
        // Three octaves here and channel 6 below are not defaults: they survive when nothing is
        // applied and turn into 2 and 0 when the defaults are.
        keyboard->setOctaveCount(3);
        conductor->setMidiChannelIn(6);
        manager->loadOrCreate();
        EXPECT_EQ(keyboard->octaveCount(), c.applied ? 2 : 3);
        EXPECT_EQ(conductor->midiChannelIn(), c.applied ? 0 : 6);
        // The defaults, but the file shows the app ran before.
        EXPECT_FALSE(manager->appSettings().firstRun());
        EXPECT_EQ(manager->appSettings(), ranBefore);

        // Taking the report also empties it, which is why the second call further down returns
        // nothing.
        const auto unusable = manager->takeUnusableFile();
        ASSERT_TRUE(unusable);
        // The documents folder holds no file in this test, so only the shared place is reported.
        ASSERT_EQ(unusable->size(), 1u);  // no copy
        const auto& file = unusable->front();
        EXPECT_EQ(file.place, MirroredFile::Place::shared);
        EXPECT_EQ(file.problem, c.problem);
        ASSERT_TRUE(file.keptAs);
        // Kept in the same folder under a new name, which leaves settings.json free for the next
        // save.
        EXPECT_EQ(file.keptAs->parent_path(), container);
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(file.keptAs->filename().string().rfind("settings.json.bad-", 0), 0u);
        EXPECT_EQ(logCount("kept aside as " + file.keptAs->filename().string()), 1);
        EXPECT_FALSE(manager->takeUnusableFile());  // told once

        // The next save writes a new file beside the one kept.
        manager->saveAppSettings();
        ASSERT_TRUE(settingsSaved(AppGroup::sharedContainer()));
        // The new file carries the cleared first-run flag on to the next launch.
        EXPECT_EQ(savedSettings(), ranBefore.encode());
        EXPECT_TRUE(fs::exists(*file.keptAs));
        // The save above also wrote a copy to the documents folder. If it stayed, the next case
        // would be restored from it and would not end up with the defaults.
        fs::remove_all(PersistenceDirectory::documents().url().fileSystemPath());
    }
    // A missing file is no unusable one.
    fs::remove_all(container);
    // The container was just removed, so there is nothing to read, to keep aside or to tell.
    manager->loadSettingsFromDevice();
    EXPECT_FALSE(manager->takeUnusableFile());
}

// The settings live in the shared container and, as a copy, in the documents folder: one file that cannot be used
// (or is missing from the shared container) is restored from the other, which is applied and written back to both
// places; the defaults are used, and said, only when neither can be used.
TEST_F(AppSettingDataManagerTests, AFileThatCannotBeUsedIsRestoredFromTheOtherPlace) {
    namespace fs = std::filesystem;
    const auto shared = AppGroup::sharedContainer(), copy = PersistenceDirectory::documents();
    // None of these is a default value, so a restored setting cannot be mistaken for one that was
    // reset.
    const nlohmann::json users = {{"midiChannel", 6}, {"omniMode", false}, {"currentPresetIndex", 4},
                                  {"midiCCs", {{{"identifier", "subhowlcutoff"}, {"ccs", {74}}}}}};
    // Cut off inside a key, as a write that stopped halfway would leave it: the channel can still
    // be seen, but the text is not JSON.
    const std::string damaged = "{\"midiChannel\": 6, \"midiC";
    const struct {
        const char* what;
        // An empty optional means the file is missing, which differs from damaged: a missing file
        // is not kept aside and not told.
        std::optional<std::string> shared, copy;  // none: no file there
        bool restored;                            // the user's settings are applied and written to both places
        std::vector<std::string> kept;            // folders holding a file kept aside
    } cases[] = {
        {"shared damaged", damaged, users.dump(), true, {"shared"}},
        {"copy damaged", users.dump(), damaged, true, {"copy"}},
        {"shared missing", std::nullopt, users.dump(), true, {}},
        {"copy missing", users.dump(), std::nullopt, true, {}},
        {"shared not an object, copy damaged", "[6]", damaged, false, {"shared", "copy"}},
    };
    // Counts the files set aside in one folder, by the start of their name.
    auto keptIn = [](const PersistenceDirectory& where) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(where.url().fileSystemPath()))
            count += entry.path().filename().string().rfind("settings.json.bad-", 0) == 0;
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both places are emptied and made again, since files kept aside by the case before would
        // be counted here too.
        for (const auto& where : {shared, copy}) {
            fs::remove_all(where.url().fileSystemPath());
            fs::create_directories(where.url().fileSystemPath());
        }
        if (c.shared) FilePersistence::saveData(*c.shared, shared, AppSetting::fileName);
        if (c.copy) FilePersistence::saveData(*c.copy, copy, AppSetting::fileName);
        // Channel 0 with omni on is the opposite of the user's settings, so the restored cases
        // have to change both.
        conductor->setMidiChannelIn(0);
        conductor->setOmniMode(true);
        capture.clear();
        manager = std::make_unique<AppSettingDataManager>(
            AppSettingDataManager::Targets{[this] { return keyboard; }, [this] { return conductor; }});
        manager->loadOrCreate();

        // Taken once and stored, because asking a second time would return nothing.
        const auto told = manager->takeUnusableFile();
        EXPECT_EQ(keptIn(shared), std::count(c.kept.begin(), c.kept.end(), "shared"));
        EXPECT_EQ(keptIn(copy), std::count(c.kept.begin(), c.kept.end(), "copy"));
        if (c.restored) {
            EXPECT_EQ(conductor->midiChannelIn(), 6);
            EXPECT_FALSE(conductor->omniMode());
            EXPECT_EQ(manager->appSettings().currentPresetIndex(), 4);
            EXPECT_EQ(manager->appSettings().midiCCs(), (std::vector<MIDICCDefinition>{{"subhowlcutoff", {74}}}));
            EXPECT_FALSE(told);  // nothing was lost: the window has nothing to say
            // Compared as whole JSON: the file holds exactly the user's entries, with no defaults
            // added beside them.
            EXPECT_EQ(savedSettings(shared), users);
            if (c.copy) {  // a missing copy is left to the next save
                EXPECT_EQ(savedSettings(copy), users);
            }
        } else {
            EXPECT_TRUE(conductor->omniMode());
            EXPECT_EQ(manager->appSettings().midiChannel(), 0);
            ASSERT_TRUE(told);
            // With both files unusable there is one entry for each, the shared place first, and
            // each names its own problem.
            ASSERT_EQ(told->size(), 2u);
            EXPECT_EQ((*told)[0].place, MirroredFile::Place::shared);
            EXPECT_EQ((*told)[0].problem, "it does not hold a settings object");
            EXPECT_EQ((*told)[1].place, MirroredFile::Place::copy);
            EXPECT_EQ((*told)[1].problem, "it is not JSON");
            // Both damaged files have been moved aside and the defaults are not written yet. That
            // is unlike a first launch, where loading writes both files.
            EXPECT_FALSE(settingsSaved(shared));
            EXPECT_FALSE(settingsSaved(copy));
        }
        // One log line for each file kept aside, so the cases with a missing file log none.
        EXPECT_EQ(logCount("kept aside as settings.json.bad-"), int(c.kept.size()));
    }
}

// The instrument's learned controllers follow the file (another instance, or the app, may save new ones while the
// record read at the start still holds the old): a save writes the bindings the instrument plays with, not the
// record's older ones, which would take the new ones away from every instance. Other values are the record's.
TEST_F(AppSettingDataManagerTests, ASaveWritesTheBindingsTheInstrumentPlaysWith) {
    using json = nlohmann::json;
    const json learned = json::array({{{"identifier", "subhowlvolumeControl"}, {"ccs", {20}}}});
    // Loading gives controller 20 to both the record and the instrument.
    loaded({{"midiCCs", learned}, {"velocity", 90}});
    // Changes the instrument behind the manager's back: the record still says 20 while the
    // instrument now plays with 21.
    conductor->volumeMasterControl()->setMidiControllers({21});  // as another instance's save left it
    manager->appSettings().setCurrentPresetIndex(3);             // as a preset load saves
    manager->saveAppSettings();
    const auto saved = AppSetting::fromDictionary(savedSettings());
    EXPECT_EQ(saved->currentPresetIndex(), 3);
    // The velocity comes from the record that was loaded. Taking the bindings from the instrument
    // must not disturb the other values.
    EXPECT_EQ(saved->velocity(), 90);
    // Kept in a variable so that the search and the check of its result use the same list.
    const auto definitions = saved->midiCCs();
    const auto volume = std::find_if(definitions.begin(), definitions.end(),
                                     [](const auto& d) { return d.identifier == "subhowlvolumeControl"; });
    ASSERT_NE(volume, definitions.end());
    // 21 is the instrument's binding; finding 20 here would mean that the record's older one had
    // been written over it.
    EXPECT_EQ(volume->ccs, (std::vector<std::uint8_t>{21}));
}

TEST_F(AppSettingDataManagerTests, WithoutTheSharedContainerNothingIsWrittenAndTheFailureLoggedOnce) {
    FileManager::defaultManager().setSharedContainersAvailable(false);
    manager->appSettings().setLaunches(5);
    manager->saveAppSettings();
    EXPECT_EQ(logCount("error saving settings.json: "), 1);
    // The copy is not written on its own when the shared file cannot be, so no file appears in
    // either place.
    EXPECT_FALSE(settingsSaved(PersistenceDirectory::documents()));
    // A failed save leaves the record in memory as it was, ready for another try.
    EXPECT_EQ(manager->appSettings().launches(), 5);
}

TEST_F(AppSettingDataManagerTests, ARefusedBufferDurationIsLoggedAndTheLengthKept) {
    // From here on the session refuses any preferred duration, with an error whose text can be
    // looked for in the log.
    session()->setFailure(AVAudioSession::Operation::setPreferredIOBufferDuration,
                          NSError::withStatus(-50, "The buffer is out of range"));
    loaded({{"bufferLengthRawValue", 9}});
    // The stored choice is kept, although the session did not take it: raw 9 is 512 samples.
    EXPECT_EQ(SXSettings::bufferLength().rawValue(), 9);
    const auto lines = loggedLines();
    // Only the first six characters are compared, so the number of decimals in the log does not
    // matter. At a sample rate of 44100, 512 samples would give 0.0116.
    const std::string duration = std::to_string(512 / SXSettings::sampleRate()).substr(0, 6);
    int explained = 0, described = 0;
    for (const auto& line : lines) {
        // The duration and the sample count have to stand in the same line. Each comparison adds 1
        // or 0, so the totals count matching lines.
        explained += line.find("SXSettings Error: Cannot set Preferred IOBufferDuration to " + duration) !=
                         std::string::npos &&
                     line.find(" ( = 512 samples)") != std::string::npos;
        described += line.find("SXSettings Error: ") != std::string::npos &&
                     line.find("The buffer is out of range") != std::string::npos;
    }
    // One line says what could not be set and one gives the session's reason, each exactly once.
    EXPECT_EQ(explained, 1);
    EXPECT_EQ(described, 1);

    // The first-run rule ignores a refusal without a word.
    capture.clear();
    manager->applyFirstRunDefaults(UIUserInterfaceIdiom::phone, "x86_64");
    // The session still refuses, and the rule's 1024 samples are kept all the same.
    EXPECT_EQ(SXSettings::bufferLength().rawValue(), 10);
    EXPECT_EQ(logCount("SXSettings Error"), 0);
}

TEST_F(AppSettingDataManagerTests, ASaveAskedForOffTheMainThreadWaitsForTheMainQueue) {
    manager->appSettings().setCurrentPresetIndex(4);
    // Joining makes sure the save has been asked for before the check below. The main queue does
    // not run until drain is called, so the file cannot be there yet, however fast the thread was.
    std::thread([&] { manager->saveAppSettings(); }).join();
    EXPECT_FALSE(settingsSaved(AppGroup::sharedContainer()));
    // Runs what is waiting on the main queue, which is where the save takes place.
    drain();
    ASSERT_TRUE(settingsSaved(AppGroup::sharedContainer()));
    EXPECT_EQ(savedSettings()["currentPresetIndex"], 4);
}

}  // namespace
