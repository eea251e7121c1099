#pragma once

#include <string>

// Where the app finds its resources: the main bundle (the program's own folder, which the build fills with the
// factory presets, the images and the waveforms' bundle), for the factory presets and the named images.
class AppResources {
public:
    // Looks named images up in the main bundle. Returns its folder.
    static std::string useMainBundle();
};
