#include "SubhowlAudioUnit.h"

#include "AppGroup.h"
#include "BuildTreeBundles.h"
#include "DispatchQueue.h"
#include "DispatchTime.h"
#include "FilePersistence.h"
#include "GatedPresetsListStore.h"
#include "LocalNotificationCenter.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TemporaryHome.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace SignalAnalysis;

namespace {

constexpr AUAudioFrameCount kBlock = 512;

// One unit, allocated, driven as a host drives it: render calls with an event list of the test's own.
class SubhowlAudioUnitTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        Bundle::unregisterAll();
        BuildTreeBundles::registerAssets();
        SXSettings::setSampleRate(44100);
        unit = SubhowlAudioUnit::make();
        list = makeList({{"Five", 5}, {"Zero", 0}, {"Three", 3}});
        unit->setPresetsList(list);
        unit->conductor()->setPresetsList(list);
        DispatchQueue::main().drain();  // what the unit's making left there (its learned controllers' first look)
        left.assign(kBlock, 0.0f);
        right.assign(kBlock, 0.0f);
    }
    void TearDown() override {
        unit.reset();
        Bundle::unregisterAll();
        SonorixEngineFixture::TearDown();
    }

    static std::shared_ptr<PresetsList> makeList(const std::vector<std::pair<std::string, int64_t>>& entries) {
        auto presets = std::make_shared<PresetsList>(nullptr);
        PresetsList::Presets list;
        for (const auto& [name, position] : entries) {
            auto preset = SubhowlPreset::make(name);
            preset->setPosition(position);
            list.push_back(preset);
        }
        presets->setPresets(list);
        return presets;
    }

    // Renders `frames` in calls of kBlock, the events handed to the first call; returns the left channel.
    std::vector<float> render(std::size_t frames, const AURenderEvent* events = nullptr) {
        if (!unit->renderResourcesAllocated()) unit->allocateRenderResources();
        auto block = unit->internalRenderBlock();
        std::vector<float> out;
        while (out.size() < frames) {
            AudioTimeStamp timestamp{};
            timestamp.mSampleTime = sampleTime;
            FixedAudioBufferList<2> buffers;
            buffers.list()->mBuffers[0] = {1, kBlock * sizeof(float), left.data()};
            buffers.list()->mBuffers[1] = {1, kBlock * sizeof(float), right.data()};
            status = block(nullptr, &timestamp, kBlock, 0, buffers.list(), events, {});
            events = nullptr;
            out.insert(out.end(), left.begin(), left.end());
            sampleTime += kBlock;
        }
        out.resize(frames);
        return out;
    }

    // A chain of events, linked in the order given.
    struct Events {
        std::vector<AURenderEvent> events;
        const AURenderEvent* head() {
            for (std::size_t i = 0; i + 1 < events.size(); ++i) events[i].head.next = &events[i + 1];
            if (!events.empty()) events.back().head.next = nullptr;
            return events.empty() ? nullptr : events.data();
        }
        Events& parameter(AUParameterAddress address, float value, bool ramp = false) {
            AURenderEvent event{};
            event.parameter.eventType = ramp ? AURenderEventType::ParameterRamp : AURenderEventType::Parameter;
            event.parameter.rampDurationSampleFrames = ramp ? 1000 : 0;
            event.parameter.parameterAddress = address;
            event.parameter.value = value;
            events.push_back(event);
            return *this;
        }
        Events& midi(AUEventSampleTime time, std::vector<uint8_t> bytes, std::optional<uint16_t> length = {},
                     AURenderEventType type = AURenderEventType::MIDI) {
            AURenderEvent event{};
            event.MIDI.eventType = type;
            event.MIDI.eventSampleTime = time;
            event.MIDI.length = length.value_or(uint16_t(bytes.size()));
            for (std::size_t i = 0; i < bytes.size() && i < 3; ++i) event.MIDI.data[i] = bytes[i];
            events.push_back(event);
            return *this;
        }
    };

    float value(BaseParameter which) const { return unit->conductor()->parameter(which)->param()->value(); }

    std::shared_ptr<SubhowlAudioUnit> unit;
    std::shared_ptr<PresetsList> list;
    std::vector<float> left, right;
    AUEventSampleTime sampleTime = 0;
    OSStatus status = noErr;
    DispatchTestClock clock;
};

}  // namespace

