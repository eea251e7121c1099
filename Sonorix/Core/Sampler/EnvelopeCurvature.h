#pragma once

namespace SonorixCore {

// Curve constants of the envelopes' attack, decay and release for each curvature type (0 = straight lines).
struct EnvelopeCurvature {
    double attack;
    double decay;
    double release;

    static EnvelopeCurvature forType(int type) {
        switch (type) {
        case 1: return {0.22313016014842982, 0.0070834089290521185, 0.0070834089290521185};
        case 2: return {0.99999, 1.588714923088849e-05, 1.588714923088849e-05};
        default: return {0.0, 0.0, 0.0};
        }
    }
};

} // namespace SonorixCore
