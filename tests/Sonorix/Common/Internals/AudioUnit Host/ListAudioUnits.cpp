// Prints the Audio Unit host's three lists: the effects, the instruments and the MIDI processors the registry
// offers, the LV2 plug-ins installed in the folders searched among them (LV2_PATH, else ~/.lv2 and the
// system's folders). With --installed, only those, one per line in a form a test compares:
//   <type name> | <name> | <maker> | <type> <subtype> <maker code> | <version, hex> | <URI>
#include "DispatchQueue.h"
#include "LV2SearchPath.h"
#include "SXAudioUnitManager.h"

#include <cstdio>
#include <string>

namespace {

std::string fourCharacters(OSType code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    return s;
}

SXAudioUnitManager::ComponentList delivered(void (*query)(SXAudioUnitManager::ComponentsHandler)) {
    SXAudioUnitManager::ComponentList list;
    bool done = false;
    query([&](SXAudioUnitManager::ComponentList components) {
        list = std::move(components);
        done = true;
    });
    DispatchQueue::main().runUntil([&] { return done; }, 60.0);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = argc > 1 ? argv[1] : "";
    if (argc > 2 || (!option.empty() && option != "--installed")) {
        const bool help = option == "--help" || option == "-h";
        std::fprintf(help ? stdout : stderr,
                     "Usage: %s [--installed]\n"
                     "Prints the effects, instruments and MIDI processors the Audio Unit host offers, and the\n"
                     "folders searched for LV2 plug-ins (LV2_PATH, else ~/.lv2 and the system's folders).\n"
                     "  --installed  only the installed LV2 plug-ins, one per line: <type name> | <name> |\n"
                     "               <maker> | <type> <subtype> <maker code> | <version, hex> | <URI>\n"
                     "  --help       this text\n",
                     argv[0]);
        return help && argc == 2 ? 0 : 2;
    }
    const bool installedOnly = option == "--installed";
    if (!installedOnly) {
        std::printf("Folders searched:");
        for (const auto& folder : LV2SearchPath::folders()) std::printf(" %s", folder.c_str());
        std::printf("\n");
    }
    const struct {
        const char* title;
        void (*query)(SXAudioUnitManager::ComponentsHandler);
    } lists[] = {{"Effects", &SXAudioUnitManager::effectComponents},
                 {"Instruments", &SXAudioUnitManager::instrumentComponents},
                 {"MIDI processors", &SXAudioUnitManager::midiProcessorComponents}};
    for (const auto& l : lists) {
        if (!installedOnly) std::printf("\n%s:\n", l.title);
        for (const auto& c : delivered(l.query)) {
            if (installedOnly && c->uri().empty()) continue;
            const auto& d = c->audioComponentDescription();
            std::printf("%s | %s | %s | %s %s %s | %x | %s\n", c->typeName().c_str(), c->name().c_str(),
                        c->manufacturerName().c_str(), fourCharacters(d.componentType).c_str(),
                        fourCharacters(d.componentSubType).c_str(), fourCharacters(d.componentManufacturer).c_str(),
                        c->version(), c->uri().empty() ? "(the program's own)" : c->uri().c_str());
        }
    }
    return 0;
}
