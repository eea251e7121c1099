#pragma once

#include "soundpipe.h"

#include <vector>

// Runs a two-in, two-out Soundpipe module over a stereo signal (the right input may be left empty: silence).
struct StereoRender {
    std::vector<float> left, right;
};

template <typename Module>
StereoRender renderStereo(sp_data* sp, Module* module,
                          int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*, SPFLOAT*, SPFLOAT*),
                          const std::vector<float>& left, const std::vector<float>& right = {}) {
    StereoRender out{std::vector<float>(left.size()), std::vector<float>(left.size())};
    for (std::size_t i = 0; i < left.size(); ++i) {
        float l = left[i], r = i < right.size() ? right[i] : 0.0f;
        compute(sp, module, &l, &r, &out.left[i], &out.right[i]);
    }
    return out;
}

inline std::vector<float> impulse(std::size_t frames) {
    std::vector<float> in(frames, 0.0f);
    in[0] = 1.0f;
    return in;
}
