#pragma once

#include <memory>
#include <vector>

class AVAudioEngine;
class SXMixer;
class SXNode;

// The engine manager's process-wide members as one plug-in instance sees them: its engine, the graph's
// end and what waits for it. A unit installs its own engine and output while it is made; kept here, they
// are put back in place for each later host call of that instance, so that a second instance in the
// process neither replaces nor starts the first one's.
struct LV2FrameworkContext {
    std::shared_ptr<AVAudioEngine> engine;
    std::shared_ptr<SXNode> output;
    std::shared_ptr<SXMixer> finalMixer;
    std::vector<std::shared_ptr<SXNode>> internalConnections;
    bool shouldBeRunning = false;
    bool inPlace = false;  // swapped into the engine manager now

    // Exchanges these members with the engine manager's.
    void swapWithManager();
};
