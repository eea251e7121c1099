#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "MusicDevice.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"
#include "RealtimeRenderLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

using namespace TestAudioUnits;

namespace {

std::shared_ptr<AVAudioUnit> makeUnit(const AudioComponentDescription& d) {
    std::shared_ptr<AVAudioUnit> node;
    AVAudioUnit::instantiate(d, 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
    return node;
}

// Rewires a graph from this thread while `render` runs cycles on another; the graph must keep sounding
// sane (finite samples) and nothing may crash or race (this test is also run under ThreadSanitizer).
void rewireWhileRendering(const std::shared_ptr<AVAudioEngine>& engine, const std::function<void()>& renderCycle,
                          std::atomic<uint64_t>& cycles) {
    registerAll();
    auto format = stereo();
    auto mixer = AVAudioMixerNode::make();
    engine->attach(mixer);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);

    std::atomic<bool> done{false};
    std::thread renderer([&] {
        while (!done.load()) {
            renderCycle();
            cycles.fetch_add(1);
        }
    });

    std::mt19937 random(7);
    std::vector<std::shared_ptr<AVAudioUnit>> units;
    for (int step = 0; step < 400; ++step) {
        switch (random() % 6) {
            case 0:
            case 1: {  // a new source into the mixer, sometimes through an effect
                auto sine = makeUnit(sineDescription());
                engine->attach(sine);
                if (random() % 2) {
                    auto effect = makeUnit(passThroughDescription());
                    engine->attach(effect);
                    engine->connect(sine, effect, 0, 0, format);
                    engine->connect(effect, mixer, format);
                    units.push_back(effect);
                } else {
                    engine->connect(sine, mixer, format);
                }
                units.push_back(sine);
                break;
            }
            case 2:  // fan a unit out to two mixer busses
                if (!units.empty()) {
                    auto& u = units[random() % units.size()];
                    engine->connect(u, {AVAudioConnectionPoint(mixer, mixer->nextAvailableInputBus()),
                                        AVAudioConnectionPoint(mixer, mixer->numberOfInputs() + 1)},
                                    0, format);
                }
                break;
            case 3:
                if (!units.empty()) engine->disconnectNodeOutput(units[random() % units.size()]);
                break;
            case 4:
                if (!units.empty()) {
                    auto index = random() % units.size();
                    engine->detach(units[index]);
                    units.erase(units.begin() + long(index));
                }
                break;
            case 5:
                if (!units.empty()) MusicDeviceMIDIEvent(units[random() % units.size()]->audioUnit(), 0x90, 60, 100, 0);
                mixer->setOutputVolume(float(random() % 100) / 100.0f);
                break;
        }
        if (step % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    renderer.join();
    EXPECT_GT(cycles.load(), 0u);
    // Every change found room to hand the replaced graph back (and the sanitizer build finds none leaked).
    EXPECT_EQ(engine->renderGraphAdoptionsDeferred(), 0u);
}

TEST(EngineRewiring, WhileTheDeviceThreadRenders) {
    auto device = std::make_shared<NullAudioDevice>(48000, 64);
    device->setManualPumping(true);  // the test's own thread stands in for the device's, at full speed
    auto engine = AVAudioEngine::make(device);
    engine->start();
    std::atomic<uint64_t> cycles{0};
    rewireWhileRendering(engine, [&] { device->pump(1); }, cycles);
    for (float sample : device->lastOutput()[0]) EXPECT_TRUE(std::isfinite(sample));
    engine->stop();
}

TEST(EngineRewiring, WhileAManualRenderingThreadRenders) {
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    RealtimeRenderLoop loop(engine, stereo());
    std::atomic<uint64_t> cycles{0};
    rewireWhileRendering(engine, [&] { loop.renderOnce(); }, cycles);
    for (float sample : loop.left) EXPECT_TRUE(std::isfinite(sample));
    engine->stop();
}

}  // namespace
