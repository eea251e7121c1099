// The instrument's own bundle, subhowl.lv2, loaded and played through lilv as a host would.
#include "BaseParameter.h"
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "FileLock.h"
#include "NoteFrequency.h"
#include "PresetBundleManifest.h"
#include "PresetsListImage.h"
#include "PresetsListKeptChange.h"
#include "ProcessInspection.h"
#include "SignalAnalysis.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlAudioUnit.h"
#include "SubhowlPresetChecks.h"
#include "SubhowlURI.h"
#include "../UserPresetListCases.h"
#include "WaitFor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace SignalAnalysis;

namespace {

constexpr uint32_t kFirstControl = 3;

// The unit's full state as the plug-in saves it: the JSON text of its one state property.
nlohmann::json savedFullState(LV2TestHost& host, LV2TestInstance& instance) {
    struct Capture {
        LV2_URID key;
        std::string text;
    } capture{host.map((host.pluginURI() + "#fullState").c_str()), {}};
    auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t,
                    uint32_t) -> LV2_State_Status {
        auto* c = static_cast<Capture*>(handle);
        if (key == c->key) c->text.assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
        return LV2_STATE_SUCCESS;
    };
    EXPECT_EQ(instance.stateInterface()->save(instance.handle(), store, &capture, 0, nullptr), LV2_STATE_SUCCESS);
    return nlohmann::json::parse(capture.text, nullptr, false);
}

// Restores the unit's full state, given as JSON, into an instance as a host restores a saved state.
LV2_State_Status restoreFullState(LV2TestHost& host, LV2TestInstance& instance, const nlohmann::json& state) {
    struct Given {
        LV2_URID key, type;
        std::string text;
    } given{host.map((host.pluginURI() + "#fullState").c_str()), host.map(LV2_ATOM__String), state.dump()};
    auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                       uint32_t* flags) -> const void* {
        auto* g = static_cast<Given*>(handle);
        if (key != g->key) return nullptr;
        *size = g->text.size() + 1;
        *type = g->type;
        *flags = LV2_STATE_IS_POD;
        return g->text.c_str();
    };
    return instance.stateInterface()->restore(instance.handle(), retrieve, &given, 0, nullptr);
}

class SubhowlPluginLilvTest : public ::testing::Test {
protected:
    // The preset list the instances read, and what they offer hosts, in a home of the test's own.
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }

    LV2TestHost host{SX_SUBHOWL_BUNDLE, kSubhowlURI};
    void SetUp() override { ASSERT_NE(host.plugin(), nullptr) << "bundle not found in " << SX_SUBHOWL_BUNDLE; }

    // Settings away from the defaults, given to an instance's control ports.
    static void setSomeControls(LV2TestInstance& synth) {
        synth.setControl("subhowlcutoff", 0.35f);
        synth.setControl("subhowlvolumeControl", 0.6f);
        synth.setControl("subhowlwaveform", 3);
    }
    // The state of an instance given those settings and run a little.
    static LilvState* saveWithSomeControls(LV2TestInstance& synth) {
        setSomeControls(synth);
        synth.render(1024);
        return synth.save();
    }
};

}  // namespace

TEST_F(SubhowlPluginLilvTest, DescribesAnInstrumentWithAPortPerParameterInParameterOrder) {
    const LilvPlugin* plugin = host.plugin();
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), kFirstControl + BaseParameter::caseCount);
    LilvNode* type = lilv_new_uri(host.world(), LILV_NS_RDF "type");
    LilvNode* instrument = lilv_new_uri(host.world(), LV2_CORE__InstrumentPlugin);
    EXPECT_TRUE(lilv_world_ask(host.world(), lilv_plugin_get_uri(plugin), type, instrument));
    lilv_node_free(instrument);
    lilv_node_free(type);
    std::vector<float> minimum(lilv_plugin_get_num_ports(plugin)), maximum(minimum.size()), defaults(minimum.size());
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    // Each port's default is the value a new instance starts with, the first preset's (or the parameter's own
    // default, which a preset without that value gives it).
    const auto preset = firstFactoryPreset();
    std::map<std::string, float> first;
    for (const auto& pair : preset["parameterValues"]) first[pair["identifier"]] = pair["value"];
    uint32_t index = kFirstControl;
    for (BaseParameter parameter : BaseParameter::parameterOrder()) {
        SCOPED_TRACE(parameter.identifier());
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), parameter.fullIdentifier());
        const auto starting = first.find(parameter.fullIdentifier());
        EXPECT_FLOAT_EQ(defaults[index], starting != first.end() ? starting->second : parameter.defaultValue());
        EXPECT_LE(minimum[index], defaults[index]);
        EXPECT_GE(maximum[index], defaults[index]);
        ++index;
    }
}

