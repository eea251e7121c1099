#pragma once

#include "AllocationCounter.h"
#include "FilterNodeTable.h"
#include "RealtimeRenderLoop.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <span>
#include <thread>
#include <vector>

// What a render under a changing chain left behind.
struct ChainUnderChangeResult {
    std::size_t allocations = 0;
    bool finite = true;
};

// Renders 400 cycles while another thread sets every node's targets at random within its ranges, changes its
// ramp duration, clears it, stops and starts it, and now and then takes its render resources away and gives them
// back. The allocation count covers the render thread's cycles only.
inline ChainUnderChangeResult renderWhileChanging(
    RealtimeRenderLoop& loop, std::vector<FilterNodeHandle>& chain,
    const std::function<std::span<const SXFilterParameter>(std::size_t)>& parametersOf, unsigned seed) {
    std::atomic<bool> done{false};
    std::thread controller([&] {
        std::minstd_rand random(seed);
        for (int i = 0; !done.load(); ++i) {
            const std::size_t member = std::size_t(i) % chain.size();
            auto& h = chain[member];
            const auto parameters = parametersOf(member);
            for (AUParameterAddress a = 0; a < parameters.size(); ++a)
                h.setValue(a, std::uniform_real_distribution<double>(parameters[a].lower, parameters[a].upper)(random));
            h.setRampDuration(0.001 * (i % 20));
            if (i % 5 == 0) h.clear();
            if (i % 11 == 0) h.toggle->stop();
            if (i % 11 == 3) h.toggle->start();
            if (i % 37 == 0) {
                h.unit->deallocateRenderResources();
                h.unit->allocateRenderResources();
            }
            std::this_thread::yield();
        }
    });
    ChainUnderChangeResult result;
    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        for (int cycle = 0; cycle < 400; ++cycle) {
            loop.renderOnce();
            for (float v : loop.left) result.finite = result.finite && std::isfinite(v);
        }
    }
    result.allocations = AllocationCounter::count();
    done = true;
    controller.join();
    return result;
}
