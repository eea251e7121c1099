#pragma once

#include <string>
#include <vector>

#include "SXKeyboardDelegate.h"

// Writes down what the keyboard tells it: "on 60 v127", "off 60".
class RecordingKeyboardDelegate : public SXKeyboardDelegate {
public:
    void noteOn(uint8_t note, uint8_t velocity, uint64_t offset) override {
        log.push_back("on " + std::to_string(note) + " v" + std::to_string(velocity) + offsetText(offset));
    }
    void noteOff(uint8_t note, uint64_t offset) override {
        log.push_back("off " + std::to_string(note) + offsetText(offset));
    }

    // The entries since the last call, joined by " | ".
    std::string take() {
        std::string joined;
        for (const auto& entry : log) joined += (joined.empty() ? "" : " | ") + entry;
        log.clear();
        return joined;
    }

    std::vector<std::string> log;

private:
    // The keyboard always passes offset 0; anything else shows.
    static std::string offsetText(uint64_t offset) { return offset ? " @" + std::to_string(offset) : ""; }
};