TEST_F(SubhowlAudioUnitTest, PublishesTheConductorsTreeAndOneStereoOutput) {
    EXPECT_EQ(unit->parameterTree(), unit->conductor()->parameterTree());
    EXPECT_EQ(unit->parameterTree()->allParameters().size(), BaseParameter::caseCount);
    EXPECT_EQ(SXManager::engine(), unit->engine());
    EXPECT_EQ(SXManager::output(), unit->conductor()->subhowl()->finalDCBlock());
    ASSERT_EQ(unit->outputBusses()->count(), 1u);
    EXPECT_EQ(unit->outputBus()->format().channelCount(), 2u);
    EXPECT_EQ(unit->outputBus()->format().sampleRate(), 44100);
    EXPECT_TRUE(unit->canProcessInPlace());
    EXPECT_EQ(SubhowlAudioUnit::fourCCString(AUFourCharCode("aumu")), "aumu");
}

TEST_F(SubhowlAudioUnitTest, ParameterEventsApplyAtOnceRampsJumpToTheirEnd) {
    struct Case {
        const char* name;
        AUParameterAddress address;
        bool ramp;
    };
    for (const Case& c : {Case{"plain", BaseParameter::volume, false}, Case{"ramp", BaseParameter::cutoff, true}}) {
        SCOPED_TRACE(c.name);
        Events events;
        events.parameter(c.address, 0.5f, c.ramp).parameter(999, 0.25f, c.ramp);  // an unknown address: ignored
        render(kBlock, events.head());
        EXPECT_EQ(status, noErr);
        EXPECT_FLOAT_EQ(value(BaseParameter(BaseParameter::Case(c.address))), 0.5f);
    }
}

TEST_F(SubhowlAudioUnitTest, NoteOnSoundsAndVelocityZeroStopsIt) {
    unit->allocateRenderResources();
    EXPECT_TRUE(isSilent(render(4096)));
    Events on;
    on.midi(sampleTime + 100, {0x90, 36, 110});
    auto note = render(22050, on.head());
    EXPECT_GE(onset(note, 1e-4).value_or(0), 100u);
    EXPECT_LE(onset(note, 1e-4).value_or(0), 300u);
    EXPECT_GT(rms(slice(note, 4096, 8192)), 1e-3);

    Events off;
    off.midi(sampleTime, {0x90, 36, 0});  // the default release is a tenth of a second
    auto released = render(44100, off.head());
    EXPECT_LT(rms(slice(released, 22050, 8192)), 1e-4);
}

TEST_F(SubhowlAudioUnitTest, MIDIBeforeTheBufferPlaysAtItsStart) {
    render(kBlock * 4);
    Events early;
    early.midi(sampleTime - 5000, {0x90, 36, 110});
    auto note = render(8192, early.head());
    EXPECT_LE(onset(note, 1e-4).value_or(9999), 200u);
    EXPECT_GT(rms(slice(note, 2048, 4096)), 1e-3);
}

TEST_F(SubhowlAudioUnitTest, NoteOnWhilePlaybackIsDisabledPlaysNothing) {
    unit->conductor()->subhowl()->setEnablePlayback(false);
    Events on;
    on.midi(0, {0x90, 36, 110});
    EXPECT_TRUE(isSilent(render(8192, on.head())));
}

TEST_F(SubhowlAudioUnitTest, MessagesTheUnitDoesNotPlayChangeNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<uint16_t> length;
        AURenderEventType type;
    };
    const std::vector<Case> cases{
        {"program change", {0xC0, 5}, {}, AURenderEventType::MIDI},
        {"channel aftertouch", {0xD0, 90}, {}, AURenderEventType::MIDI},
        {"poly aftertouch", {0xA0, 36, 90}, {}, AURenderEventType::MIDI},
        {"timing clock", {0xF8}, {}, AURenderEventType::MIDI},
        {"data byte first", {0x24, 0x60, 0x10}, {}, AURenderEventType::MIDI},
        {"note-on cut short", {0x90, 36, 110}, uint16_t(2), AURenderEventType::MIDI},
        {"empty", {0x90, 36, 110}, uint16_t(0), AURenderEventType::MIDI},
        {"velocity above seven bits", {0x90, 36, 0xF0}, {}, AURenderEventType::MIDI},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = unit->ignoredMIDICount();
        const float cutoff = value(BaseParameter::cutoff);
        Events events;
        events.midi(sampleTime, c.bytes, c.length, c.type);
        EXPECT_TRUE(isSilent(render(4096, events.head())));
        EXPECT_EQ(unit->ignoredMIDICount(), before + 1);
        EXPECT_EQ(value(BaseParameter::cutoff), cutoff);
    }
    Events sysex;  // not a MIDI event at all: passed over without a look
    sysex.midi(sampleTime, {0xF0, 0x7E, 0x7F}, {}, AURenderEventType::MIDISysEx);
    EXPECT_TRUE(isSilent(render(4096, sysex.head())));
}

