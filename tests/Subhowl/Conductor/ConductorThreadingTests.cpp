// A host may set parameters on its render thread while the screens read them through the tree's value provider
// on another. Built to be run under ThreadSanitizer too (-DSX_TSAN=ON), which reports any node property that
// is written and read without synchronisation; in a plain build it checks the values stay sound.

#include "ConductorFixture.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using P = BaseParameter;

class ConductorThreadingTest : public ConductorFixture {};

// Fractions of each parameter's range the writer steps through, ending on a value inside the range.
const std::vector<float> kFractions{0.0f, 1.0f, 0.25f, 0.9f, 0.5f, 0.1f, 0.7f};

float valueAt(const AUParameter& param, float fraction) {
    return param.minValue() + fraction * (param.maxValue() - param.minValue());
}

TEST_F(ConductorThreadingTest, ParametersSetOnOneThreadReadSoundlyOnAnother) {
    const auto parameters = conductor->parameters();
    constexpr int kRounds = 60;
    constexpr long kOverlappingPasses = 3;
    std::atomic<bool> writing{true};
    std::atomic<long> passesWhileWriting{0};
    std::atomic<bool> allInRange{true};

    std::thread reader([&] {
        // Reads at least one full pass, then keeps reading until the writer is done.
        bool firstPass = true;
        while (firstPass || writing.load(std::memory_order_acquire)) {
            firstPass = false;
            for (const auto& parameter : parameters) {
                const auto& param = *parameter->param();
                const float value = param.value();
                const float slack = 1e-3f * (param.maxValue() - param.minValue());
                if (!std::isfinite(value) || value < param.minValue() - slack || value > param.maxValue() + slack)
                    allInRange.store(false, std::memory_order_relaxed);
            }
            if (writing.load(std::memory_order_acquire)) passesWhileWriting.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::thread writer([&] {
        // Goes on until the reader has overlapped it for a few passes, however the threads are scheduled.
        for (int round = 0; round < kRounds || passesWhileWriting.load(std::memory_order_relaxed) < kOverlappingPasses;
             ++round) {
            for (float fraction : kFractions)
                for (const auto& parameter : parameters)
                    parameter->param()->setValue(valueAt(*parameter->param(), fraction));
            clearPosted();  // the fixture keeps every notification; keep the list short
        }
        writing.store(false, std::memory_order_release);
    });

    writer.join();
    reader.join();
    EXPECT_TRUE(allInRange.load()) << "a value read while another thread wrote was not finite or out of range";

    // Once both are done, every parameter reads as it does after its last value is set again on this thread:
    // no write was lost or half made.
    for (const auto& parameter : parameters) {
        SCOPED_TRACE(parameter->baseParameter().identifier());
        const auto& param = parameter->param();
        const float afterThreads = param->value();
        param->setValue(valueAt(*param, kFractions.back()));
        EXPECT_EQ(param->value(), afterThreads);
    }
}

}  // namespace
