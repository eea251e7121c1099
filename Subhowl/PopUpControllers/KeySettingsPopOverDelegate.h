#pragma once

#include <cstdint>

// What the key-settings pop-over tells the main container.
class KeySettingsPopOverDelegate {
public:
    virtual ~KeySettingsPopOverDelegate() = default;
    virtual void keySettingsDidChange(std::int64_t octaveRange, std::int64_t labelMode, bool darkMode) = 0;
};