TEST_F(SubhowlPluginLilvTest, PlaysMIDIFromTheAtomPortAtTheHostRate) {
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        LV2TestInstance synth(host, rate);
        ASSERT_TRUE(synth.valid());
        EXPECT_TRUE(isSilent(synth.render(2048)));
        synth.noteOn(300, 36, 110);
        auto note = synth.render(std::size_t(rate));
        EXPECT_TRUE(isSilent(slice(note, 0, 300)));
        EXPECT_GE(onset(note, 1e-4).value_or(0), 300u);
        EXPECT_LE(onset(note, 1e-4).value_or(0), 600u);
        EXPECT_NEAR(dominantFrequency(slice(note, 4096, 32768), rate), noteFrequency(36), 2.0);
        EXPECT_GT(rms(slice(note, 4096, 8192)), 0.01);

        synth.noteOff(0, 36);
        auto released = synth.render(std::size_t(rate));
        EXPECT_LT(rms(slice(released, std::size_t(rate / 2), 8192)), 1e-4);
    }
}

TEST_F(SubhowlPluginLilvTest, AHostsPanicEndsTheHeldNotesAndLeavesNoKeyToFallBackTo) {
    // All Notes Off (123) releases, All Sound Off (120) cuts at once. Afterwards a key let go falls back to none
    // of the keys held before the panic: note 24 would sound again at 32.7 Hz.
    constexpr double kRate = 48000;
    for (uint8_t panic : {uint8_t(123), uint8_t(120)}) {
        SCOPED_TRACE(int(panic));
        LV2TestInstance synth(host, kRate);
        ASSERT_TRUE(synth.valid());
        synth.setControl("subhowlrelease", 0.2f);  // about a second of release
        synth.noteOn(0, 24);
        synth.noteOn(0, 36);
        EXPECT_GT(rms(slice(synth.render(std::size_t(0.3 * kRate)), 8192, 4096)), 0.01);
        synth.addMIDI(0, {0xB0, panic, 0});
        const auto after = synth.render(std::size_t(3 * kRate));
        // Cut, only the little the effect chain holds of the cut sounds on, for milliseconds (how much, 5 ms in,
        // depends on where in its cycle the wave was cut; 10 ms in it is little whatever the cycle); released, the
        // note sounds on for a second.
        if (panic == 120) {
            EXPECT_LT(rms(slice(after, 512, 256)), 1e-2);
            EXPECT_LT(rms(slice(after, 1024, 2048)), 1e-4);
        } else {
            EXPECT_GT(rms(slice(after, 1024, 2048)), 1e-2);
        }
        EXPECT_LT(rms(slice(after, after.size() - 4800, 4800)), 1e-4);

        synth.noteOn(0, 40);
        EXPECT_GT(rms(slice(synth.render(std::size_t(0.3 * kRate)), 8192, 4096)), 0.01);
        synth.noteOff(0, 40);
        const auto released = synth.render(std::size_t(3 * kRate));
        EXPECT_LT(rms(slice(released, released.size() - 4800, 4800)), 1e-4);
    }
}

TEST_F(SubhowlPluginLilvTest, SavedStateRestoresIntoAFreshInstanceAndSavesTheSameBytes) {
    LV2TestInstance original(host, 48000);
    LilvState* saved = saveWithSomeControls(original);
    ASSERT_NE(saved, nullptr);

    LV2TestInstance fresh(host, 48000);
    fresh.restore(saved);
    ASSERT_TRUE(fresh.waitUntilSaving(saved)) << "the restored values never arrived";
    fresh.render(1024);
    original.noteOn(0, 40, 120);
    fresh.noteOn(0, 40, 120);
    auto expected = original.render(24000);
    auto heard = fresh.render(24000);
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_GT(rms(expected), 0.01);
    for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_NEAR(heard[i], expected[i], 1e-4) << i;

    LilvState* resaved = fresh.save();
    EXPECT_TRUE(lilv_state_equals(saved, resaved));
    EXPECT_EQ(host.stateText(resaved), host.stateText(saved));
    lilv_state_free(resaved);
    lilv_state_free(saved);
}

