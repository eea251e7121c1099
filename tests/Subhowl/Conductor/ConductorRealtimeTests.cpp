#include "AVAudioEngine.h"
#include "AllocationCounter.h"
#include "Conductor.h"
#include "PresetsListStore.h"
#include "RenderThreadScope.h"
#include "SonorixEngineFixture.h"
#include "TunedWaveBundle.h"

#include <functional>

// Hosts automate parameters, bend and send controllers from their render thread: on a render thread the
// mapping onto the graph and the notices it posts (kept for the main queue) allocate nothing.
class ConductorRealtime : public SonorixEngineFixture {
protected:
    static std::size_t allocations(const std::function<void()>& work) {
        AllocationCounter::reset();
        {
            AllocationCounter::Scope watch;
            work();
        }
        return AllocationCounter::count();
    }
};

TEST_F(ConductorRealtime, MappingParametersAndThePitchWheelAllocatesNothing) {
    PresetsListStore::setStandard(
        std::make_shared<PresetsListStore>(PersistenceDirectory::sharedContainer("group.test.conductor")));
    TunedWaveBundle bundle({{"a NOTE 36.wav", 65.4, 0.2}, {"b NOTE 36.wav", 65.4, 0.2}});
    auto conductor = Conductor::make();
    // Running, as under a host: the units have their render resources.
    SXManager::engine()->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline,
                                                   SXSettings::audioFormat(), 512);
    SXManager::setOutput(conductor->subhowl()->finalDCBlock());
    SXManager::start();

    conductor->filterCutoffControl()->setMidiControllers({74});
    {
        const RenderThreadScope rendering;
        for (BaseParameter p : BaseParameter::parameterOrder()) {
            SCOPED_TRACE(p.identifier());
            auto param = conductor->parameter(p)->param();
            for (float value : {0.9f, 0.1f, 1.0f}) EXPECT_EQ(allocations([&] { param->setValue(value); }), 0u) << value;
        }
        EXPECT_EQ(allocations([&] {
                      conductor->applyPitchBend(0.8f);
                      conductor->receivedMIDIPitchWheel(4000, 0, std::nullopt, 0);
                      conductor->sustainPedal(true);
                      conductor->sustainPedal(false);
                      for (int controller : {74, 20, 1, 64})  // bound, unbound, mod wheel, pedal
                          conductor->receivedMIDIController(uint8_t(controller), 90, 0, std::nullopt, 0);
                  }),
                  0u);
    }
    DispatchQueue::main().drain();
    conductor->audioQueue()->sync([] {});
    conductor.reset();
    PresetsListStore::setStandard(nullptr);
}