TEST_F(SubhowlAudioUnitTest, ControllerIsAnnouncedBeforeTheConductorActsOnIt) {
    std::vector<std::array<int, 4>> seen;  // channel, controller, value, the conductor's mod value then
    auto& center = LocalNotificationCenter::shared()->center();
    auto token = center.addObserver(LocalNotificationCenter::midiController(), nullptr, [&](const Notification& n) {
        const auto& info = n.userInfo;
        seen.push_back({std::any_cast<uint8_t>(info.at("channel")), std::any_cast<uint8_t>(info.at("controller")),
                        std::any_cast<uint8_t>(info.at("value")), unit->conductor()->modValue()});
    });
    Events events;
    events.midi(sampleTime, {0xB3, 1, 77});
    render(kBlock, events.head());
    center.removeObserver(token);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::array<int, 4>{3, 1, 77, 0}));
    EXPECT_EQ(unit->conductor()->modValue(), 77);
}

TEST_F(SubhowlAudioUnitTest, FactoryPresetsKeepTheListsOrderAndNumbersAreTheirPositions) {
    auto presets = unit->factoryPresets();
    ASSERT_EQ(presets.size(), 3u);
    std::vector<std::pair<std::string, int64_t>> seen;
    for (const auto& preset : presets) seen.emplace_back(preset->name(), preset->number());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{{"Five", 5}, {"Zero", 0}, {"Three", 3}}));

    EXPECT_EQ(unit->currentPreset()->name(), "");
    EXPECT_EQ(unit->currentPreset()->number(), 0);
    unit->setCurrentPreset(AUAudioUnitPreset::make(3, "anything"));
    EXPECT_EQ(unit->conductor()->currentPreset(), list->presets()[2]);
    EXPECT_EQ(unit->currentPreset()->name(), "Three");
    EXPECT_EQ(unit->currentPreset()->number(), 3);
    for (int64_t unknown : {-1, 4}) {  // a host's own user preset, a number no preset has
        unit->setCurrentPreset(AUAudioUnitPreset::make(unknown, "host"));
        EXPECT_EQ(unit->conductor()->currentPreset(), list->presets()[2]);
    }
    unit->setCurrentPreset(nullptr);
    EXPECT_EQ(unit->conductor()->currentPreset(), list->presets()[2]);
}

TEST_F(SubhowlAudioUnitTest, FullStateRestoresThePresetAtOnceAndTheValuesHalfASecondLater) {
    auto state = unit->fullState();
    EXPECT_FALSE(state.contains("presetUID"));
    ASSERT_TRUE(state["parameters"].is_object());
    EXPECT_EQ(state["parameters"].size(), BaseParameter::caseCount);

    unit->setCurrentPreset(AUAudioUnitPreset::make(0, ""));
    unit->parameterTree()->parameterWithAddress(BaseParameter::cutoff)->setValue(0.3f);
    unit->parameterTree()->parameterWithAddress(BaseParameter::release)->setValue(0.8f);
    state = unit->fullState();
    EXPECT_EQ(state["presetUID"], list->presets()[1]->uid());
    EXPECT_FLOAT_EQ(state["parameters"]["subhowlcutoff"].get<float>(), 0.3f);
    EXPECT_EQ(unit->fullState().dump(), state.dump());  // the same sound saves the same bytes

    auto restored = SubhowlAudioUnit::make();
    restored->setPresetsList(list);
    restored->conductor()->setPresetsList(list);
    const float cutoffBefore = restored->conductor()->filterCutoffControl()->param()->value();
    restored->setFullState(state);
    EXPECT_EQ(restored->currentPreset()->name(), "Zero");
    EXPECT_EQ(restored->conductor()->filterCutoffControl()->param()->value(), cutoffBefore);
    DispatchQueue::main().advanceClock(0.4);
    EXPECT_EQ(restored->conductor()->filterCutoffControl()->param()->value(), cutoffBefore);
    DispatchQueue::main().advanceClock(0.2);
    EXPECT_FLOAT_EQ(restored->conductor()->filterCutoffControl()->param()->value(), 0.3f);
    EXPECT_FLOAT_EQ(restored->conductor()->releaseControl()->param()->value(), 0.8f);
    EXPECT_EQ(restored->currentPreset()->name(), "Zero");  // loaded silently: still the selected preset
    EXPECT_EQ(restored->fullState().dump(), state.dump());
}