TEST_F(SubhowlPluginLilvTest, WritesNothingToTheHostsStandardOutput) {
    // A host's standard output (or a pipeline's) is not the plug-in's: from instantiation through playing, saving,
    // restoring and cleanup, nothing may land there.
    testing::internal::CaptureStdout();
    {
        LV2TestInstance synth(host, 48000);
        synth.setControl("subhowlvolumeControl", 0.6f);
        synth.noteOn(0, 36, 110);
        synth.render(4096);
        LilvState* saved = synth.save();
        LV2TestInstance fresh(host, 48000);
        fresh.restore(saved);
        EXPECT_TRUE(fresh.waitUntilSaving(saved)) << "the restored instance never saved the state it was given";
        fresh.render(1024);
        lilv_state_free(saved);
    }
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SubhowlPluginLilvTest, EveryFactoryPresetLoadsAsTheCurrentPresetAndSounds) {
    const auto list = factoryList();
    ASSERT_TRUE(list.is_array());
    auto presets = host.presets();
    ASSERT_EQ(presets.size(), list.size());
    for (LilvState* preset : presets) {
        ASSERT_NE(preset, nullptr);
        const std::string label = lilv_state_get_label(preset);
        SCOPED_TRACE(label);
        auto entry = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p["name"] == label; });
        ASSERT_NE(entry, list.end());
        LV2TestInstance synth(host, 44100);
        synth.restore(preset);
        synth.noteOn(0, 36, 110);
        auto out = synth.render(8192);
        EXPECT_GT(rms(slice(out, 2048, 4096)), 1e-3);
        const auto state = savedFullState(host, synth);
        EXPECT_EQ(state.value("presetUID", ""), (*entry)["uid"]);
        for (const auto& pair : (*entry)["parameterValues"]) {
            const std::string identifier = pair["identifier"];
            EXPECT_NEAR(state["parameters"].value(identifier, -1.0), pair["value"].get<double>(), 1e-5) << identifier;
        }
        lilv_state_free(preset);
    }
}

TEST_F(SubhowlPluginLilvTest, TwoInstancesRenderIndependentlyFromTwoThreads) {
    auto first = std::make_unique<LV2TestInstance>(host, 44100);
    auto second = std::make_unique<LV2TestInstance>(host, 96000);
    first->setControl("subhowlvolumeControl", 0.2f);
    auto presets = host.presets();
    LilvState* chosen = nullptr;
    for (auto* preset : presets)
        if (std::string(lilv_state_get_label(preset)) == "Crushed Sine") chosen = preset;
    ASSERT_NE(chosen, nullptr);
    second->restore(chosen);
    for (auto* preset : presets) lilv_state_free(preset);
    first->noteOn(0, 36, 110);
    second->noteOn(0, 43, 110);

    std::vector<float> firstOut, secondOut;
    std::thread a([&] { firstOut = first->render(44100, 256); });
    std::thread b([&] { secondOut = second->render(96000, 1000); });
    a.join();
    b.join();
    EXPECT_NEAR(dominantFrequency(slice(firstOut, 4096, 32768), 44100), noteFrequency(36), 2.0);
    EXPECT_NEAR(dominantFrequency(slice(secondOut, 8192, 65536), 96000), noteFrequency(43), 2.0);
    const auto firstState = savedFullState(host, *first), secondState = savedFullState(host, *second);
    EXPECT_TRUE(firstState.contains("presetUID"));  // the preset it started from
    EXPECT_FLOAT_EQ(firstState["parameters"].value("subhowlvolumeControl", 0.0f), 0.2f);
    const auto list = factoryList();
    const auto crushed =
        std::find_if(list.begin(), list.end(), [](const auto& p) { return p["name"] == "Crushed Sine"; });
    ASSERT_NE(crushed, list.end());
    EXPECT_EQ(secondState.value("presetUID", ""), (*crushed)["uid"]);
    EXPECT_NE(secondState.value("presetUID", ""), firstState.value("presetUID", ""));

    first.reset();  // the host removes one track
    auto still = second->render(9600);
    EXPECT_NEAR(dominantFrequency(still, 96000), noteFrequency(43), 10.0);
    EXPECT_GT(rms(still), 0.005);
}

// A host may run the instrument at any rate: a sustained note stays in tune and clean everywhere, and at one
// level across the common rates.
TEST_F(SubhowlPluginLilvTest, EveryRatePlaysANoteInTuneCleanAndAtOneLevel) {
    const int note = 36;
    auto sustainedLevel = [&](double rate) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        LV2TestInstance synth(host, rate);
        synth.noteOn(0, note, 110);
        const auto out = synth.render(std::size_t(rate * 1.5), 512);
        std::size_t broken = 0;
        for (float s : out)
            if (!std::isfinite(s) || (s != 0 && std::fabs(s) < 1.17549435e-38f)) ++broken;
        EXPECT_EQ(broken, 0u);
        const auto sustained = slice(out, std::size_t(rate * 0.5), std::size_t(rate));
        EXPECT_NEAR(dominantFrequency(sustained, rate), noteFrequency(note), 1.0);
        return rms(sustained);
    };
    const double reference = sustainedLevel(44100);
    ASSERT_GT(reference, 0.01);
    for (double rate : {8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 32000.0, 48000.0, 88200.0, 96000.0, 176400.0,
                        192000.0, 384000.0}) {
        const double level = sustainedLevel(rate);
        // Below 22 kHz the waveforms' upper harmonics no longer fit under half the rate: a little quieter there.
        const double tolerance = rate >= 22050 && rate <= 192000 ? 0.5 : 2.0;
        EXPECT_NEAR(decibels(level / reference), 0.0, tolerance) << rate << " Hz";
    }
}

