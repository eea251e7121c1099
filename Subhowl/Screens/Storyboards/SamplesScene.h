#pragma once

#include <memory>
#include <string>
#include <vector>

class UIView;

// The samples panel's scene: the instrument's waveforms by name, one cell each, in a grid under a heading.
class SamplesScene {
public:
    // The waveforms' names in the bank's order: each file's name without its note number and extension.
    static std::vector<std::string> waveformNames();
    static std::string waveformName(const std::string& path);

    static std::shared_ptr<UIView> build();
};
