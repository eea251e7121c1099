// The instrument's sound, pinned: reference phrases played through the built bundle in lilv (the default settings,
// every factory preset, a sound switch, presets and parameters changed mid-note, silence before and after notes)
// must come out bit for bit as the renders recorded in tests/fixtures/subhowl-render-references.json. Work saved
// on the render path (skipping silence, neutral stages, inaudible samplers) must not change a single sample.
//
// The fixture holds, per phrase, a 64-bit FNV-1a hash of every output sample's bits (left, then right, block by
// block) with the phrase's length and RMS. Samples below 1e-10 (-200 dB) hash as zero: the filters' memories
// are flushed to exact zero far below that once their tails have died away, so that they can come to rest. To record it afresh from a build whose sound is the reference, run
// this binary with SX_WRITE_RENDER_REFERENCES set to the fixture's path.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlURI.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>

namespace {

constexpr double kContractRate = 48000;
constexpr float kInaudible = 1e-10f;
const std::string kReferencesPath = std::string(SX_SOURCE_DIR) + "/tests/fixtures/subhowl-render-references.json";

// What a phrase rendered: the hash of its samples' bits, its length and loudness.
struct Render {
    uint64_t hash = 14695981039346656037ull;
    std::size_t frames = 0;
    double sumOfSquares = 0;

    void add(const float* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const float sample = std::fabs(samples[i]) < kInaudible ? 0.0f : samples[i];
            uint32_t bits;
            std::memcpy(&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte) {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
            sumOfSquares += double(samples[i]) * samples[i];
        }
    }
    double rms() const { return frames ? std::sqrt(sumOfSquares / double(2 * frames)) : 0; }
    std::string hashText() const {
        std::ostringstream text;
        text << std::hex << std::setw(16) << std::setfill('0') << hash;
        return text.str();
    }
};

// Plays a phrase on one instance, block by block, adding every block's output to the render.
class Phrase {
public:
    Phrase(LV2TestHost& host, uint32_t block) : synth(host, kContractRate), block_(block) {}

    LV2TestInstance synth;

    void play(double seconds) {
        for (auto left = std::size_t(seconds * kContractRate); left > 0;) {
            const auto frames = uint32_t(std::min<std::size_t>(block_, left));
            synth.runInPlace(frames);
            render_.add(synth.left(), frames);
            render_.add(synth.right(), frames);
            render_.frames += frames;
            left -= frames;
        }
    }
    // Sets the control ports a preset holds, as a host applying the preset does between two runs.
    void applyPortValues(const LilvState* preset) {
        lilv_state_emit_port_values(
            preset,
            [](const char* symbol, void* self, const void* value, uint32_t size, uint32_t) {
                if (size == sizeof(float))
                    static_cast<Phrase*>(self)->synth.setControl(symbol, *static_cast<const float*>(value));
            },
            this);
    }
    const Render& render() const { return render_; }

private:
    uint32_t block_;
    Render render_;
};

struct PhraseCase {
    std::string name;
    uint32_t block;
    std::function<void(Phrase&, const std::vector<LilvState*>&)> script;
};

const LilvState* presetNamed(const std::vector<LilvState*>& presets, const std::string& name) {
    for (const auto* preset : presets)
        if (name == lilv_state_get_label(preset)) return preset;
    throw std::out_of_range(name);
}

std::vector<PhraseCase> phrases(const std::vector<LilvState*>& presets) {
    std::vector<PhraseCase> cases{
        {"default note and release", 64,
         [](Phrase& p, auto&) {
             p.synth.noteOn(10, 36);
             p.play(0.5);
             p.synth.noteOff(5, 36);
             p.play(1.5);  // the release and every tail end in silence
         }},
        {"silence first, then a note", 64,
         [](Phrase& p, auto&) {
             p.play(0.5);
             p.synth.noteOn(33, 41, 90);
             p.play(0.3);
             p.synth.noteOff(0, 41);
             p.play(0.3);
         }},
        {"eight notes legato in odd blocks", 100,
         [](Phrase& p, auto&) {
             for (uint8_t i = 0; i < 8; ++i) {
                 p.synth.noteOn(i * 7, uint8_t(36 + i * 2));
                 p.play(0.06);
             }
             for (uint8_t i = 0; i < 8; ++i) p.synth.noteOff(i, uint8_t(36 + i * 2));
             p.play(0.5);
         }},
        {"sound switched mid-note", 64,
         [](Phrase& p, auto&) {
             p.synth.noteOn(0, 38);
             p.play(0.25);
             p.synth.setControl("subhowlwaveform", 3);
             p.play(0.25);
             p.synth.setControl("subhowlwaveform", 7);
             p.play(0.25);
             p.synth.noteOff(0, 38);
             p.play(0.4);
         }},
        {"parameters changed mid-note", 64,
         [](Phrase& p, auto&) {
             p.synth.noteOn(0, 40);
             p.play(0.2);
             p.synth.setControl("subhowlcutoff", 0.3f);
             p.synth.setControl("subhowlresonance", 0.6f);
             p.play(0.15);
             p.synth.setControl("subhowldistortEnable", 1);
             p.synth.setControl("subhowldistortAmount", 0.7f);
             p.play(0.15);
             p.synth.setControl("subhowlcrushEnable", 1);
             p.synth.setControl("subhowlcrushRate", 0.4f);
             p.synth.setControl("subhowlcrushDepth", 1);
             p.play(0.15);
             p.synth.setControl("subhowlsmashToggle", 1);
             p.synth.setControl("subhowlsmashAmount", 0.8f);
             p.synth.setControl("subhowlmodDepth", 0.9f);
             p.play(0.15);
             p.synth.setControl("subhowldistortEnable", 0);
             p.synth.setControl("subhowlcrushEnable", 0);
             p.synth.setControl("subhowlvolumeControl", 0.4f);
             p.play(0.15);
             p.synth.noteOff(0, 40);
             p.play(0.6);
         }},
        {"presets changed mid-note", 64,
         [](Phrase& p, const std::vector<LilvState*>& all) {
             p.applyPortValues(presetNamed(all, "Saw Growl"));
             p.synth.noteOn(0, 36);
             p.play(0.3);
             p.applyPortValues(presetNamed(all, "Crushed Sine"));
             p.play(0.3);
             p.applyPortValues(presetNamed(all, "Smashed Sub"));
             p.play(0.3);
             p.synth.noteOff(0, 36);
             p.play(0.6);
         }},
    };
    for (const auto* preset : presets)
        cases.push_back({std::string("preset ") + lilv_state_get_label(preset), 64,
                         [preset](Phrase& p, auto&) {
                             p.applyPortValues(preset);
                             p.play(0.05);
                             p.synth.noteOn(3, 36, 110);
                             p.play(0.4);
                             p.synth.noteOff(0, 36);
                             p.play(0.5);
                         }});
    return cases;
}

class SubhowlPluginSoundContractTest : public ::testing::Test {
protected:
    // The preset list the instances read, and what they offer hosts, in a home of the test's own.
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
    LV2TestHost host{SX_SUBHOWL_BUNDLE, kSubhowlURI};
    std::vector<LilvState*> presets;
    void SetUp() override {
        ASSERT_NE(host.plugin(), nullptr) << "bundle not found in " << SX_SUBHOWL_BUNDLE;
        presets = host.presets();
    }
    void TearDown() override {
        for (auto* preset : presets) lilv_state_free(preset);
    }
};

}  // namespace