TEST_F(SubhowlAudioUnitTest, StateWithoutAUsablePresetOrSnapshotChangesNothing) {
    unit->setCurrentPreset(AUAudioUnitPreset::make(5, ""));
    const auto before = unit->fullState()["parameters"];
    struct Case {
        const char* name;
        nlohmann::json state;
        bool keepsPreset;
    };
    const std::vector<Case> cases{
        {"nothing", nullptr, true},
        {"an array", nlohmann::json::array({1, 2}), true},
        {"parameters only", {{"parameters", {{"subhowlcutoff", 0.1}}}}, true},
        {"mistyped keys", {{"presetUID", 7}, {"stateDictionary", "text"}}, true},
        {"unknown preset", {{"presetUID", "no such uid"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unit->setFullState(c.state);
        DispatchQueue::main().advanceClock(1);
        EXPECT_EQ(unit->fullState()["parameters"], before);
        EXPECT_EQ(unit->currentPreset()->name(), c.keepsPreset ? "Five" : "");
    }
}

// A state saved while no preset was current brings values that are no preset's: the preset named before is named no
// more, and the screens are told so once the values are in.
TEST_F(SubhowlAudioUnitTest, AStateWithValuesButNoPresetLeavesNoneCurrentAndSaysSo) {
    unit->parameterTree()->parameterWithAddress(BaseParameter::cutoff)->setValue(0.3f);
    auto state = unit->fullState();
    ASSERT_FALSE(state.contains("presetUID"));
    unit->setCurrentPreset(AUAudioUnitPreset::make(5, ""));
    unit->parameterTree()->parameterWithAddress(BaseParameter::cutoff)->setValue(0.6f);

    std::vector<std::string> announced;  // the names announced, "none" for no preset
    auto& center = LocalNotificationCenter::shared()->center();
    auto token = center.addObserver(LocalNotificationCenter::presetLoaded(), nullptr, [&](const Notification& n) {
        const auto* preset = n.value<std::shared_ptr<SubhowlPreset>>(LocalNotificationCenter::presetKey);
        announced.push_back(preset && *preset ? (*preset)->name() : "none");
    });
    unit->setFullState(state);
    DispatchQueue::main().advanceClock(1);
    center.removeObserver(token);
    EXPECT_EQ(unit->currentPreset()->name(), "");
    EXPECT_EQ(announced, std::vector<std::string>{"none"});
    EXPECT_EQ(unit->fullState(), state);
}

// A host's preset plays the record it carries and names it. The listed preset of its uid is made current only while
// it still has that name and sound, so that Save on the presets screen saves into the preset the host named and
// never gives a listed preset a sound it does not have.
TEST_F(SubhowlAudioUnitTest, AHostsPresetMakesTheListedOneCurrentOnlyWhileItHasTheSameNameAndSound) {
    const auto listed = list->presets()[2];  // "Three"
    listed->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.4f)});
    const auto record = *listed->dictionary();
    struct Case {
        const char* name;
        std::function<void(SubhowlPreset&)> change;  // what the user did to the listed preset since
        bool listedCurrent;
    };
    const std::vector<Case> cases{
        {"unchanged", [](SubhowlPreset&) {}, true},
        {"another sound",
         [](SubhowlPreset& p) { p.setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.9f)}); }, false},
        {"another mod-wheel routing",
         [](SubhowlPreset& p) { p.setModWheelDestination(ModwheelDestination::noDestination); }, false},
        {"renamed", [](SubhowlPreset& p) { p.setName("Mine"); }, false},
        {"another uid: the host's preset is no longer listed", [](SubhowlPreset& p) { p.setUid("ELSEWHERE"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto copy = SubhowlPreset::fromDictionary(record);
        c.change(*copy);
        const auto kept = *copy->dictionary();
        list->setPresets({list->presets()[0], list->presets()[1], copy});

        ASSERT_TRUE(unit->loadPresetRecord(record));
        const auto current = unit->conductor()->currentPreset();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current == copy, c.listedCurrent);
        EXPECT_EQ(current->name(), "Three");
        EXPECT_EQ(current->uid(), listed->uid());
        EXPECT_FLOAT_EQ(unit->conductor()->filterCutoffControl()->param()->value(), 0.4f);
        EXPECT_TRUE(current->matchesValues(unit->conductor().get()));
        EXPECT_EQ(*copy->dictionary(), kept) << "the listed preset is left as it was";
    }
}

