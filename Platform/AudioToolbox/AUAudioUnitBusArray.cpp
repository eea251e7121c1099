/*
 * Fills a bus array and ties each bus to it: both constructors end in replaceBusses, which numbers
 * the busses and gives them their owner.
 */
#include "AUAudioUnitBusArray.h"

#include "AUAudioUnit.h"

AUAudioUnitBusArray::AUAudioUnitBusArray(const std::shared_ptr<AUAudioUnit>& audioUnit, AUAudioUnitBusType busType,
                                         std::vector<std::shared_ptr<AUAudioUnitBus>> busses)
    : AUAudioUnitBusArray(audioUnit.get(), busType, std::move(busses)) {}

AUAudioUnitBusArray::AUAudioUnitBusArray(AUAudioUnit* audioUnit, AUAudioUnitBusType busType,
                                         std::vector<std::shared_ptr<AUAudioUnitBus>> busses)
    : owner_(audioUnit), busType_(busType) {
    replaceBusses(std::move(busses));
}

void AUAudioUnitBusArray::replaceBusses(std::vector<std::shared_ptr<AUAudioUnitBus>> busses) {
    busses_.clear();
    for (auto& bus : busses) {
        if (!bus) continue;
        // Numbering by the kept busses leaves no gap for a skipped null: {a, null, b} gives a
        // index 0 and b index 1.
        bus->index_ = int64_t(busses_.size());
        if (owner_) bus->owner_ = owner_->weak_from_this();
        busses_.push_back(std::move(bus));
    }
}
