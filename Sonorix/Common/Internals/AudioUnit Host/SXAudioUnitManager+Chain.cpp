// The insert chain: slots filled by name or by a new chain, emptied, and wired in slot order between the
// input and the output node.
//
// Units made later (loaded out of process) come back on a worker thread; their chain work is moved to the main
// queue and done under the chain lock, so a slot is never written from two threads at once. A creation that
// completes after its slot has gone (the manager disposed) is dropped.
#include "AVAudioEngine.h"
#include "SXAudioUnitManager.h"
#include "SXLog.h"
#include "SXManager.h"
#include "SXNode.h"
#include "SXSettings.h"

// One write of effectsChain: how many of its slots have settled.
struct SXAudioUnitManager::ChainUpdate {
    std::size_t slots = 0;
    std::size_t settled = 0;
};

void SXAudioUnitManager::insertAudioUnit(const std::string& name, int index) {
    {
        std::lock_guard lock(chainMutex_);
        if (index < 0 || std::size_t(index) >= effectsChain_.size()) {
            SXLog(std::to_string(index) + " index is invalid.");
            return;
        }
    }
    auto list = availableEffects();
    if (list.empty()) {
        SXLog(emptyEffectsMessage);
        return;
    }
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->name() == name; });
    if (found != list.end()) {
        std::weak_ptr<SXAudioUnitManager> weakSelf = weak_from_this();
        createEffectAudioUnit((*found)->audioComponentDescription(), [weakSelf, index](auto unit) {
            DispatchQueue::main().async([weakSelf, index, unit] {
                if (auto self = weakSelf.lock()) self->storeInsertedUnit(unit, index);
            });
        });
        return;
    }
    // Built outside the lock: the node's initialiser registers its unit, which notifies observers.
    if (auto unit = createInternalEffect(name)) {
        {
            std::lock_guard lock(chainMutex_);
            if (std::size_t(index) >= effectsChain_.size()) return;
            effectsChain_[std::size_t(index)] = unit;  // what was there stays attached
            connectEffects();
        }
        tellDelegateAddedLater(index);
        return;
    }
    SXLog(notFoundMessage(name));
}

void SXAudioUnitManager::storeInsertedUnit(const std::shared_ptr<AVAudioUnit>& unit, int index) {
    if (!unit) {
        SXLog("Unable to create audioUnit");
        return;
    }
    if (unit->inputFormat(0).channelCount() == 1)
        SXLog(unit->name() + " is a Mono effect. Please select a stereo version of it.");
    SXLog("* " + unit->name() + " : Audio Unit created at index " + std::to_string(index) +
          ", version: " + unit->description());
    {
        std::lock_guard lock(chainMutex_);
        if (std::size_t(index) >= effectsChain_.size()) return;
        effectsChain_[std::size_t(index)] = unit;  // what was there stays attached
        connectEffects();
    }
    tellDelegateAddedLater(index);
}

void SXAudioUnitManager::tellDelegateAddedLater(int index) {
    DispatchQueue::main().async([weakSelf = weak_from_this(), index] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->audioUnitManagerDidAddEffectAtIndex(*self, index);
    });
}

void SXAudioUnitManager::detachFromEngine(const std::shared_ptr<AVAudioUnit>& unit) {
    // The engine it is attached to is the manager's, where the chain attached it.
    if (auto engine = unit->engine()) {
        engine->disconnectNodeInput(unit);
        engine->detach(unit);
    }
}

void SXAudioUnitManager::removeEffect(int index, bool reconnectChain) {
    {
        std::lock_guard lock(chainMutex_);
        if (index < 0 || std::size_t(index) >= effectsChain_.size()) return;
        if (auto& unit = effectsChain_[std::size_t(index)]) {
            SXLog("removeEffect: " + unit->auAudioUnit()->audioUnitName().value_or(""));
            detachFromEngine(unit);
        }
        effectsChain_[std::size_t(index)] = nullptr;
        if (reconnectChain) connectEffects();
    }
    if (auto d = delegate()) d->audioUnitManagerDidRemoveEffectAtIndex(*this, index);
}

void SXAudioUnitManager::removeEffects() {
    std::lock_guard lock(chainMutex_);
    for (auto& unit : effectsChain_) {
        if (unit) detachFromEngine(unit);
        unit = nullptr;
    }
}

void SXAudioUnitManager::resetEffects() {}

void SXAudioUnitManager::reset() {
    for (const auto& unit : occupiedEffects()) unit->reset();
}

void SXAudioUnitManager::connectEffects(const std::shared_ptr<SXNode>& firstNode,
                                        const std::shared_ptr<SXNode>& lastNode) {
    std::lock_guard lock(chainMutex_);
    if (firstNode) input_ = firstNode;
    if (lastNode) output_ = lastNode;
    if (!input_) {
        SXLog("input is nil");
        return;
    }
    if (!output_) {
        SXLog("output is nil");
        return;
    }
    auto source = input_->avAudioUnitOrNode();
    auto units = occupiedEffects();
    auto destination = output_->avAudioUnitOrNode();
    auto format = useSystemAVFormat_ ? SXSettings::audioFormat() : source->outputFormat(0);
    SXLog(std::to_string(units.size()) + " to connect... chain source format: " + format.description() +
          ", pulled from " + source->description());

    std::shared_ptr<AVAudioNode> from = source;
    for (const auto& unit : units) {
        SXManager::connect(from, unit, 0, 0, format);
        from = unit;
    }
    SXManager::connect(from, destination, 0, 0, format);
}

void SXAudioUnitManager::setEffectsChain(const Chain& newValue) {
    std::vector<std::pair<int, AudioComponentDescription>> creations;
    auto update = std::make_shared<ChainUpdate>();
    {
        std::lock_guard lock(chainMutex_);
        if (newValue.size() != effectsChain_.size()) {
            SXLog("number of newValues doesn't match number of inserts");
            return;
        }
        update->slots = effectsChain_.size();
        for (std::size_t i = 0; i < newValue.size(); ++i) {
            const auto& stored = effectsChain_[i];
            const auto& wanted = newValue[i];
            if (stored && !wanted) {
                removeEffect(int(i), false);
                ++update->settled;
            } else if (stored == wanted) {
                ++update->settled;
            } else {
                // A fresh unit of the same component; the element itself is not stored.
                creations.emplace_back(int(i), wanted->audioComponentDescription());
            }
        }
        // With nothing to make the chain is settled now; otherwise the last creation to come back connects it.
        if (creations.empty()) {
            connectEffects();
            return;
        }
    }
    for (const auto& [index, description] : creations) {
        createEffectAudioUnit(description, [weakSelf = weak_from_this(), update, index](auto unit) {
            DispatchQueue::main().async([weakSelf, update, index, unit] {
                if (auto self = weakSelf.lock()) self->settleChainSlot(update, index, unit);
            });
        });
    }
}

void SXAudioUnitManager::settleChainSlot(const std::shared_ptr<ChainUpdate>& update, int index,
                                         const std::shared_ptr<AVAudioUnit>& unit) {
    std::lock_guard lock(chainMutex_);
    if (std::size_t(index) >= effectsChain_.size()) return;
    effectsChain_[std::size_t(index)] = unit;  // none empties the slot; what was there stays attached
    if (++update->settled == update->slots) connectEffects();
}
