// The test instrument's bundle, loaded and played through lilv as a host would.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "NoteFrequency.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace SignalAnalysis;

namespace {

// The plug-in's main queue runs delayed work in the order it falls due: once a restore begun now has been applied
// in a second instance, whatever delayed work earlier calls left on that queue has run too.
void waitForTheDelayedWorkScheduledSoFar(LV2TestHost& host) {
    // The sentinel keeps its default tune while the source gets 3. With equal values the
    // sentinel's state would match at once and the wait would prove nothing.
    LV2TestInstance source(host, 48000), sentinel(host, 48000);
    source.setControl("tune", 3);
    // setControl() only writes the port's buffer; the plug-in sees the value when it runs, so a
    // block is rendered before saving.
    source.render(64);
    LilvState* state = source.save();
    ASSERT_NE(state, nullptr);
    sentinel.restore(state);
    EXPECT_TRUE(sentinel.waitUntilSaving(state)) << "the plug-in's main queue never applied a restore";
    lilv_state_free(state);
}

class LV2PluginLilvTest : public ::testing::Test {
protected:
    LV2TestHost host;
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
    // plugin() without checking it for null.
    void SetUp() override { ASSERT_NE(host.plugin(), nullptr) << "test bundle not found in " << SX_TEST_SYNTH_BUNDLE; }
};

}  // namespace

TEST_F(LV2PluginLilvTest, DescribesAnInstrumentWithAPortPerParameter) {
    const LilvPlugin* plugin = host.plugin();
    // Port 0 takes the MIDI sequence, 1 and 2 are the left and right outputs, and the parameters
    // follow from 3.
    EXPECT_EQ(lilv_plugin_get_num_ports(plugin), 5u);
    LilvNode* type = lilv_new_uri(host.world(), LILV_NS_RDF "type");
    LilvNode* instrument = lilv_new_uri(host.world(), LV2_CORE__InstrumentPlugin);
    EXPECT_TRUE(lilv_world_ask(host.world(), lilv_plugin_get_uri(plugin), type, instrument));
    lilv_node_free(instrument);
    lilv_node_free(type);
    struct Expected {
        uint32_t index;
        const char* symbol;
        float minimum, maximum, defaultValue;
    };
    // lilv fills these arrays with one float per port, indexed by port number, so their length has
    // to match the port count.
    std::vector<float> minimum(5), maximum(5), defaults(5);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (const Expected& port : {Expected{3, "gain", 0, 1, 0.5f}, Expected{4, "tune", -24, 24, 0}}) {
        SCOPED_TRACE(port.symbol);
        const LilvPort* lilvPort = lilv_plugin_get_port_by_index(plugin, port.index);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, lilvPort)), port.symbol);
        EXPECT_EQ(minimum[port.index], port.minimum);
        EXPECT_EQ(maximum[port.index], port.maximum);
        EXPECT_EQ(defaults[port.index], port.defaultValue);
    }
    LilvNode* stateInterface = lilv_new_uri(host.world(), LV2_STATE__interface);
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, stateInterface));
    lilv_node_free(stateInterface);
    // Its definition makes no interface, so hosts show their own controls.
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    EXPECT_EQ(uis ? lilv_uis_size(uis) : 0u, 0u);
    lilv_uis_free(uis);
}

TEST_F(LV2PluginLilvTest, PlaysMIDIFromTheAtomPortAtTheHostRate) {
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        LV2TestInstance synth(host, rate);
        ASSERT_TRUE(synth.valid());
        EXPECT_TRUE(isSilent(synth.render(2048)));
        // The event's frame counts from the start of the next run() and must fall inside it: 300
        // lies within render()'s first block of 512.
        synth.noteOn(300, 69);
        auto note = synth.render(size_t(rate));
        EXPECT_TRUE(isSilent(slice(note, 0, 300)));
        // Without any onset value_or(0) gives 0, which fails this lower bound, so a silent output
        // can't pass.
        EXPECT_GE(onset(note, 1e-3).value_or(0), 300u);
        EXPECT_LE(onset(note, 1e-3).value_or(0), 310u);
        // The analysis skips the first 4096 frames, past the note's start, and takes the 32768
        // after them, ending at 36864, within the second rendered at either rate.
        EXPECT_NEAR(dominantFrequency(slice(note, 4096, 32768), rate), 440.0, 1.0);
        // 0.25 is the level at full gain and velocity. The default gain of 0.5 and velocity 100 of
        // 127 bring it to about 0.098.
        EXPECT_NEAR(toneAmplitude(slice(note, 4096, 32768), 440.0, rate), 0.25 * 0.5 * 100 / 127, 0.01);
        // lastRight() holds just the last block, so it is compared with the tail of the left
        // channel. At 44100 frames that is 68 frames, what remains after 86 blocks of 512.
        EXPECT_EQ(synth.lastRight(), std::vector<float>(note.end() - long(synth.lastRight().size()), note.end()));

        synth.noteOff(0, 69);
        auto released = synth.render(4096);
        EXPECT_TRUE(isSilent(slice(released, 2048, 2048)));
    }
}

