/*
 * Trades one instance's members with the engine manager's by swapping, so a second call undoes the
 * first; the inPlace flag is left to the caller.
 */
#include "LV2FrameworkContext.h"

#include "SXManagerState.h"

#include <utility>

void LV2FrameworkContext::swapWithManager() {
    auto& state = SXManagerState::shared();
    {
        std::lock_guard lock(state.engineMutex);
        std::swap(engine, state.engine);
    }
    std::swap(output, state.output);
    std::swap(finalMixer, state.finalMixer);
    std::swap(internalConnections, state.internalConnections);
    std::swap(shouldBeRunning, state.shouldBeRunning);
}