// Our factory presets leave headroom: any note the instrument plays, at full velocity, peaks within full scale.
TEST_F(SubhowlPluginLilvTest, EveryFactoryPresetPeaksWithinFullScaleAtFullVelocity) {
    auto presets = host.presets();
    ASSERT_FALSE(presets.empty());
    for (LilvState* preset : presets) {
        const std::string label = lilv_state_get_label(preset);
        LV2TestInstance synth(host, 44100);
        synth.restore(preset);
        synth.render(512);
        double loudest = 0;
        int loudestNote = -1;
        for (int note = 0; note <= 127; note += note < 120 ? 12 : 7) {
            synth.noteOn(0, uint8_t(note), 127);
            const auto out = synth.render(26460);
            const double level = peak(out);
            if (level > loudest) loudest = level, loudestNote = note;
            synth.noteOff(0, uint8_t(note));
            synth.render(8820);
        }
        EXPECT_LE(loudest, 1.0) << label << " at note " << loudestNote;
        lilv_state_free(preset);
    }
}

// A host restores and renders at once (a bounce faster than real time): the restored sound plays from the
// first frame. A control the host writes after the restore wins, and nothing re-applies the state later.
TEST_F(SubhowlPluginLilvTest, ARestoredStatePlaysFromTheNextRunAndAControlWrittenAfterItStays) {
    LV2TestInstance original(host, 48000);
    LilvState* saved = saveWithSomeControls(original);
    ASSERT_NE(saved, nullptr);

    // Against an instance given the same controls directly, both playing from their first frame.
    LV2TestInstance direct(host, 48000), bounce(host, 48000);
    setSomeControls(direct);
    bounce.restore(saved);
    direct.noteOn(0, 40, 120);
    bounce.noteOn(0, 40, 120);
    const auto expected = direct.render(24000);
    const auto heard = bounce.render(24000);
    ASSERT_GT(rms(expected), 0.01);
    for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_NEAR(heard[i], expected[i], 1e-4) << i;

    const auto restoredAt = std::chrono::steady_clock::now();
    LV2TestInstance automated(host, 48000);
    automated.restore(saved);
    automated.setControl("subhowlvolumeControl", 0.2f);  // automation at the start of playback
    automated.noteOn(0, 40, 120);
    const auto first = automated.render(4800);
    std::this_thread::sleep_until(restoredAt + std::chrono::seconds(2));
    automated.render(96000);
    const auto state = savedFullState(host, automated);
    EXPECT_FLOAT_EQ(state["parameters"].value("subhowlvolumeControl", 0.0f), 0.2f);
    EXPECT_NEAR(state["parameters"].value("subhowlcutoff", 0.0f), 0.35f, 1e-6);  // the rest of the state holds
    EXPECT_NEAR(rms(slice(first, 2400, 2400)) / rms(slice(expected, 2400, 2400)), 0.2 / 0.6, 0.02);
    lilv_state_free(saved);
}

// A host reopening a session makes the instance, activates it, restores its saved state and runs it silent for
// seconds before the first note. Hosts differ in the time unit they write in the MIDI sequence's header: many
// leave it unset, so it holds whatever their buffer held. Every note sounds in tune at its frame (beats, with no
// tempo to read them by, at the start of the block).
TEST_F(SubhowlPluginLilvTest, AReopenedSessionPlaysItsNotesWhateverTimeUnitTheHostWritesInTheSequence) {
    LV2TestInstance original(host, 48000);
    LilvState* saved = saveWithSomeControls(original);
    ASSERT_NE(saved, nullptr);
    struct Case {
        const char* unitName;
        LV2_URID unit;
        std::size_t onsetFrame;
    };
    const Case cases[] = {
        {"none", 0, 300},
        {"frames", host.map(LV2_ATOM__frameTime), 300},
        {"left unset: a stray number no URI was mapped to", 22083, 300},
        {"beats", host.map(LV2_ATOM__beatTime), 0},
    };
    constexpr double rate = 48000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unitName);
        LV2TestInstance synth(host, rate);
        ASSERT_TRUE(synth.valid());
        synth.restore(saved);
        synth.setSequenceUnit(c.unit);
        EXPECT_TRUE(isSilent(synth.render(std::size_t(5 * rate), 1024)));
        synth.noteOn(300, 36, 110);
        const auto note = synth.render(std::size_t(rate), 1024);
        const auto start = onset(note, 1e-4);
        ASSERT_TRUE(start.has_value()) << "the note is not heard";
        EXPECT_GE(*start, c.onsetFrame);
        EXPECT_LE(*start, c.onsetFrame + 300);
        EXPECT_NEAR(dominantFrequency(slice(note, 4096, 32768), rate), noteFrequency(36), 2.0);
    }
    lilv_state_free(saved);
}