TEST_F(LV2PluginLilvTest, ControlPortsChangeTheParameters) {
    struct Case {
        float gain, tune;
        double frequency, amplitude;
    };
    // Amplitude is 0.25 times the gain at velocity 127, and 12 semitones double the frequency. The
    // last case has to sound like gain 1 and tune 24, the ports' maxima: 0.25 at 1760 Hz.
    for (const Case& c : {Case{0.5f, 12, 880, 0.125}, Case{1.0f, -12, 220, 0.25}, Case{0.0f, 0, 440, 0},
                          Case{5.0f, 40, noteFrequency(69, 24), 0.25}}) {  // out of range: clamped
        SCOPED_TRACE(testing::Message() << c.gain << " " << c.tune);
        LV2TestInstance synth(host, 48000);
        synth.setControl("gain", c.gain);
        synth.setControl("tune", c.tune);
        synth.noteOn(0, 69, 127);
        auto out = synth.render(48000);
        EXPECT_NEAR(toneAmplitude(slice(out, 4096, 32768), c.frequency, 48000), c.amplitude, 0.005);
        // Silence has no dominant frequency, so the case with gain 0 is checked by amplitude
        // alone.
        if (c.amplitude > 0) {
            EXPECT_NEAR(dominantFrequency(slice(out, 4096, 32768), 48000), c.frequency, 1.0);
        }
    }
}

TEST_F(LV2PluginLilvTest, RendersMoreFramesThanTheUnitTakesInSlices) {
    LV2TestInstance synth(host, 44100);
    synth.noteOn(0, 57, 127);
    // run() passes all 10000 frames in a single call, where render() would split them. That is
    // more than the 4096 the host announces as its longest block, yet within the test buffers'
    // 16384.
    auto out = synth.run(10000);
    EXPECT_NEAR(dominantFrequency(out, 44100), 220.0, 2.0);
    // Each window of 1000 frames holds about five cycles of 220 Hz, so its RMS hardly depends on
    // the phase. A slice left silent would pull down the RMS of its window, and the message gives
    // the window's start. The first 1000 frames are left out because the note starts there.
    for (std::size_t from = 1000; from + 1000 <= out.size(); from += 1000)
        EXPECT_NEAR(rms(slice(out, from, 1000)), 0.125 / std::sqrt(2.0), 0.005) << from;
}

TEST_F(LV2PluginLilvTest, SavedStateRestoresIntoAFreshInstanceAndSavesTheSameBytes) {
    LV2TestInstance original(host, 48000);
    original.setControl("gain", 0.8f);
    original.setControl("tune", -5);
    original.render(1024);
    LilvState* saved = original.save();
    ASSERT_NE(saved, nullptr);

    LV2TestInstance fresh(host, 48000);
    fresh.restore(saved);
    // Playing before the values have arrived would compare two different sounds, so the test stops
    // here if they never do.
    ASSERT_TRUE(fresh.waitUntilSaving(saved)) << "the restored values never arrived";
    fresh.render(1024);
    // Both notes start at frame 0 and both instances render in the same block sizes, which makes a
    // sample by sample comparison possible.
    original.noteOn(0, 60);
    fresh.noteOn(0, 60);
    auto expected = original.render(24000);
    auto heard = fresh.render(24000);
    ASSERT_EQ(heard.size(), expected.size());
    // ASSERT ends the test at the first differing sample instead of reporting thousands of them.
    for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_NEAR(heard[i], expected[i], 1e-5) << i;
    // Two instances that were wrong in the same way would still agree, so the pitch is also
    // checked on its own: note 60 lowered by 5 semitones is about 196 Hz.
    EXPECT_NEAR(dominantFrequency(heard, 48000), noteFrequency(60, -5), 1.0);

    LilvState* resaved = fresh.save();
    EXPECT_TRUE(lilv_state_equals(saved, resaved));
    EXPECT_EQ(host.stateText(resaved), host.stateText(saved));
    lilv_state_free(resaved);
    lilv_state_free(saved);
}

