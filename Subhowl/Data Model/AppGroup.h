#pragma once

#include "FilePersistence.h"

// The app group of both deliverables: its shared container holds the settings file and the preset list
// file that the app and the plug-in both read and write.
class AppGroup {
public:
    static constexpr const char* identifier = "group.org.subhowl.shared";

    static PersistenceDirectory sharedContainer() { return PersistenceDirectory::sharedContainer(identifier); }
};
