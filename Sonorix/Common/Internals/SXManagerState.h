#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AVAudioEngine;
class SXMixer;
class SXNode;

// What the engine manager keeps for the process (its class-level members), shared by its source files.
struct SXManagerState {
    static SXManagerState& shared();

    std::mutex engineMutex;  // the one-time creations of the engine and the device rate
    std::shared_ptr<AVAudioEngine> engine;
    std::optional<double> deviceSampleRate;
    bool shouldBeRunning = false;
    std::shared_ptr<SXNode> output;
    std::shared_ptr<SXMixer> finalMixer;
    std::vector<std::shared_ptr<SXNode>> internalConnections;

    // The text of a caught error as a log line shows it: the platform error's description, else what().
    static std::string describe(const std::exception& error);
};