// A host closes the library whenever its last instance is freed and may open it again at once, thousands of
// times. It stays loaded, so that nothing it made process-wide (a thread parked in its code, its objects, those
// of the libraries it links) is lost or left to a library no longer mapped, and loading again starts no thread.
TEST_F(SubhowlPluginLilvTest, TheLibraryStaysLoadedAfterItsLastInstanceAndLoadingAgainStartsNoThread) {
    auto threads = [] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
        return count;
    };
    auto threadNames = [] {
        std::string names;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            names += " [" + name + "]";
        }
        return names;
    };
    auto cycle = [&] {
        LV2TestInstance synth(host, 48000);
        ASSERT_TRUE(synth.valid());
        synth.noteOn(0, 36);
        synth.render(1024);
    };
    char* library = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(host.plugin())), nullptr);
    ASSERT_NE(library, nullptr);

    cycle();
    void* stillLoaded = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillLoaded, nullptr) << "unmapped once its last instance was freed";
    if (stillLoaded) dlclose(stillLoaded);
    const std::size_t afterFirst = threads();
    for (int round = 0; round < 10; ++round) cycle();
    // A thread that ends by itself (a worker released from inside its own work) can take a moment to go.
    EXPECT_TRUE(waitFor([&] { return threads() <= afterFirst; }))
        << afterFirst << " threads after the first, now" << threadNames();
    lilv_free(library);
}

// A state saved while no preset was current (none chosen, or the current one deleted) brings values that are no
// preset's: restored into a new instance, which names the preset it starts from, it names none, and neither does
// the state saved next.
TEST_F(SubhowlPluginLilvTest, AStateSavedWithNoPresetRestoresNamingNone) {
    LV2TestInstance original(host, 48000);
    setSomeControls(original);
    original.render(1024);
    auto state = savedFullState(host, original);
    ASSERT_TRUE(state.contains("presetUID"));
    state.erase("presetUID");

    LV2TestInstance fresh(host, 48000);
    ASSERT_NE(presetName(fresh), "");
    // The host's controls as it saved them with the state.
    std::copy(original.controls().begin(), original.controls().end(), fresh.controls().begin());
    ASSERT_EQ(restoreFullState(host, fresh, state), LV2_STATE_SUCCESS);
    fresh.render(1024);
    EXPECT_EQ(presetName(fresh), "");
    const auto resaved = savedFullState(host, fresh);
    EXPECT_FALSE(resaved.contains("presetUID")) << resaved.value("presetUID", "");
    EXPECT_EQ(resaved["parameters"], state["parameters"]);
}

