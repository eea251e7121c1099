/*
 * Builds the descriptions that identify audio units by type, subtype and manufacturer, each a
 * four-character text packed into one integer. The description functions all end in make; those
 * for the framework's own units reach it through framework, apart from typeSubType, whose type is
 * already packed and so cannot go through a helper that takes text.
 */
#include "AudioComponentDescriptions.h"

uint32_t fourCC(const std::string& code) {
    if (code.size() != 4) return 0;
    uint32_t packed = 0;
    // The cast to an unsigned byte stops a char above 0x7F from being sign-extended, which would
    // overwrite the bytes packed before it with ones.
    for (char c : code) packed = (packed << 8) | uint8_t(c);
    return packed;
}

namespace AUDescription {

namespace {

AudioComponentDescription make(uint32_t type, uint32_t subType, const char* manufacturer, uint32_t flags) {
    AudioComponentDescription d;
    d.componentType = type;
    d.componentSubType = subType;
    d.componentManufacturer = fourCC(manufacturer);
    d.componentFlags = flags;
    d.componentFlagsMask = 0;
    return d;
}

AudioComponentDescription framework(const char* type, uint32_t subType) {
    return make(fourCC(type), subType, "Snrx", kAudioComponentFlag_SandboxSafe);
}

}  // namespace

// A subtype text of the wrong length goes into the description as 0; no error is raised here.
AudioComponentDescription effect(const std::string& subType) { return framework("aufx", fourCC(subType)); }
AudioComponentDescription effect(uint32_t subType) { return framework("aufx", subType); }
AudioComponentDescription mixer(const std::string& subType) { return framework("aumx", fourCC(subType)); }
AudioComponentDescription generator(const std::string& subType) { return framework("augn", fourCC(subType)); }
AudioComponentDescription instrument(const std::string& subType) { return framework("aumu", fourCC(subType)); }

AudioComponentDescription typeSubType(uint32_t type, uint32_t subType) {
    return make(type, subType, "Snrx", kAudioComponentFlag_SandboxSafe);
}

AudioComponentDescription appleEffect(uint32_t subType) { return make(fourCC("aufx"), subType, "appl", 0); }

}  // namespace AUDescription