// The process's first instance does not wait for the user's list, read on a thread of its own: it plays the factory's
// first preset at once, and names it as the list holds it once the host asks which preset plays (its state, its
// current preset), as an instance made with the list read names it: the listed preset that is it, with the user's
// notes, or the factory's, unlisted, when the list holds another version of it.
TEST_F(SubhowlAudioUnitTest, AFirstInstanceStartsWhileItsListIsReadOnAThreadOfItsOwnAndNamesItsPresetAsListed) {
    const TemporaryHome home("first-instance");
    const auto resources = home.path() / "resources";
    std::filesystem::create_directories(resources);
    const auto first = [](float cutoff, const char* notes, bool mine) {
        return nlohmann::json{{"uid", "FIRST"}, {"name", "First"}, {"position", 0}, {"infoText", notes},
                              {"isUser", mine}, {"parameterValues", {{{"identifier", "subhowlcutoff"}, {"value", cutoff}}}}};
    };
    const nlohmann::json second{{"uid", "SECOND"}, {"name", "Second"}, {"position", 1}};
    std::ofstream(resources / "subSubhowl.json") << nlohmann::json{first(0.3f, "Factory notes", false), second};
    const auto bundle = std::make_shared<Bundle>(resources, nlohmann::json::object());
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool listed;
    };
    const std::vector<Case> cases{
        {"listed with the user's notes", {second, first(0.3f, "My notes", true)}, true},
        {"another version of it listed", {first(0.6f, "My notes", true), second}, false},
    };
    // A new instance on the list, as a host makes one: its state as the host then asks for it, and its preset.
    const auto start = [&](const std::shared_ptr<PresetsList>& presets,
                           const std::function<void(SubhowlAudioUnit&)>& made) {
        auto fresh = SubhowlAudioUnit::make();
        fresh->setPresetsList(presets);
        fresh->conductor()->setPresetsList(presets);
        fresh->loadFirstFactoryPreset();
        made(*fresh);
        const auto state = fresh->fullState();
        return std::pair{state, fresh->conductor()->currentPreset()};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilePersistence::save(c.stored, AppGroup::sharedContainer(), PresetsList::fileName);
        const auto readAtOnce = PresetsList::make(std::make_shared<PresetsListStore>(AppGroup::sharedContainer(), bundle));
        const auto [expected, expectedPreset] = start(readAtOnce, [](SubhowlAudioUnit&) {});
        ASSERT_NE(expectedPreset, nullptr);
        ASSERT_EQ(expectedPreset->isUnlisted(), !c.listed);

        const auto gated = std::make_shared<GatedPresetsListStore>(AppGroup::sharedContainer(), bundle);
        const auto reading = PresetsList::startReading(gated);
        const auto [state, current] = start(reading, [&](SubhowlAudioUnit& fresh) {
            EXPECT_FALSE(gated->waitedOut()) << "the instance waited for the list to be read";
            EXPECT_FALSE(reading->isRead());
            EXPECT_FLOAT_EQ(fresh.conductor()->filterCutoffControl()->param()->value(), 0.3f) << "not played at once";
            gated->open();
        });
        EXPECT_EQ(state, expected);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->isUnlisted(), !c.listed);
        if (c.listed) {
            EXPECT_EQ(current, reading->presets()[1]) << "not the listed preset";
        }
    }
}

