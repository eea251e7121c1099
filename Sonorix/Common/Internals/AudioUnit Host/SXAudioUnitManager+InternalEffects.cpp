// STAND-IN until the internal effects table lands: knows only a few of its entries.
#include "SXAudioUnitManager+InternalEffects.h"

#include "SXLowPassButterworthFilter.h"
#include "SXMoogLadder.h"
#include "SXZitaReverb.h"

#include <functional>
#include <map>

namespace {

// Starts the node before its unit is handed out, so callers get the unit of a node already
// started.
template <typename Node>
std::shared_ptr<AVAudioUnit> started(const std::shared_ptr<Node>& node) {
    node->start();
    return node->avAudioUnit();
}

const std::map<std::string, std::function<std::shared_ptr<AVAudioUnit>()>>& table() {
    // Built once, on first use. The entries are functions, so listing the names creates no nodes.
    static const std::map<std::string, std::function<std::shared_ptr<AVAudioUnit>()>> entries{
        {"SXLowPassButterworthFilter", [] { return started(SXLowPassButterworthFilter::make(nullptr, 1000)); }},
        {"SXMoogLadder", [] { return started(SXMoogLadder::make(nullptr, 1000, 0.5)); }},
        {"SXZitaReverb",
         [] { return started(SXZitaReverb::make(nullptr, 60, 200, 3, 2, 6000, 315, 0, 1500, 0, 1)); }},
    };
    return entries;
}

}  // namespace

const std::vector<std::string>& SXAudioUnitManagerInternalEffects::internalAudioUnits() {
    // The names come out in the map's sorted key order, not the order the entries are written in.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (auto& [name, make] : table()) list.push_back(name);
        return list;
    }();
    return names;
}

std::shared_ptr<AVAudioUnit> SXAudioUnitManagerInternalEffects::createInternalEffect(const std::string& name) {
    std::string key = name;
    // Each "Local SX" is shortened, so "Local SXMoogLadder" finds "SXMoogLadder". The search
    // resumes two characters on, just past the "SX" put in.
    for (auto at = key.find("Local SX"); at != std::string::npos; at = key.find("Local SX", at + 2))
        key.replace(at, 8, "SX");
    auto entry = table().find(key);
    // Every call with a known name makes a new node; an unknown one gives null.
    return entry == table().end() ? nullptr : entry->second();
}
