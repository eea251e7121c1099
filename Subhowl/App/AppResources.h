#pragma once

#include <string>

// Where the app finds its resources: the main bundle (the build's resource folder when it runs from the build
// tree), for the factory presets and the named images.
class AppResources {
public:
    // Makes the build's resources the main bundle when the program's own folder has none, and looks named
    // images up in the main bundle. Returns the folder.
    static std::string useMainBundle();
};