// A restored state (a session reopened, or a host's own saved preset) names the preset that was current when it was
// saved, found as a host's preset is: the listed one while it has that uid, name and sound (its notes may have
// changed), else that preset as it was saved, unlisted, with its own name and notes. A state saved before it carried
// the preset's record finds the listed preset of its uid while that sounds as the values saved; otherwise it names
// that preset's name and notes with the values saved, unlisted. Either way the values saved play.
TEST_F(SubhowlAudioUnitTest, ARestoredStateNamesItsPresetAsAHostsPresetIsFound) {
    const auto three = list->presets()[2];
    three->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.4f)});
    three->setInfoText("Saved notes");
    unit->setCurrentPreset(AUAudioUnitPreset::make(3, ""));
    const auto withoutRecord = [](nlohmann::json state) {
        state.erase("presetRecord");
        return state;
    };
    const auto olderAsListed = withoutRecord(unit->fullState());
    unit->parameterTree()->parameterWithAddress(BaseParameter::release)->setValue(0.8f);  // played edited
    const auto state = unit->fullState();
    ASSERT_TRUE(state.contains("presetRecord"));
    const auto older = withoutRecord(state);
    const auto savedThree = SubhowlPreset::fromDictionary(state["presetRecord"]);

    enum class Named { listed, asSaved, listedNameWithValuesSaved, none };
    struct Case {
        const char* name;
        std::function<void(SubhowlPreset&)> change;  // what happened to the listed preset since
        const nlohmann::json& state;
        Named named;
    };
    const auto anotherSound = [](SubhowlPreset& p) {
        p.setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.9f)});
    };
    const auto deleted = [](SubhowlPreset& p) { p.setUid("ELSEWHERE"); };
    const std::vector<Case> cases{
        {"unchanged", [](SubhowlPreset&) {}, state, Named::listed},
        {"its notes changed", [](SubhowlPreset& p) { p.setInfoText("New notes"); }, state, Named::listed},
        {"another sound", anotherSound, state, Named::asSaved},
        {"renamed", [](SubhowlPreset& p) { p.setName("Mine"); }, state, Named::asSaved},
        {"deleted", deleted, state, Named::asSaved},
        {"an older state, played as listed", [](SubhowlPreset&) {}, olderAsListed, Named::listed},
        {"an older state, played edited", [](SubhowlPreset&) {}, older, Named::listedNameWithValuesSaved},
        {"an older state, another sound", anotherSound, olderAsListed, Named::listedNameWithValuesSaved},
        {"an older state, deleted", deleted, older, Named::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto copy = SubhowlPreset::fromDictionary(*three->dictionary());
        c.change(*copy);
        const auto kept = *copy->dictionary();
        list->setPresets({list->presets()[0], list->presets()[1], copy});
        auto restored = SubhowlAudioUnit::make();
        restored->setPresetsList(list);
        restored->conductor()->setPresetsList(list);
        restored->setFullState(c.state);
        DispatchQueue::main().advanceClock(1);

        const auto current = restored->conductor()->currentPreset();
        const auto snapshot = SubhowlPreset::fromStateDictionary(c.state["stateDictionary"]);
        EXPECT_FLOAT_EQ(restored->conductor()->filterCutoffControl()->param()->value(), 0.4f);
        EXPECT_FLOAT_EQ(restored->conductor()->releaseControl()->param()->value(),
                        snapshot->value(BaseParameter::release));
        EXPECT_EQ(*copy->dictionary(), kept) << "the listed preset is left as it was";
        if (c.named == Named::none) {
            EXPECT_EQ(current, nullptr);
            continue;
        }
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current == copy, c.named == Named::listed);
        EXPECT_EQ(current->isUnlisted(), c.named != Named::listed);
        EXPECT_EQ(current->name(), c.named == Named::listed ? copy->name() : "Three");
        EXPECT_EQ(current->infoText(), c.named == Named::asSaved ? "Saved notes" : copy->infoText());
        EXPECT_TRUE(current->soundsAs(c.named == Named::listedNameWithValuesSaved ? *snapshot : *savedThree));
        EXPECT_EQ(restored->fullState()["presetRecord"], *current->dictionary()) << "saved again, it names it";
    }
}

