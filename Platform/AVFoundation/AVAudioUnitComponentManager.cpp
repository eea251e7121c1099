#include "AVAudioUnitComponentManager.h"

#include "AudioComponentRegistry.h"
#include "BuiltInEffectRegistry.h"

AVAudioUnitComponentManager& AVAudioUnitComponentManager::shared() {
    static AVAudioUnitComponentManager manager;
    return manager;
}

std::vector<std::shared_ptr<AVAudioUnitComponent>> AVAudioUnitComponentManager::components(
    const Predicate& matching) const {
    registerBuiltInEffects();
    std::vector<std::shared_ptr<AVAudioUnitComponent>> list;
    for (const auto& entry : AudioComponentRegistry::shared().entries()) {
        auto component = std::make_shared<AVAudioUnitComponent>(entry.description, entry.name, entry.version);
        if (!matching || matching(*component)) list.push_back(std::move(component));
    }
    return list;
}
