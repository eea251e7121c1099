// Build step of a bundle: writes its Turtle files from its unit.
//   <generator> <bundle folder> <library file name>
#include "LV2TurtleWriter.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bundle folder> <library file name>\n", argv[0]);
        return 2;
    }
    try {
        LV2TurtleWriter writer(lv2PluginDefinition(), argv[2]);
        writer.writeBundle(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
