// Installed LV2 plug-ins in the component registry, and the units made of them, rendered directly.
#include "AVAudioUnit.h"
#include "LV2ComponentCodes.h"
#include "LV2HostTestSupport.h"
#include "LV2TestFolder.h"
#include "OSLog.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace LV2HostTest;

constexpr const char* kAmp = "http://lv2plug.in/plugins/eg-amp";
constexpr const char* kFifths = "http://lv2plug.in/plugins/eg-fifths";

TEST(LV2Components, InstalledPlugInsAreListedAfterTheProgramsOwnTypedFromTheirPortsAndClass) {
    LV2TestFolder folder;
    for (const char* bundle : {"eg-amp.lv2", "eg-fifths.lv2", "eg-sampler.lv2", "mda.lv2"}) folder.link(bundle);
    auto all = AVAudioUnitComponentManager::shared().components(nullptr);
    // The program's own components have an empty URI, so the first one with a URI marks the
    // boundary; the two checks after it show that no own component follows and that the installed
    // ones are in URI order.
    const auto firstInstalled = std::find_if(all.begin(), all.end(), [](auto& c) { return !c->uri().empty(); });
    ASSERT_NE(firstInstalled, all.end());
    EXPECT_TRUE(std::all_of(firstInstalled, all.end(), [](auto& c) { return !c->uri().empty(); }));
    EXPECT_TRUE(std::is_sorted(firstInstalled, all.end(), [](auto& a, auto& b) { return a->uri() < b->uri(); }));

    struct Case {
        const char* uri;
        const char* name;
        const char* manufacturer;  // the maker, else the project, else the URI's host
        std::string typeName;
        uint32_t version;
    };
    const Case cases[] = {
        {kAmp, "Simple Amplifier", "lv2plug.in", AVAudioUnitTypeEffect, 0},
        {kFifths, "Example Fifths", "lv2plug.in", AVAudioUnitTypeMIDIProcessor, 0},
        {"http://lv2plug.in/plugins/eg-sampler", "Exampler", "lv2plug.in", AVAudioUnitTypeMusicDevice, 0},
        {"http://drobilla.net/plugins/mda/EPiano", "MDA ePiano", "MDA LV2", AVAudioUnitTypeMusicDevice, 0x0200},
        {"http://drobilla.net/plugins/mda/JX10", "MDA JX10", "MDA LV2", AVAudioUnitTypeMusicDevice, 0x0200},
        {"http://drobilla.net/plugins/mda/Delay", "MDA Delay", "MDA LV2", AVAudioUnitTypeEffect, 0x0200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        auto component = listed(c.uri);
        ASSERT_TRUE(component);
        EXPECT_EQ(component->name(), c.name);
        EXPECT_EQ(component->manufacturerName(), c.manufacturer);
        EXPECT_EQ(component->typeName(), c.typeName);
        EXPECT_EQ(component->version(), c.version);
        const auto& d = component->audioComponentDescription();
        // The subtype comes from the whole URI and the manufacturer code from its host, not from
        // the displayed maker: MDA Delay shows MDA LV2 while its code is that of drobilla.net.
        EXPECT_EQ(d.componentSubType, LV2ComponentCodes::codeOf(c.uri));
        EXPECT_EQ(d.componentManufacturer, LV2ComponentCodes::codeOf(LV2ComponentCodes::hostOf(c.uri)));
        auto entry = AudioComponentRegistry::shared().find(d);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->uri, c.uri);
    }

    // Another folder, another list: what was listed before is gone with it.
    LV2TestFolder other;
    other.link("eg-amp.lv2");
    // The first folder object is still alive here, so the single entry shows that a newer folder
    // replaces the list instead of adding to it.
    auto now = AVAudioUnitComponentManager::shared().components([](auto& c) { return !c.uri().empty(); });
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]->uri(), kAmp);
}

TEST(LV2AudioUnit, AnEffectsControlPortsAreItsParameterTreeAndItsGainShapesTheToneFromTheEventsFrame) {
    LV2TestFolder folder;
    folder.link("eg-amp.lv2");
    auto unit = make(kAmp);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->audioUnitName(), "Simple Amplifier");
    ASSERT_EQ(unit->inputBusses()->count(), 1u);
    // Checked before Render is built, since its constructor sets this bus to two channels.
    EXPECT_EQ((*unit->inputBusses())[0]->format().channelCount(), 1u) << "one audio input port";
    auto gain = unit->parameterTree()->parameterWithAddress(0);
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->identifier(), "gain");
    EXPECT_EQ(gain->displayName(), "Gain");
    EXPECT_EQ(gain->minValue(), -90.0f);
    EXPECT_EQ(gain->maxValue(), 24.0f);
    EXPECT_EQ(gain->unit(), kAudioUnitParameterUnit_Decibels);
    EXPECT_EQ(gain->value(), 0.0f);

    Render render(unit);  // a stereo bus: the mono plug-in hears both channels' mix, and both hear it
    unit->allocateRenderResources();
    render.frames(512);
    EXPECT_NEAR(SignalAnalysis::peak(render.left), 0.5, 0.01);
    EXPECT_EQ(render.left, render.right);

    gain->setValue(-20.0f);
    render.frames(512);
    // A gain of -20 dB is a factor of 10^(-20/20) = 0.1, which takes the 0.5 tone to 0.05.
    EXPECT_NEAR(SignalAnalysis::peak(render.left), 0.05, 0.001);
    EXPECT_EQ(gain->value(), -20.0f);

    // An event at frame 200 of the next cycle: the cycle is split there.
    unit->scheduleParameter(AUEventSampleTimeImmediate + 200, 0, 0, 0.0f);
    render(512);
    // The 1000 Hz tone repeats every 48 frames at 48000, so the 200 frames before the event and
    // the 312 from it on each hold several whole periods and reach their full peak: 0.05 at the
    // old gain, 0.5 once 0 dB applies.
    EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(render.left, 0, 200)), 0.05, 0.001);
    EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(render.left, 200, 312)), 0.5, 0.01);
    EXPECT_EQ(gain->value(), 0.0f) << "the tree reads what the event set";
    unit->deallocateRenderResources();
}