TEST_F(SubhowlAudioUnitTest, TheUnitsEndCancelsARestore) {
    nlohmann::json state = unit->fullState();
    unit->setFullState(state);
    std::weak_ptr<SubhowlAudioUnit> ended = unit;
    unit.reset();
    EXPECT_TRUE(ended.expired()) << "the waiting restore holds the unit";
    EXPECT_EQ(DispatchQueue::main().advanceClock(1), 0u);  // the restore does not run
}

// A host that ends an instance waits for a restore running on the main queue first: once the wait is over no
// restore runs, and none holds the unit.
TEST_F(SubhowlAudioUnitTest, CancellingTheRestoreWaitsForOneRunningOnTheMainQueueThreadAndStopsOneWaiting) {
    const auto cutoff = unit->conductor()->filterCutoffControl()->param();
    cutoff->setValue(0.3f);
    const auto state = unit->fullState();
    cutoff->setValue(0.6f);
    unit->setFullState(state);
    unit->cancelStateRestore();
    DispatchQueue::main().advanceClock(1);
    EXPECT_FLOAT_EQ(cutoff->value(), 0.6f);

    std::atomic<bool> running{false}, ran{false}, ranBeforeTheCancelReturned{false};
    unit->setMainQueueWorkContext([&](const std::function<void()>& work) {
        running = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // still running when the cancel comes
        work();
        ran = true;
    });
    unit->setFullState(state);
    std::thread host([&] {
        if (!spinUntil([&] { return running.load(); })) ADD_FAILURE() << "the restore never began on the main queue";
        unit->cancelStateRestore();
        ranBeforeTheCancelReturned = ran.load();
    });
    DispatchQueue::main().advanceClock(1);
    host.join();
    EXPECT_TRUE(ranBeforeTheCancelReturned) << "the cancel returned while the restore ran";
    EXPECT_FLOAT_EQ(cutoff->value(), 0.3f);
}

TEST_F(SubhowlAudioUnitTest, AllocationPutsTheEngineIntoOfflineRenderingAndDeallocationStopsIt) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        unit->allocateRenderResources();
        EXPECT_TRUE(unit->renderResourcesAllocated());
        EXPECT_TRUE(unit->engine()->isInManualRenderingMode());
        EXPECT_EQ(unit->engine()->manualRenderingMaximumFrameCount(), SubhowlAudioUnit::kMaximumFramesPerRender);
        EXPECT_TRUE(unit->engine()->isRunning());
        EXPECT_TRUE(SXSettings::disableAVAudioSessionCategoryManagement());
        EXPECT_GE(SXSettings::bufferLength().samplesCount(), SubhowlAudioUnit::kMaximumFramesPerRender);
        unit->deallocateRenderResources();
        EXPECT_FALSE(unit->engine()->isRunning());
        EXPECT_FALSE(unit->renderResourcesAllocated());
    }
}

TEST_F(SubhowlAudioUnitTest, AFrameworkThatCannotStartIsLoggedAndTheUnitsEngineStillRuns) {
    // The framework's engine is one whose device refuses to start: the host hears that instance's engine
    // regardless, and the log tells why the framework did not start.
    auto refusing = std::make_shared<NullAudioDevice>();
    refusing->setManualPumping(true);
    refusing->failNextStart(kAudioUnitErr_FailedInitialization);
    SXManager::setEngine(AVAudioEngine::make(refusing));
    unit->allocateRenderResources();
    EXPECT_TRUE(logged("Could not start the framework")) << "a failed start left no log line";
    EXPECT_TRUE(unit->engine()->isRunning());
}

TEST_F(SubhowlAudioUnitTest, AFailedRenderIsReportedWithSilenceNotPassedOffAsSuccess) {
    auto block = unit->internalRenderBlock();
    constexpr AUAudioFrameCount kTooMany = SubhowlAudioUnit::kMaximumFramesPerRender + 1;
    std::vector<float> l(kTooMany, 1.0f), r(kTooMany, 1.0f);
    auto call = [&] {
        FixedAudioBufferList<2> buffers;
        buffers.list()->mBuffers[0] = {1, UInt32(l.size() * sizeof(float)), l.data()};
        buffers.list()->mBuffers[1] = {1, UInt32(r.size() * sizeof(float)), r.data()};
        AudioTimeStamp timestamp{};
        return block(nullptr, &timestamp, kTooMany, 0, buffers.list(), nullptr, {});
    };
    EXPECT_NE(call(), noErr);  // not allocated yet
    EXPECT_TRUE(isSilent(l) && isSilent(r));
    unit->allocateRenderResources();
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), 1.0f);
    EXPECT_NE(call(), noErr);  // more frames than the engine renders in one call
    EXPECT_TRUE(isSilent(l) && isSilent(r));
}

