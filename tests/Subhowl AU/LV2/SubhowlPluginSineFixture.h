#pragma once
// A plug-in fixture whose tuned waves are sines: a wave with small steps and bends of its own shows those that a
// change or a cut adds.
#include "SubhowlPluginFixture.h"
#include "TunedWaveBundle.h"

#include <algorithm>
#include <memory>
#include <vector>

class SubhowlPluginSineFixture : public SubhowlPluginFixture {
protected:
    using P = BaseParameter;

    void SetUp() override {
        SubhowlPluginFixture::SetUp();
        waves = std::make_unique<TunedWaveBundle>(std::vector<TunedWaveBundle::Tone>{
            {"Sub A NOTE 36.wav", 65.40639, 1.0}, {"Sub B NOTE 36.wav", 65.40639, 1.0}});
    }
    void TearDown() override {
        waves.reset();
        SubhowlPluginFixture::TearDown();
    }

    // Runs the rig in blocks of `block` frames until at least `frames` have played: the left channel, joined.
    static std::vector<float> playLeft(LV2InstanceRig& rig, std::size_t frames, uint32_t block) {
        std::vector<float> left;
        while (left.size() < frames) {
            rig.run(block);
            left.insert(left.end(), rig.left.begin(), rig.left.begin() + block);
        }
        return left;
    }

    static std::size_t portOf(P which) {
        const auto& order = BaseParameter::parameterOrder();
        return std::size_t(std::find(order.begin(), order.end(), which) - order.begin());
    }

    std::unique_ptr<TunedWaveBundle> waves;
};