// A host makes and frees instances on its own thread, which must never wait for the user's presets to be offered to
// hosts: while another process holds the list's lock, a first instance is made at once, writing nothing, and freeing
// the last instance ends the worker that waits for the lock. A later first instance, the lock free, offers them.
TEST(SubhowlPluginUserPresets, AnInstanceNeverWaitsForTheOfferAndItsWorkerThreadEndsWithTheLastOne) {
    SubhowlInterfaceHome::make();
    const auto home = SubhowlInterfaceHome::path();
    const auto shared = home / ".local/share/subhowl/Shared/group.org.subhowl.shared";
    const auto bundle = home / ".lv2/subhowl-presets.lv2";
    auto list = nlohmann::json::array();
    for (int i = 0; i < 3; ++i)
        list.push_back({{"uid", "MINE-" + std::to_string(i)}, {"name", "Mine " + std::to_string(i)}, {"position", i},
                        {"parameterValues", {{{"identifier", "subhowlcutoff"}, {"value", 0.2 + 0.1 * i}}}}});
    std::ofstream(shared / "subSubhowl.json") << list.dump();
    LV2TestHost host(SX_SUBHOWL_BUNDLE, kSubhowlURI);
    ASSERT_NE(host.plugin(), nullptr);

    const auto lockFile = shared / "subSubhowl.json.lock";
    std::mutex mutex;
    std::condition_variable made;
    bool instanceMade = false;
    auto other = std::make_unique<FileLock>(lockFile, 0);
    ASSERT_TRUE(other->isLocked());
    // A host's thread that waited for the lock would wait for good: it is let go after a while, to fail below.
    std::thread patience([&] {
        std::unique_lock lock(mutex);
        if (!made.wait_for(lock, std::chrono::seconds(20), [&] { return instanceMade; })) other.reset();
    });
    LilvInstance* first = lilv_plugin_instantiate(host.plugin(), 48000, host.features());
    {
        std::lock_guard lock(mutex);
        instanceMade = true;
    }
    made.notify_all();
    patience.join();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(other) << "the host's thread waited for the list's lock";
    EXPECT_FALSE(std::filesystem::exists(bundle)) << "the offer written on the host's thread, or without the lock";
    EXPECT_TRUE(waitFor([&] { return ProcessInspection::descriptorsOpenOn(lockFile) == 2; }))
        << "no worker waits for the lock";
    lilv_instance_free(first);
    EXPECT_EQ(ProcessInspection::threadsNamed("preset bundle"), 0u) << "a thread outlived the last instance";
    other.reset();

    LilvInstance* again = lilv_plugin_instantiate(host.plugin(), 48000, host.features());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(waitFor([&] { return presetsNamedIn(bundle / "manifest.ttl") == 3; })) << "never offered";
    std::size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(bundle)) files += file.path().filename().string().starts_with("user-");
    EXPECT_EQ(files, 3u);
    lilv_instance_free(again);
    SubhowlInterfaceHome::remove();
}

// A change an app or another host kept in a file beside the list, as it ended while another program held the list,
// is written by the plug-in's next first instance: never on the host's thread, which makes the instance at once
// while the list is still held, but as soon as the other program lets go, with nothing more done.
TEST(SubhowlPluginUserPresets, AFirstInstanceWritesAChangeKeptInAFileOnceTheListIsFreeWithoutTheHostWaiting) {
    SubhowlInterfaceHome::make();
    const auto shared = SubhowlInterfaceHome::path() / ".local/share/subhowl/Shared/group.org.subhowl.shared";
    auto list = nlohmann::json::array();
    for (const char* name : {"Mine A", "Mine B"})
        list.push_back({{"uid", std::string("MINE-") + name}, {"name", name}, {"position", list.size()}});
    std::ofstream(shared / "subSubhowl.json") << list.dump();
    {
        auto earlier = SubhowlPreset::presetsFromArray(list);
        const auto base = PresetsListImage::of(earlier);
        earlier[1]->setName("Renamed");
        PresetsListKeptChange::keep(shared, base, earlier);
    }
    const auto storedSecond = [&] {
        std::ifstream in(shared / "subSubhowl.json");
        const auto stored = nlohmann::json::parse(in, nullptr, false);
        return stored.is_array() && stored.size() == 2 ? stored[1].value("name", "") : std::string("(unreadable)");
    };
    LV2TestHost host(SX_SUBHOWL_BUNDLE, kSubhowlURI);
    ASSERT_NE(host.plugin(), nullptr);
    auto other = std::make_unique<FileLock>(shared / "subSubhowl.json.lock", 0);
    ASSERT_TRUE(other->isLocked());
    std::mutex mutex;
    std::condition_variable made;
    bool instanceMade = false;
    // A host's thread that waited for the lock would wait for good: it is let go after a while, to fail below.
    std::thread patience([&] {
        std::unique_lock lock(mutex);
        if (!made.wait_for(lock, std::chrono::seconds(20), [&] { return instanceMade; })) other.reset();
    });
    LilvInstance* first = lilv_plugin_instantiate(host.plugin(), 48000, host.features());
    {
        std::lock_guard lock(mutex);
        instanceMade = true;
    }
    made.notify_all();
    patience.join();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(other) << "the host's thread waited for the list's lock";
    EXPECT_EQ(storedSecond(), "Mine B") << "written while another program held the list";
    other.reset();
    EXPECT_TRUE(waitFor([&] { return storedSecond() == "Renamed"; })) << "the kept change never written";
    EXPECT_TRUE(waitFor([&] { return PresetsListKeptChange::found(shared).empty(); })) << "the kept file stays";
    lilv_instance_free(first);
    EXPECT_EQ(ProcessInspection::threadsNamed("preset lock"), 0u) << "a thread outlived the last instance";
    SubhowlInterfaceHome::remove();
}