TEST_F(SubhowlPluginSoundContractTest, ReferencePhrasesRenderBitForBitAsRecorded) {
    ASSERT_FALSE(presets.empty());
    nlohmann::json rendered = nlohmann::json::object();
    for (const auto& phrase : phrases(presets)) {
        Phrase player(host, phrase.block);
        ASSERT_TRUE(player.synth.valid());
        phrase.script(player, presets);
        const Render& render = player.render();
        rendered[phrase.name] = {{"hash", render.hashText()}, {"frames", render.frames}, {"rms", render.rms()}};
    }

    if (const char* out = std::getenv("SX_WRITE_RENDER_REFERENCES")) {
        std::ofstream(out) << rendered.dump(2) << "\n";
        GTEST_SKIP() << "references written to " << out;
    }
    std::ifstream file(kReferencesPath);
    const auto recorded = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(recorded.is_object()) << kReferencesPath;
    EXPECT_EQ(recorded.size(), rendered.size());
    for (const auto& [name, expected] : recorded.items()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rendered.contains(name));
        const auto& heard = rendered[name];
        EXPECT_EQ(heard["frames"], expected["frames"]);
        EXPECT_EQ(heard["hash"], expected["hash"]) << "rms " << heard["rms"] << ", recorded " << expected["rms"];
    }
}

TEST_F(SubhowlPluginSoundContractTest, RenderingIsRepeatableFromInstanceToInstance) {
    // The references mean something only if two instances playing the same phrase agree to the bit.
    const auto cases = phrases(presets);
    for (const auto* name : {"parameters changed mid-note", "presets changed mid-note"}) {
        SCOPED_TRACE(name);
        const auto phrase = std::find_if(cases.begin(), cases.end(), [&](const auto& c) { return c.name == name; });
        ASSERT_NE(phrase, cases.end());
        Phrase first(host, phrase->block), second(host, phrase->block);
        phrase->script(first, presets);
        phrase->script(second, presets);
        EXPECT_GT(first.render().rms(), 1e-3);
        EXPECT_EQ(first.render().hash, second.render().hash);
    }
}
