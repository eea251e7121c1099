#pragma once

#include <cmath>

namespace SonorixCore {

// Moves a level from a start to a target in a given number of steps, along a straight line or along an
// exponential curve aimed `curve` beyond the target (so that it crosses the target after exactly that many steps).
class ExponentialSegmentGenerator {
public:
    // Starts a segment. A curve constant of 0 or less gives a straight line; a length of -1 never ends
    // (only meaningful when start and target are equal).
    void reset(double start, double targetLevel, double curve, int lengthInSteps) {
        output = lengthInSteps > 0 ? start : targetLevel;
        target = targetLevel;
        linear = curve <= 0.0;
        horizontal = targetLevel == start;
        rising = targetLevel > start;
        if (horizontal) {
            counter = 0;
            length = lengthInSteps;
            return;
        }
        if (!linear) {
            if (lengthInSteps == 0) {
                coefficient = 0.0;
                offset = targetLevel;
            } else {
                coefficient = std::exp(-std::log((std::fabs(targetLevel - start) + curve) / curve) / lengthInSteps);
                offset = (rising ? targetLevel + curve : targetLevel - curve) * (1.0 - coefficient);
            }
        } else {
            coefficient = lengthInSteps > 0 ? (targetLevel - start) / lengthInSteps : 0.0;
        }
    }

    // Advances one step and returns the level; `completed` tells whether the segment has ended.
    float step(bool& completed) {
        if (horizontal) {
            completed = false;
            if (length >= 0) {
                ++counter;
                completed = counter >= length;
            }
            return float(target);
        }
        output = linear ? output + coefficient : offset + coefficient * output;
        completed = rising ? output >= target : !(output > target);
        if (completed) {
            output = target;
            return float(target);
        }
        return float(output);
    }

    double currentOutput() const { return output; }
    double currentTarget() const { return target; }
    bool isHorizontal() const { return horizontal; }

protected:
    double output = 0.0;
    double target = 0.0;
    double offset = 0.0;
    double coefficient = 0.0;
    bool rising = false;
    bool horizontal = false;
    int counter = 0;
    int length = 0;
    bool linear = false;
};

} // namespace SonorixCore