// --- The user's own preset list, as hosts meet it ---
//
// A host lists the bundle's factory presets and the user's presets that the plug-in offers beside it, and a new
// instance starts with its ports at the bundle's defaults. Whatever the user's list holds, each of them plays one
// preset's values and names that preset. The plug-in reads the list once per process: each list is tried in a
// process of its own, this program run again in a home that holds it.

namespace {

constexpr const char* kListHomeVariable = "SX_PLUGIN_LIST_HOME";
constexpr const char* kListCaseVariable = "SX_PLUGIN_LIST_CASE";

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What is wrong with a test run that googletest reported in JSON, when it is not exactly one test that ran through
// (a filter that matches none, or a test that skipped itself, exits with 0 too); empty when it is.
std::string notOneTestRun(const std::filesystem::path& report) {
    std::ifstream file(report);
    const auto run = nlohmann::json::parse(file, nullptr, false);
    if (run.is_discarded()) return "no report of the run";
    if (run.value("tests", 0) != 1) return std::to_string(run.value("tests", 0)) + " tests ran";
    for (const auto& suite : run.value("testsuites", nlohmann::json::array()))
        for (const auto& test : suite.value("testsuite", nlohmann::json::array()))
            if (test.value("result", "") != "COMPLETED") return "the test " + test.value("result", "did not complete");
    return "";
}

// A home of its own under `root` whose user's preset list is `list`, with the bundle installed for the user, where
// hosts look first, beside what the plug-in offers. Returns the home.
std::filesystem::path homeWithList(const std::filesystem::path& root, const nlohmann::json& list) {
    const auto home = root / "home";
    std::filesystem::remove_all(root);
    const auto shared = home / ".local/share/subhowl/Shared/group.org.subhowl.shared";
    std::filesystem::create_directories(shared);
    std::ofstream(shared / "subSubhowl.json") << list.dump(2);
    std::filesystem::create_directories(home / ".lv2");
    std::filesystem::create_directory_symlink(std::filesystem::path(SX_SUBHOWL_BUNDLE).parent_path(),
                                              home / ".lv2/subhowl.lv2");
    return home;
}

// Runs the named test of this program in a process of its own, as a host started in `home`, its case told through
// kListCaseVariable; expects it to run through, alone.
void runAsHostInHome(const std::filesystem::path& home, const std::string& test, const std::string& caseValue) {
    const auto root = home.parent_path();
    const auto log = root / "list.log", report = root / "list.json";
    const std::string command =
        "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME "
        "-u XDG_STATE_HOME HOME='" + home.string() + "' LV2_PATH='" + (home / ".lv2").string() + "' " +
        kListHomeVariable + "='" + home.string() + "' " + kListCaseVariable + "=" + caseValue + " '" +
        std::filesystem::read_symlink("/proc/self/exe").string() + "' --gtest_filter=" + test +
        " --gtest_output=json:'" + report.string() + "' > '" + log.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << textOf(log);
    EXPECT_EQ(notOneTestRun(report), "") << textOf(log);
}

std::filesystem::path scratchRoot(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("subhowl-" + name + "-" + std::to_string(::getpid()));
}

}  // namespace

TEST(SubhowlPluginUserList, HostPresetsAndANewInstancePlayAndNameOnePresetWhateverTheListHolds) {
    const auto factory = factoryList();
    ASSERT_TRUE(factory.is_array());
    const auto& cases = userListCases();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const auto root = scratchRoot("user-list-" + std::to_string(index));
        runAsHostInHome(homeWithList(root, cases[index].make(factory)), "SubhowlPluginUserList.OneList",
                        std::to_string(index));
        std::filesystem::remove_all(root);
    }
}

