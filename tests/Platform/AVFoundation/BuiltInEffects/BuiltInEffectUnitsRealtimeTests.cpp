/*
 * Renders a chain of effect units on one thread while a second thread keeps changing their
 * parameters and bypass, and expects the rendering to allocate no memory. The engine, the chain
 * and one first render come before the counting starts, so what they allocate is left out. An
 * atomic flag ends the second thread once the watched cycles are over.
 */
#include "AllocationCounter.h"
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "AVAudioUnitDelay.h"
#include "BuiltInEffectRegistry.h"
#include "MusicDevice.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"
#include "RealtimeRenderLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace BuiltInEffectRegistry;

// sine -> distortion -> low-pass -> dynamics processor -> delay -> high-pass -> low shelf -> high shelf -> output,
// every section of each unit active.
TEST(BuiltInEffectUnitAllocations, RenderingTheChainAllocatesNothingWhileAnotherThreadChangesParameters) {
    TestAudioUnits::registerAll();
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    auto format = TestAudioUnits::stereo();
    std::shared_ptr<AVAudioUnit> sine;
    // `sine` is attached a few lines below, so the completion handler has to have run by the time
    // `instantiate` returns.
    AVAudioUnit::instantiate(TestAudioUnits::sineDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { sine = u; });
    // The order is both the order of the chain and the meaning of the indices used by the sender
    // thread: 0 to 3 are addressed one by one, and from 4 on the units are treated alike.
    std::vector<std::shared_ptr<AVAudioUnitEffect>> effects = {
        std::make_shared<AVAudioUnitEffect>(distortionDescription()),
        std::make_shared<AVAudioUnitEffect>(lowPassFilterDescription()),
        std::make_shared<AVAudioUnitEffect>(dynamicsProcessorDescription()), AVAudioUnitDelay::make(),
        std::make_shared<AVAudioUnitEffect>(highPassFilterDescription()),
        std::make_shared<AVAudioUnitEffect>(lowShelfFilterDescription()),
        std::make_shared<AVAudioUnitEffect>(highShelfFilterDescription()),
        std::make_shared<AVAudioUnitEffect>(reverbDescription()),
        std::make_shared<AVAudioUnitEffect>(reverb2Description())};
    engine->attach(sine);
    std::shared_ptr<AVAudioNode> previous = sine;
    for (auto& effect : effects) {
        engine->attach(effect);
        engine->connect(previous, effect, 0, 0, format);
        previous = effect;
    }
    engine->connect(previous, engine->outputNode(), 0, 0, format);
    AudioUnit distortion = effects[0]->audioUnit();
    for (AudioUnitParameterID id : {2u, 5u, 9u, 13u, 15u}) AudioUnitSetParameter(distortion, id, 0, 0, 50, 0);
    AudioUnitSetParameter(distortion, 4, 0, 0, 80, 0);  // rounding on

    RealtimeRenderLoop loop(engine, format);
    auto renderOnce = [&] { return loop.renderOnce(); };
    // Must come before the thread starts: a failed ASSERT returns from the test, and destroying a
    // std::thread that is still joinable terminates the program.
    ASSERT_EQ(renderOnce(), AVAudioEngineManualRenderingStatus::success);

    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; !done.load(); ++i) {
            // The changes arrive by different routes: direct calls here, the parameter tree for
            // the dynamics processor, and events scheduled up to 511 frames ahead for the delay.
            AudioUnitSetParameter(distortion, 3, 0, 0, float(i % 100), 0);
            AudioUnitSetParameter(effects[1]->audioUnit(), 0, 0, 0, float(200 + i % 5000), 0);
            effects[2]->auAudioUnit()->parameterTree()->parameterWithAddress(0)->setValue(float(-(i % 40)));
            effects[3]->auAudioUnit()->scheduleParameter(AUEventSampleTimeImmediate + i % 512, 0, 1, 0.01f * (i % 50));
            for (std::size_t filter = 4; filter < effects.size(); ++filter) {
                AudioUnitSetParameter(effects[filter]->audioUnit(), 0, 0, 0, float(20 + i % 15000), 0);
                AudioUnitSetParameter(effects[filter]->audioUnit(), 1, 0, 0, float(i % 80 - 40), 0);
            }
            effects[i % effects.size()]->setBypass(i % 3 == 0);
            std::this_thread::yield();
        }
    });
    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        for (int cycle = 0; cycle < 500; ++cycle) {
            renderOnce();
            // Reading the compression meter belongs to the watched work, so it may not allocate
            // either.
            AudioUnitParameterValue meter = 0;
            AudioUnitGetParameter(effects[2]->audioUnit(), 1000, 0, 0, &meter);
        }
    }
    // The flag has to be set before `join`, which would otherwise wait forever on the sender's
    // loop.
    done = true;
    sender.join();
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

}  // namespace