TEST_F(LV2PluginLilvTest, FactoryPresetsLoadThroughTheUnitInTheirOrder) {
    struct Expected {
        const char* label;
        double tune, amplitude;
    };
    // The order matters twice: presets() sorts by URI, and the index is also the preset number
    // looked for in the saved state. 0.0625 is half the level that the default gain gives.
    const std::vector<Expected> expected{{"Plain", 0, 0.125}, {"Octave Down", -12, 0.125}, {"Fifth Up", 7, 0.0625}};
    auto presets = host.presets();
    ASSERT_EQ(presets.size(), expected.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        ASSERT_NE(presets[i], nullptr);
        EXPECT_STREQ(lilv_state_get_label(presets[i]), expected[i].label);
        LV2TestInstance synth(host, 44100);
        synth.setControl("tune", 3);  // a host value the preset replaces
        // No wait follows this restore, so the preset's values must be in effect by frame 4096,
        // where the analysis begins.
        synth.restore(presets[i]);
        synth.noteOn(0, 69, 127);
        auto out = synth.render(44100);
        EXPECT_NEAR(dominantFrequency(slice(out, 4096, 32768), 44100), noteFrequency(69, expected[i].tune), 1.0);
        EXPECT_NEAR(toneAmplitude(slice(out, 4096, 32768), noteFrequency(69, expected[i].tune), 44100),
                    expected[i].amplitude, 0.005);
        LilvState* saved = synth.save();
        const std::string text = host.stateText(saved);
        // The saved JSON sits inside Turtle text, where its quotes may or may not be escaped. The
        // search string follows whichever form the text uses: for the second preset,
        // presetNumber\":1 or presetNumber":1.
        const std::string number = "presetNumber" + std::string(text.find("\\\"presetNumber") != std::string::npos ? "\\\"" : "\"") + ":" + std::to_string(i);
        EXPECT_NE(text.find(number), std::string::npos) << text;
        lilv_state_free(saved);
        // presets() hands its states over to the caller, so each one is freed here after use.
        lilv_state_free(presets[i]);
    }
}

namespace {

struct CraftedProperty {
    const char* name;
    const char* key;  // the property's URI suffix
    std::string body;
    const char* type;
    uint32_t size;  // 0: the body's size with its terminator
    LV2_State_Status expected;
};

// Plays the host's side of a restore with at most one property to offer. The plug-in calls
// retrieve() with this object as the handle; a null property means that no key finds a value.
struct CraftedState {
    LV2TestHost* host;
    const CraftedProperty* property;
    static const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags) {
        auto* self = static_cast<CraftedState*>(handle);
        // Keys are URIDs, so the full URI is mapped through the same host that the plug-in got its
        // map from. Any other key is answered as absent.
        if (!self->property || key != self->host->map((std::string(kTestSynthURI) + self->property->key).c_str()))
            return nullptr;
        *size = self->property->size ? self->property->size : self->property->body.size() + 1;
        *type = self->host->map(self->property->type);
        *flags = LV2_STATE_IS_POD;
        // The pointer leads into the case's own string, so the case must outlive the restore call.
        // The string's terminator is what the default size counts as its last byte.
        return self->property->body.data();
    }
};

}  // namespace