TEST(LV2AudioUnit, AMIDIProcessorsNotesReachItsMIDIOutputAtTheirFrames) {
    LV2TestFolder folder;
    folder.link("eg-fifths.lv2");
    auto unit = make(kFifths);
    ASSERT_TRUE(unit);
    struct Sent {
        AUEventSampleTime time;
        std::vector<uint8_t> bytes;
    };
    // Filled from inside the render call; the bytes are copied so that they can be compared once
    // it has returned.
    std::vector<Sent> sent;
    sent.reserve(16);
    unit->setMIDIOutputEventBlock([&](AUEventSampleTime time, uint8_t, int64_t length, const uint8_t* bytes) {
        sent.push_back({time, std::vector<uint8_t>(bytes, bytes + length)});
        return noErr;
    });
    Render render(unit);
    unit->allocateRenderResources();
    // Moves the sample time on to 512, so that an event time counted from the start of the cycle
    // (100) can be told from one on the running timeline (612).
    render(512);
    const uint8_t on[3] = {0x90, 60, 100};
    unit->scheduleMIDIEvent(AUEventSampleTimeImmediate + 100, 0, 3, on);
    render(512);
    // The incoming note is passed on along with the added one, 60 + 7 = 67, both at the same
    // frame.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].time, 512 + 100);
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(sent[1].time, 512 + 100);
    EXPECT_EQ(sent[1].bytes, (std::vector<uint8_t>{0x90, 67, 100})) << "a fifth above";
    EXPECT_TRUE(SignalAnalysis::isSilent(render.left));
    unit->deallocateRenderResources();
}

TEST(LV2AudioUnit, APlugInRequiringAFeatureNotOfferedIsListedButRefusedWithTheFeaturesName) {
    LV2TestFolder folder;
    // A copy, because its amp.ttl is rewritten below.
    const auto bundle = folder.copy("eg-amp.lv2");
    const std::string unobtainable = "http://example.org/features#unobtainable";
    std::string turtle = LV2TestFolder::read(bundle / "amp.ttl");
    const std::string anchor = "lv2:optionalFeature lv2:hardRTCapable ;";
    // Without this check a changed bundle would make replace throw out_of_range at npos instead of
    // failing with a plain assertion.
    ASSERT_NE(turtle.find(anchor), std::string::npos);
    turtle.replace(turtle.find(anchor), anchor.size(), anchor + " lv2:requiredFeature <" + unobtainable + "> ;");
    LV2TestFolder::write(bundle / "amp.ttl", turtle);

    auto component = listed(kAmp);
    ASSERT_TRUE(component);
    // Set up before instantiate, so that the refusal's log entry is captured.
    OSLogCapture capture;
    std::shared_ptr<AVAudioUnit> made;
    std::string error;
    // The outcome is read straight after this call, so the test relies on the handler having run
    // by then. The error comes as an exception pointer, which has to be rethrown to get at its
    // text.
    AVAudioUnit::instantiate(component->audioComponentDescription(), 0, [&](auto unit, std::exception_ptr e) {
        made = unit;
        try {
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& x) {
            error = x.what();
        }
    });
    EXPECT_FALSE(made);
    EXPECT_NE(error.find(unobtainable), std::string::npos) << error;
    auto entries = capture.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const OSLogEntry& e) { return e.text.find(unobtainable) != std::string::npos; }));
}

TEST(LV2AudioUnit, FullStateCarriesThePlugInsValuesToAnotherInstance) {
    LV2TestFolder folder;
    folder.link("mda.lv2");
    const char* delay = "http://drobilla.net/plugins/mda/Delay";
    auto first = make(delay);
    ASSERT_TRUE(first);
    auto tree = first->parameterTree();
    auto parameters = tree->allParameters();
    ASSERT_FALSE(parameters.empty());
    auto changed = parameters.front();
    // A quarter of the way up the range: 0.25 for a range of 0 to 1.
    const float value = changed->minValue() + 0.25f * (changed->maxValue() - changed->minValue());
    // If the default were already the quarter point, the second instance would show the value
    // without restoring anything.
    ASSERT_NE(changed->value(), value);
    changed->setValue(value);
    auto state = first->fullState();
    ASSERT_TRUE(state.contains("lv2State"));

    // The plug-in's own state alone restores it, as another instance reads it.
    state.erase("data");
    auto second = make(delay);
    second->setFullState(state);
    // Looked up in the second instance's own tree: the address is what the two instances share.
    EXPECT_EQ(second->parameterTree()->parameterWithAddress(changed->address())->value(), value);
    // A state that is no state changes nothing.
    second->setFullState({{"lv2State", "not turtle at all"}});
    // The restored value must survive the failed restore, not fall back to the default.
    EXPECT_EQ(second->parameterTree()->parameterWithAddress(changed->address())->value(), value);
}

}  // namespace
