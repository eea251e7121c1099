/*
 * Creates audio units and attaches them to an engine that is looked up afresh for each unit, so a
 * change of provider leaves units already attached where they are.
 */
#include "SXAudioUnitInstantiation.h"

#include "SXManager.h"
#include "SXSettings.h"

namespace {

SXAudioUnitInstantiation::EngineProvider& provider() {
    static SXAudioUnitInstantiation::EngineProvider instance;
    return instance;
}

}  // namespace

void SXAudioUnitInstantiation::setEngineProvider(EngineProvider p) { provider() = std::move(p); }

std::shared_ptr<AVAudioEngine> SXAudioUnitInstantiation::engine() {
    return provider() ? provider()() : SXManager::engine();
}

void SXAudioUnitInstantiation::instantiate(const AudioComponentDescription& description, const Callback& callback) {
    // The handler borrows callback by reference, so it has to run before this function returns.
    AVAudioUnit::instantiate(description, 0, [&](std::shared_ptr<AVAudioUnit> unit, std::exception_ptr) {
        if (!unit) return;
        if (auto e = engine()) {
            if (SXSettings::audioInputEnabled()) e->inputNode();
            e->attach(unit);
        }
        // Reached without an engine too; the unit is then handed over unattached.
        if (callback) callback(unit);
    });
}
