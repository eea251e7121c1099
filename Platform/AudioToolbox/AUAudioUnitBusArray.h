/*
 * Holds one direction's busses of a unit as shared pointers in index order. Construction and later
 * replacement both go through replaceBusses, so the stored list has no null entries and a bus's
 * index matches its position when it was added.
 */
#pragma once

#include "AUAudioUnitBus.h"

#include <vector>

enum class AUAudioUnitBusType { input = 1, output = 2 };

// The input or the output busses of a unit, in bus order.
class AUAudioUnitBusArray {
public:
    AUAudioUnitBusArray(const std::shared_ptr<AUAudioUnit>& audioUnit, AUAudioUnitBusType busType,
                        std::vector<std::shared_ptr<AUAudioUnitBus>> busses = {});
    // For a unit still being constructed (no shared pointer yet): the owner is filled in later.
    AUAudioUnitBusArray(AUAudioUnit* audioUnit, AUAudioUnitBusType busType,
                        std::vector<std::shared_ptr<AUAudioUnitBus>> busses = {});
    static std::shared_ptr<AUAudioUnitBusArray> make(AUAudioUnit* audioUnit, AUAudioUnitBusType busType,
                                                     std::vector<std::shared_ptr<AUAudioUnitBus>> busses = {}) {
        return std::make_shared<AUAudioUnitBusArray>(audioUnit, busType, std::move(busses));
    }

    std::size_t count() const { return busses_.size(); }
    // Throws std::out_of_range for an index at or past count(), where objectAtIndexedSubscript
    // returns null instead.
    const std::shared_ptr<AUAudioUnitBus>& operator[](std::size_t index) const { return busses_.at(index); }
    std::shared_ptr<AUAudioUnitBus> objectAtIndexedSubscript(std::size_t index) const {
        return index < busses_.size() ? busses_[index] : nullptr;
    }
    AUAudioUnitBusType busType() const { return busType_; }
    AUAudioUnit* ownerAudioUnit() const { return owner_; }
    // Drops the array's hold on the old busses and takes the new ones; iterators and references
    // into the old list become invalid.
    void replaceBusses(std::vector<std::shared_ptr<AUAudioUnitBus>> busses);
    auto begin() const { return busses_.begin(); }
    auto end() const { return busses_.end(); }

private:
    // Not owning: the array does not keep its unit alive, so this pointer must not be used after
    // the unit is gone.
    AUAudioUnit* owner_;
    AUAudioUnitBusType busType_;
    std::vector<std::shared_ptr<AUAudioUnitBus>> busses_;
};
