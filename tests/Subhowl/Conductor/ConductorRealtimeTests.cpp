#include "AVAudioEngine.h"
#include "AllocationCounter.h"
#include "Conductor.h"
#include "PresetsListStore.h"
#include "SonorixEngineFixture.h"
#include "TunedWaveBundle.h"

#include <functional>

// Hosts automate parameters and bend from their render thread. The notice a parameter change posts
// allocates in the notification centre; the mapping onto the graph must add nothing to it.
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

    for (BaseParameter p : BaseParameter::parameterOrder()) {
        SCOPED_TRACE(p.identifier());
        auto param = conductor->parameter(p)->param();
        for (float value : {0.9f, 0.1f, 1.0f}) {
            const auto notice = allocations([&] { conductor->notify(p, value); });
            EXPECT_EQ(allocations([&] { param->setValue(value); }), notice) << value;
        }
    }
    EXPECT_EQ(allocations([&] {
                  conductor->applyPitchBend(0.8f);
                  conductor->applyPitchBend(0.1f);
                  conductor->sustainPedal(true);
                  conductor->sustainPedal(false);
              }),
              0u);
    conductor->audioQueue()->sync([] {});
    conductor.reset();
    PresetsListStore::setStandard(nullptr);
}
