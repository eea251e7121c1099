// What hosting costs: the installed plug-in eg-amp (lv2-examples) as a unit in the engine, against the same
// plug-in run directly through lilv, in the same run. Counter "ns/frame": wall time per frame rendered.
//   LV2EgAmpDirect               lilv_instance_run on one channel of 512 frames, nothing around it
//   LV2EgAmpHostedInEngine       a sine unit -> the hosted eg-amp -> the engine's output, offline, 512 frames a
//                                cycle (the stereo chain mixed into the mono plug-in and its output copied out)
//   LV2PassThroughInPlaceOfEgAmp the same engine with a pass-through unit in the plug-in's place: the engine's share
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "AVAudioUnitComponentManager.h"
#include "LV2SearchPath.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"

#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr AVAudioFrameCount kLV2BenchFrames = 512;
constexpr const char* kEgAmp = "http://lv2plug.in/plugins/eg-amp";

// A folder holding only eg-amp, which LV2_PATH names from the first use on (empty when it is not installed).
const std::string& egAmpFolder() {
    static const std::string folder = [] {
        for (const auto& f : LV2SearchPath::defaultFolders()) {
            const auto bundle = std::filesystem::path(f) / "eg-amp.lv2";
            std::error_code error;
            if (!std::filesystem::is_directory(bundle, error)) continue;
            const auto own = std::filesystem::temp_directory_path() / ("lv2-bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(own, error);
            std::filesystem::create_directory_symlink(bundle, own / "eg-amp.lv2", error);
            setenv("LV2_PATH", own.c_str(), 1);
            return own.string();
        }
        return std::string();
    }();
    return folder;
}

void setFrameCounter(benchmark::State& state) {
    state.counters["ns/frame"] = benchmark::Counter(double(state.iterations()) * kLV2BenchFrames,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LV2EgAmpDirect(benchmark::State& state) {
    if (egAmpFolder().empty()) return state.SkipWithError("eg-amp is not installed");
    LilvWorld* world = lilv_world_new();
    LilvNode* path = lilv_new_string(world, egAmpFolder().c_str());
    lilv_world_set_option(world, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kEgAmp);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    LilvInstance* instance = lilv_plugin_instantiate(plugin, 44100, nullptr);
    float gain = -6;
    std::vector<float> in(kLV2BenchFrames), out(kLV2BenchFrames);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(i % 100) / 100.0f - 0.5f;
    lilv_instance_connect_port(instance, 0, &gain);
    lilv_instance_connect_port(instance, 1, in.data());
    lilv_instance_connect_port(instance, 2, out.data());
    lilv_instance_activate(instance);
    for (auto _ : state) {
        lilv_instance_run(instance, kLV2BenchFrames);
        benchmark::DoNotOptimize(out.data());
    }
    setFrameCounter(state);
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_node_free(uri);
    lilv_node_free(path);
    lilv_world_free(world);
}

// A sine unit into `effect` into the engine's output, rendered offline.
void renderThroughEngine(benchmark::State& state, const std::shared_ptr<AVAudioUnit>& effect) {
    TestAudioUnits::registerAll();
    std::shared_ptr<AVAudioUnit> sine;
    AVAudioUnit::instantiate(TestAudioUnits::sineDescription(), 0, [&](auto u, std::exception_ptr) { sine = u; });
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    const auto format = TestAudioUnits::stereo();
    engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kLV2BenchFrames);
    engine->attach(sine);
    engine->attach(effect);
    engine->connect(sine, effect, 0, 0, format);
    engine->connect(effect, engine->outputNode(), 0, 0, format);
    engine->start();
    auto block = engine->manualRenderingBlock();
    std::vector<float> left(kLV2BenchFrames), right(kLV2BenchFrames);
    AudioBufferListStorage list(2);
    for (auto _ : state) {
        list.list()->mBuffers[0] = {1, kLV2BenchFrames * 4, left.data()};
        list.list()->mBuffers[1] = {1, kLV2BenchFrames * 4, right.data()};
        OSStatus error = noErr;
        block(kLV2BenchFrames, list.list(), &error);
        benchmark::DoNotOptimize(left.data());
    }
    setFrameCounter(state);
    engine->stop();
}

void LV2EgAmpHostedInEngine(benchmark::State& state) {
    if (egAmpFolder().empty()) return state.SkipWithError("eg-amp is not installed");
    auto listed = AVAudioUnitComponentManager::shared().components([](auto& c) { return c.uri() == kEgAmp; });
    if (listed.empty()) return state.SkipWithError("eg-amp is not listed");
    std::shared_ptr<AVAudioUnit> amp;
    AVAudioUnit::instantiate(listed[0]->audioComponentDescription(), 0, [&](auto u, std::exception_ptr) { amp = u; });
    amp->auAudioUnit()->parameterTree()->parameterWithAddress(0)->setValue(-6);
    renderThroughEngine(state, amp);
}

void LV2PassThroughInPlaceOfEgAmp(benchmark::State& state) {
    TestAudioUnits::registerAll();
    std::shared_ptr<AVAudioUnit> pass;
    AVAudioUnit::instantiate(TestAudioUnits::passThroughDescription(), 0, [&](auto u, std::exception_ptr) { pass = u; });
    renderThroughEngine(state, pass);
}

}  // namespace

BENCHMARK(LV2EgAmpDirect);
BENCHMARK(LV2EgAmpHostedInEngine);
BENCHMARK(LV2PassThroughInPlaceOfEgAmp);