TEST_F(LV2PluginLilvTest, BrokenStateIsRefusedAndChangesNothing) {
    std::string random(200, '\0');
    // The bytes repeat on every run and range from 1 to 251. None is zero, so the text doesn't end
    // before its terminator.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251 + 1);
    // The unknown preset's body is given an explicit length because its zero bytes would otherwise
    // end the string early. It reads as 99 on a little-endian machine, while the bundle's presets
    // are numbered 0 to 2.
    const std::vector<CraftedProperty> cases{
        {"no property", "#fullState", "", LV2_ATOM__String, 0, LV2_STATE_ERR_NO_PROPERTY},
        {"not text", "#fullState", "{}", LV2_ATOM__Int, 4, LV2_STATE_ERR_BAD_TYPE},
        {"empty text", "#fullState", "", LV2_ATOM__String, 0, LV2_STATE_ERR_BAD_TYPE},
        {"no JSON", "#fullState", "tune=9", LV2_ATOM__String, 0, LV2_STATE_ERR_BAD_TYPE},
        {"random bytes", "#fullState", random, LV2_ATOM__String, 0, LV2_STATE_ERR_BAD_TYPE},
        {"JSON array", "#fullState", "[1,2,3]", LV2_ATOM__String, 0, LV2_STATE_ERR_BAD_TYPE},
        {"preset of a wrong size", "#preset", "abcdef", LV2_ATOM__Int, 6, LV2_STATE_ERR_BAD_TYPE},
        {"unknown preset", "#preset", std::string("\x63\0\0\0", 4), LV2_ATOM__Int, 4, LV2_STATE_ERR_NO_PROPERTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LV2TestInstance synth(host, 48000);
        const auto* state = synth.stateInterface();
        ASSERT_NE(state, nullptr);
        CraftedState crafted{&host, std::string(c.name) == "no property" ? nullptr : &c};
        // The plug-in's own restore function is called directly because lilv_state_restore()
        // returns no status to compare.
        EXPECT_EQ(state->restore(synth.handle(), CraftedState::retrieve, &crafted, 0, nullptr), c.expected);
        // A refused restore could still have queued a change. Waiting gives it time to land, so
        // that the note below would reveal it.
        waitForTheDelayedWorkScheduledSoFar(host);
        synth.noteOn(0, 69, 127);
        auto out = synth.render(24000);
        // 440 Hz at 0.125 is what the default tune of 0 and gain of 0.5 give. Had "tune=9" been
        // applied, the note would sound near 740 Hz.
        EXPECT_NEAR(dominantFrequency(slice(out, 4096, 16384), 48000), 440.0, 1.0);
        EXPECT_NEAR(toneAmplitude(slice(out, 4096, 16384), 440.0, 48000), 0.125, 0.005);
    }
}

TEST_F(LV2PluginLilvTest, TwoInstancesRenderIndependentlyFromTwoThreads) {
    // Held by pointer so that the first instance can be destroyed below while the second plays on.
    auto first = std::make_unique<LV2TestInstance>(host, 44100);
    auto second = std::make_unique<LV2TestInstance>(host, 96000);
    first->setControl("tune", 12);
    auto presets = host.presets();
    second->restore(presets[2]);  // "Fifth Up"
    for (auto* preset : presets) lilv_state_free(preset);
    first->noteOn(0, 57, 127);
    second->noteOn(0, 45, 127);

    std::vector<float> firstOut, secondOut;
    // Each thread touches just its own instance and output vector, and the vectors are read after
    // the joins. Different rates and block sizes keep the two from running in step; each renders
    // one second.
    std::thread a([&] { firstOut = first->render(44100, 256); });
    std::thread b([&] { secondOut = second->render(96000, 1000); });
    a.join();
    b.join();
    EXPECT_NEAR(dominantFrequency(slice(firstOut, 4096, 32768), 44100), noteFrequency(57, 12), 1.0);
    EXPECT_NEAR(dominantFrequency(slice(secondOut, 4096, 32768), 96000), noteFrequency(45, 7), 1.0);
    EXPECT_NEAR(toneAmplitude(slice(secondOut, 4096, 32768), noteFrequency(45, 7), 96000), 0.0625, 0.005);

    first.reset();  // the host removes one track
    auto still = second->render(9600);
    EXPECT_NEAR(dominantFrequency(still, 96000), noteFrequency(45, 7), 2.0);
    // The note was never released, so it must still sound. Amplitude 0.0625 means an RMS of about
    // 0.044, and the limit of 0.03 leaves some room below that.
    EXPECT_GT(rms(still), 0.03);
}