// One list of the test above, in this process.
TEST(SubhowlPluginUserList, OneList) {
    const char* home = std::getenv(kListHomeVariable);
    const char* index = std::getenv(kListCaseVariable);
    if (!home || !index) GTEST_SKIP() << "runs in a process of its own for the user's list test";
    const auto& listCase = userListCases().at(std::stoul(index));
    const auto factory = factoryList();
    const auto first = firstFactoryPreset();
    const auto userList = listCase.make(factory);

    // A host starting for the first time on this list: a new instance, its ports at the bundle's defaults, plays
    // the preset the defaults come from and names it.
    {
        LV2TestHost host(nullptr, kSubhowlURI);
        ASSERT_NE(host.plugin(), nullptr);
        LV2TestInstance synth(host, 48000);
        ASSERT_TRUE(synth.valid());
        SCOPED_TRACE("a new instance");
        expectPlaysAndNames(synth, first);
        // A host's first session lasts a while: long enough for the bundle to name every preset beside it.
        const auto manifest = std::filesystem::path(home) / ".lv2/subhowl-presets.lv2/manifest.ttl";
        EXPECT_TRUE(waitFor([&] { return presetsNamedIn(manifest) == listCase.offered.size(); }))
            << "the user's presets never offered";
    }

    // The host started again: it lists the user's presets too, and each preset it lists plays and names that one.
    LV2TestHost host(nullptr, kSubhowlURI);
    ASSERT_NE(host.plugin(), nullptr);
    std::multiset<std::string> offered;
    const std::string factoryPrefix = host.pluginURI() + "#preset", userPrefix = host.pluginURI() + "#user-";
    for (LilvState* preset : host.presets()) {
        const std::string uri = lilv_node_as_uri(lilv_state_get_uri(preset)), label = lilv_state_get_label(preset);
        SCOPED_TRACE(uri + " " + label);
        // The preset the menu names: the user's of that uid, or the factory's.
        nlohmann::json named;
        if (uri.starts_with(userPrefix)) {
            const auto uid = uri.substr(userPrefix.size());
            for (const auto& listed : userList)
                if (listed["uid"] == uid && named.is_null()) named = listed;
            ASSERT_TRUE(named.is_object()) << "no preset of the user's list has the uid";
            const bool factoryName = std::ranges::any_of(factory, [&](const auto& each) { return each["name"] == named["name"]; });
            ASSERT_EQ(named["name"].get<std::string>() + (factoryName ? " (mine)" : ""), label);
            offered.insert(label);
        } else {
            ASSERT_TRUE(uri.starts_with(factoryPrefix));
            named = factory.at(std::stoul(uri.substr(factoryPrefix.size())));
            ASSERT_EQ(named["name"], label);
        }
        LV2TestInstance synth(host, 48000);
        synth.restore(preset);
        expectPlaysAndNames(synth, named);
        lilv_state_free(preset);
    }
    EXPECT_EQ(offered, listCase.offered);
}

// --- A session reopened, as a host reopens one ---
//
// The user's list holds the factory's first preset, "Clean Sub", edited under its own name and uid (another cutoff,
// the user's notes). A host starts, its new instance playing the factory's "Clean Sub"; it saves its session (or its
// own preset of the instance, which is the same state) as Turtle and quits. Started again, it restores that state
// into a new instance: the instance names the factory's "Clean Sub" as it plays, unlisted, with the factory's notes,
// not the user's version of its uid; and the state it saves next names it so too.

namespace {

constexpr const char* kSessionFile = "session.ttl";

}  // namespace

TEST(SubhowlPluginUserList, AReopenedSessionNamesThePresetItSavedAsAHostsLoadDoes) {
    const auto root = scratchRoot("reopened-session");
    const auto home = homeWithList(root, listWithFirstPresetEdited());
    for (const char* phase : {"save", "reopen"}) {
        SCOPED_TRACE(phase);
        runAsHostInHome(home, "SubhowlPluginUserList.OneSessionStep", phase);
    }
    std::filesystem::remove_all(root);
}

// One start of the host of the test above, in this process.
TEST(SubhowlPluginUserList, OneSessionStep) {
    const char* home = std::getenv(kListHomeVariable);
    const char* phase = std::getenv(kListCaseVariable);
    if (!home || !phase) GTEST_SKIP() << "runs in a process of its own for the reopened-session test";
    const auto first = firstFactoryPreset();
    const auto session = std::filesystem::path(home) / kSessionFile;
    LV2TestHost host(nullptr, kSubhowlURI);
    ASSERT_NE(host.plugin(), nullptr);
    LV2TestInstance synth(host, 48000);
    ASSERT_TRUE(synth.valid());
    if (std::string(phase) == "save") {
        expectPlaysAndNames(synth, first);
        LilvState* saved = synth.save();
        ASSERT_NE(saved, nullptr);
        std::ofstream(session) << host.stateText(saved);
        lilv_state_free(saved);
        return;
    }
    LilvState* saved = lilv_state_new_from_string(host.world(), host.uridMap(), textOf(session).c_str());
    ASSERT_NE(saved, nullptr) << "no session saved";
    synth.restore(saved);
    EXPECT_TRUE(synth.waitUntilSaving(saved)) << "the restored state never saved as it was saved";
    lilv_state_free(saved);
    expectPlaysAndNames(synth, first);
    const auto& unit = static_cast<SubhowlAudioUnit&>(wrappedUnit(synth));
    const auto current = unit.conductor()->currentPreset();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isUnlisted()) << "named as the user's version of its uid";
    EXPECT_EQ(current->infoText(), first["infoText"]);
    EXPECT_TRUE(current->soundsAs(*SubhowlPreset::fromDictionary(first)));
}
