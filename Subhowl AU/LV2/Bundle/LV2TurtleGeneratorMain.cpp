// Build step of a bundle: writes its Turtle files from its unit.
//   <generator> <bundle folder> <library file name>
#include "LV2TurtleWriter.h"
#include "PresetsListStore.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bundle folder> <library file name>\n", argv[0]);
        return 2;
    }
    // The files describe what the bundle carries: its presets come from its own factory list, never from the
    // preset list of whoever builds it, and nothing is read from or written into the builder's home.
    PresetsListStore::setStandard(PresetsListStore::factoryOnly());
    try {
        LV2TurtleWriter writer(lv2PluginDefinition(), argv[2]);
        writer.writeBundle(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
