#pragma once

#include "CoreAudioTypes.h"

#include <string>
#include <vector>

// The subtype and manufacturer codes of installed plug-ins, derived from their URIs alone, so that a component
// keeps its description across runs and machines: the manufacturer code from the URI's host, the subtype from
// the whole URI. Codes are four characters of [0-9a-z]. Two plug-ins whose codes would meet are told apart in
// URI order: the later one takes the next of its URI's alternative subtypes.
class LV2ComponentCodes {
public:
    struct Codes {
        OSType subType = 0;
        OSType manufacturer = 0;
    };

    // One pair of codes per URI, in the order given; no two pairs are equal.
    static std::vector<Codes> assign(const std::vector<std::string>& uris);
    // "drobilla.net" for "http://drobilla.net/plugins/mda/Delay", "example" for "urn:example:thing".
    static std::string hostOf(const std::string& uri);
    // The code of the text's hash, attempt 0 being the plain text.
    static OSType codeOf(const std::string& text, unsigned attempt = 0);
};