TEST_F(SubhowlAudioUnitTest, ANewerStateReplacesOneStillWaitingToApplyItsValues) {
    auto cutoff = unit->parameterTree()->parameterWithAddress(BaseParameter::cutoff);
    cutoff->setValue(0.2f);
    const auto older = unit->fullState();
    cutoff->setValue(0.7f);
    const auto newer = unit->fullState();
    cutoff->setValue(1.0f);
    unit->setFullState(newer);
    DispatchQueue::main().advanceClock(0.3);
    unit->setFullState(older);  // the host changes its mind: the last state given wins
    DispatchQueue::main().advanceClock(0.3);
    EXPECT_FLOAT_EQ(cutoff->value(), 1.0f);  // the first restore was cancelled, the second not yet due
    DispatchQueue::main().advanceClock(0.3);
    EXPECT_FLOAT_EQ(cutoff->value(), 0.2f);
    DispatchQueue::main().advanceClock(1);
    EXPECT_FLOAT_EQ(cutoff->value(), 0.2f);
}

// A host may take render resources away and give them back on its main thread while its audio thread still
// calls the render block: each call sees the unit's resources whole and plays, or sees none and gives silence.
// Run for a second under ThreadSanitizer (make test-tsan), which reports any half-made or freed resource used.
TEST_F(SubhowlAudioUnitTest, RenderResourcesComeAndGoWhileTheHostsAudioThreadRenders) {
    unit->allocateRenderResources();
    const AURenderBlock renderBlock = unit->renderBlock();
    std::atomic<bool> changing{true};
    std::atomic<long> played{0}, refused{0}, refusedWithSound{0}, unfiniteSamples{0};

    std::thread host([&] {
        std::vector<float> l(kBlock), r(kBlock);
        AudioTimeStamp timestamp{};
        for (long call = 0; changing.load(std::memory_order_acquire); ++call) {
            if (call % 32 == 0) {  // a note starts every so often, so that the voices are busy
                const uint8_t on[] = {0x90, uint8_t(36 + call / 32 % 12), 100};
                unit->scheduleMIDIEvent(AUEventSampleTimeImmediate, 0, 3, on);
            }
            std::fill(l.begin(), l.end(), 1.0f);
            std::fill(r.begin(), r.end(), 1.0f);
            FixedAudioBufferList<2> buffers;
            buffers.list()->mBuffers[0] = {1, kBlock * sizeof(float), l.data()};
            buffers.list()->mBuffers[1] = {1, kBlock * sizeof(float), r.data()};
            const OSStatus result = renderBlock(nullptr, &timestamp, kBlock, 0, buffers.list(), {});
            if (result == noErr) {
                played.fetch_add(1);
            } else {
                refused.fetch_add(1);
                if (!isSilent(l) || !isSilent(r)) refusedWithSound.fetch_add(1);
            }
            for (std::size_t f = 0; f < kBlock; ++f)
                if (!std::isfinite(l[f]) || !std::isfinite(r[f])) unfiniteSamples.fetch_add(1);
            timestamp.mSampleTime += kBlock;
        }
    });

    // A second at least, and until the host has both played and been refused (30 at most).
    const auto start = std::chrono::steady_clock::now();
    auto goOn = [&] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return elapsed < std::chrono::seconds(1) ||
               ((played.load() == 0 || refused.load() == 0) && elapsed < std::chrono::seconds(30));
    };
    while (goOn()) {
        unit->deallocateRenderResources();
        unit->allocateRenderResources();
        // Lets the host play between changes.
        for (const long before = played.load(); played.load() == before && goOn();) std::this_thread::yield();
    }
    changing.store(false, std::memory_order_release);
    host.join();

    EXPECT_GT(played.load(), 0);
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(refusedWithSound.load(), 0);
    EXPECT_EQ(unfiniteSamples.load(), 0);
}
