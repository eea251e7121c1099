/*
 * Turns the entries of the shared component registry into component objects and filters them. Each
 * listing first makes sure the built-in effects are registered and the LV2 catalog is attached,
 * then reads the entries, so the order of those steps decides what a caller sees. Watching
 * attaches the same catalog first.
 */
#include "AVAudioUnitComponentManager.h"

#include "AudioComponentRegistry.h"
#include "BuiltInEffectRegistry.h"
#include "LV2PluginCatalog.h"

#include <mutex>

namespace {

LV2PluginCatalog& attachedInstalledComponents() {
    static std::once_flag attached;
    // Concurrent first callers wait here until the catalog is attached, so none of them goes on to
    // list without it.
    std::call_once(attached, [] { AudioComponentRegistry::shared().setInstalledComponents(LV2PluginCatalog::shared()); });
    return *LV2PluginCatalog::shared();
}

}  // namespace

AVAudioUnitComponentManager& AVAudioUnitComponentManager::shared() {
    static AVAudioUnitComponentManager manager;
    return manager;
}

std::vector<std::shared_ptr<AVAudioUnitComponent>> AVAudioUnitComponentManager::components(
    const Predicate& matching) const {
    registerBuiltInEffects();
    attachedInstalledComponents();
    std::vector<std::shared_ptr<AVAudioUnitComponent>> list;
    for (const auto& entry : AudioComponentRegistry::shared().entries()) {
        // An entry that carries a maker is taken field by field; otherwise its name goes through
        // the constructor that splits "Maker: Name".
        auto component = entry.manufacturerName
                             ? std::make_shared<AVAudioUnitComponent>(entry.description, entry.name,
                                                                      *entry.manufacturerName, entry.version, entry.uri)
                             : std::make_shared<AVAudioUnitComponent>(entry.description, entry.name, entry.version);
        // The empty predicate is tested first because calling an empty std::function throws.
        if (!matching || matching(*component)) list.push_back(std::move(component));
    }
    return list;
}

std::shared_ptr<void> AVAudioUnitComponentManager::watchInstalledComponents() const {
    return attachedInstalledComponents().watch();
}
