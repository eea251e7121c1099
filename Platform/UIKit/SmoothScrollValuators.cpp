/*
 * Turns the running valuator readings of each device into wheel clicks by remembering the last
 * reading. The first reading after setDevice or restart only sets that mark.
 */
#include "SmoothScrollValuators.h"

void SmoothScrollValuators::setDevice(int device, std::vector<Valuator> valuators) {
    devices_[device] = Device{std::move(valuators), {}};
}

bool SmoothScrollValuators::scrollsSmoothly(int device) const {
    const auto it = devices_.find(device);
    return it != devices_.end() && !it->second.valuators.empty();
}

void SmoothScrollValuators::restart() {
    for (auto& [id, device] : devices_) device.last.clear();
}

SmoothScrollValuators::Clicks SmoothScrollValuators::scroll(int device, const std::map<int, double>& values) {
    Clicks clicks;
    const auto it = devices_.find(device);
    if (it == devices_.end()) return clicks;
    auto& [valuators, last] = it->second;
    for (const auto& valuator : valuators) {
        const auto value = values.find(valuator.number);
        // A valuator missing from this event keeps its mark, so its next reading is measured from
        // there.
        if (value == values.end() || valuator.increment == 0) continue;
        const auto before = last.find(valuator.number);
        if (before != last.end()) {
            // With an increment of 15, going from 300 to 330 is 2 clicks.
            const double moved = (value->second - before->second) / valuator.increment;
            (valuator.axis == Axis::vertical ? clicks.y : clicks.x) += moved;
        }
        last[valuator.number] = value->second;
    }
    return clicks;
}
