#pragma once

#include <map>
#include <utility>
#include <vector>

// The scroll valuators of the pointer devices that scroll smoothly (a touchpad, a wheel the X server reports in
// fine steps), turned into scroll distances. A scroll valuator's value only ever counts on: what matters is how far
// it moved since the last event, in units of its increment, one increment being one click of a wheel. Positive
// distances ask for what lies further right and down. Main thread (the window host's).
class SmoothScrollValuators {
public:
    enum class Axis { horizontal, vertical };
    struct Valuator {
        int number = 0;
        Axis axis = Axis::vertical;
        double increment = 1;  // the valuator's change for one click; negative for a reversed axis
    };
    struct Clicks {
        double x = 0, y = 0;
    };

    // The device's scroll valuators as it now has them (none: it does not scroll smoothly). The positions seen
    // before are forgotten.
    void setDevice(int device, std::vector<Valuator> valuators);
    bool knows(int device) const { return devices_.count(device) > 0; }
    bool scrollsSmoothly(int device) const;
    // The next value of each valuator starts afresh (the pointer left the window and came back, or the device
    // changed): the jump to it is not a scroll.
    void restart();
    // A motion of the device with these valuator values (valuator number: value): how far it scrolled, in clicks.
    Clicks scroll(int device, const std::map<int, double>& values);

private:
    struct Device {
        std::vector<Valuator> valuators;
        std::map<int, double> last;  // by valuator number
    };
    std::map<int, Device> devices_;
};
