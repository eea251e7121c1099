/*
 * Reads the installed LV2 plug-ins through lilv into plain records that can be listed and hosted
 * without asking again. The constructor makes a lilv world and calls read(), which loads the given
 * folders, describes each usable plug-in with the helpers above it, then assigns component codes
 * and sorts by URI. Afterwards find() looks a plug-in up by component description and plugin()
 * gives lilv's own object for a URI. Those objects belong to the lilv world and end with it.
 */
#include "LV2World.h"

#include "LV2ComponentCodes.h"
#include "LV2SearchPath.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/port-props/port-props.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>

namespace {

// Only for nodes the caller owns. Those lent by lilv, such as a port's symbol or a plug-in's URI,
// must not be wrapped, or they would be freed twice.
struct LV2WorldNodeFree {
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using LV2WorldNode = std::unique_ptr<LilvNode, LV2WorldNodeFree>;

// Frees the values along with the collection, so a node taken from it must be duplicated to
// outlive it.
struct LV2WorldNodesFree {
    void operator()(LilvNodes* nodes) const { lilv_nodes_free(nodes); }
};
using LV2WorldNodes = std::unique_ptr<LilvNodes, LV2WorldNodesFree>;

constexpr const char* kRDFType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* kDoapMaker = "http://usefulinc.com/ns/doap#maker";
constexpr const char* kDoapName = "http://usefulinc.com/ns/doap#name";
constexpr const char* kFoafName = "http://xmlns.com/foaf/0.1/name";

// The URIs the reading asks about, made once per world.
struct LV2WorldTerms {
    explicit LV2WorldTerms(LilvWorld* w)
        : world(w),
          audioPort(uri(LV2_CORE__AudioPort)), controlPort(uri(LV2_CORE__ControlPort)), cvPort(uri(LV2_CORE__CVPort)),
          atomPort(uri(LV2_ATOM__AtomPort)), inputPort(uri(LV2_CORE__InputPort)), outputPort(uri(LV2_CORE__OutputPort)),
          toggled(uri(LV2_CORE__toggled)), integer(uri(LV2_CORE__integer)),
          connectionOptional(uri(LV2_CORE__connectionOptional)), reportsLatency(uri(LV2_CORE__reportsLatency)),
          designation(uri(LV2_CORE__designation)), control(uri(LV2_CORE__control)), unit(uri(LV2_UNITS__unit)),
          minimumSize(uri(LV2_RESIZE_PORT__minimumSize)), midiEvent(uri(LV2_MIDI__MidiEvent)),
          instrumentPlugin(uri(LV2_CORE__InstrumentPlugin)), rdfType(uri(kRDFType)),
          minorVersion(uri(LV2_CORE__minorVersion)), microVersion(uri(LV2_CORE__microVersion)),
          doapMaker(uri(kDoapMaker)), doapName(uri(kDoapName)), foafName(uri(kFoafName)),
          workerInterface(uri(LV2_WORKER__interface)), stateInterface(uri(LV2_STATE__interface)) {}

    LV2WorldNode uri(const char* text) const { return LV2WorldNode(lilv_new_uri(world, text)); }

    // Must stay ahead of the nodes: members are initialised in order of declaration, and uri()
    // uses the world to make each one.
    LilvWorld* world;
    LV2WorldNode audioPort, controlPort, cvPort, atomPort, inputPort, outputPort, toggled, integer,
        connectionOptional, reportsLatency, designation, control, unit, minimumSize, midiEvent, instrumentPlugin,
        rdfType, minorVersion, microVersion, doapMaker, doapName, foafName, workerInterface, stateInterface;
};

// A missing node reads as empty text, so callers need no null check of their own.
std::string lv2WorldText(const LilvNode* node) {
    if (!node) return {};
    if (lilv_node_is_uri(node)) return lilv_node_as_uri(node);
    const char* s = lilv_node_as_string(node);
    return s ? s : "";
}

// Takes over the collection and frees it; the caller must not use it again.
std::vector<std::string> lv2WorldURIs(LilvNodes* nodes) {
    std::vector<std::string> uris;
    LILV_FOREACH (nodes, i, nodes) uris.push_back(lv2WorldText(lilv_nodes_get(nodes, i)));
    lilv_nodes_free(nodes);
    return uris;
}

// The first value of a plug-in's property, or null.
LV2WorldNode lv2WorldFirstValue(const LilvPlugin* plugin, const LilvNode* predicate) {
    LV2WorldNodes values(lilv_plugin_get_value(plugin, predicate));
    if (!values || lilv_nodes_size(values.get()) == 0) return nullptr;
    // Duplicated because the collection, with the value in it, is freed on return.
    return LV2WorldNode(lilv_node_duplicate(lilv_nodes_get_first(values.get())));
}

LV2PortInfo readPort(const LV2WorldTerms& t, const LilvPlugin* plugin, uint32_t index, float minimum, float maximum,
                     float defaultValue) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    LV2PortInfo info;
    info.index = index;
    info.symbol = lv2WorldText(lilv_port_get_symbol(plugin, port));
    LV2WorldNode name(lilv_port_get_name(plugin, port));
    // A port without a name is shown by its symbol.
    info.name = name ? lv2WorldText(name.get()) : info.symbol;
    const bool input = lilv_port_is_a(plugin, port, t.inputPort.get());
    const bool output = lilv_port_is_a(plugin, port, t.outputPort.get());
    using Kind = LV2PortInfo::Kind;
    // A port must have exactly one direction; with neither or both it stays unknown. After that
    // the first matching class decides, in the order audio, control, atom, CV.
    if (input == output)
        info.kind = Kind::unknown;
    else if (lilv_port_is_a(plugin, port, t.audioPort.get()))
        info.kind = input ? Kind::audioInput : Kind::audioOutput;
    else if (lilv_port_is_a(plugin, port, t.controlPort.get()))
        info.kind = input ? Kind::controlInput : Kind::controlOutput;
    else if (lilv_port_is_a(plugin, port, t.atomPort.get()))
        info.kind = input ? Kind::atomInput : Kind::atomOutput;
    else if (lilv_port_is_a(plugin, port, t.cvPort.get()))
        info.kind = input ? Kind::cvInput : Kind::cvOutput;
    info.connectionOptional = lilv_port_has_property(plugin, port, t.connectionOptional.get());
    info.reportsLatency = lilv_port_has_property(plugin, port, t.reportsLatency.get());
    if (info.kind == Kind::controlInput || info.kind == Kind::controlOutput) {
        info.toggled = lilv_port_has_property(plugin, port, t.toggled.get());
        info.integer = lilv_port_has_property(plugin, port, t.integer.get());
        // lilv gives NaN for a limit the plug-in does not state, so each one gets a usable value
        // here.
        info.minimum = std::isfinite(minimum) ? minimum : 0.0f;
        // Never below the minimum when it has to be made up: a minimum of 0 gives 1, a minimum of
        // 5 gives 5.
        info.maximum = std::isfinite(maximum) ? maximum : std::max(1.0f, info.minimum);
        // Uses the minimum as already repaired above, so the order of these lines matters.
        info.defaultValue = std::isfinite(defaultValue) ? defaultValue : info.minimum;
        LV2WorldNodes units(lilv_port_get_value(plugin, port, t.unit.get()));
        if (units && lilv_nodes_size(units.get()) > 0) info.unit = lv2WorldText(lilv_nodes_get_first(units.get()));
    }
    if (info.kind == Kind::atomInput || info.kind == Kind::atomOutput) {
        info.supportsMIDI = lilv_port_supports_event(plugin, port, t.midiEvent.get());
        LV2WorldNodes designations(lilv_port_get_value(plugin, port, t.designation.get()));
        // Kept apart from MIDI support, because the choice of MIDI input falls back on it when no
        // atom input declares MIDI.
        info.controlDesignation = designations && lilv_nodes_contains(designations.get(), t.control.get());
        LV2WorldNodes sizes(lilv_port_get_value(plugin, port, t.minimumSize.get()));
        // A size that is not an integer is ignored, and a negative one counts as 0, since the cast
        // to unsigned would make it huge. LV2PortBuffers then uses its own minimum.
        if (sizes && lilv_nodes_size(sizes.get()) > 0 && lilv_node_is_int(lilv_nodes_get_first(sizes.get())))
            info.minimumSize = uint32_t(std::max(0, lilv_node_as_int(lilv_nodes_get_first(sizes.get()))));
    }
    return info;
}

// Effect: audio in and out. Instrument: of the instrument class, or events in and audio out with no audio in.
// MIDI processor: events in and out, no audio. Generator: audio out and nothing in. Anything else is not
// offered as a component.
OSType componentTypeOf(const LV2PluginInfo& info, bool instrumentClass) {
    using Kind = LV2PortInfo::Kind;
    // Only audio and atom ports are counted. Control and CV ports do not affect the type, so a
    // tone source with knobs is still a generator.
    const auto audioIn = info.count(Kind::audioInput), audioOut = info.count(Kind::audioOutput);
    const auto eventsIn = info.count(Kind::atomInput), eventsOut = info.count(Kind::atomOutput);
    // Tested before the effect rule, so an instrument that also has audio inputs is not listed as
    // an effect.
    if (instrumentClass && audioOut > 0) return kAudioUnitType_MusicDevice;
    // Atom ports make no difference here: two audio inputs, two outputs and an atom input are an
    // effect.
    if (audioIn > 0 && audioOut > 0) return kAudioUnitType_Effect;
    if (eventsIn > 0 && audioOut > 0 && audioIn == 0) return kAudioUnitType_MusicDevice;
    if (eventsIn > 0 && eventsOut > 0 && audioIn == 0 && audioOut == 0) return kAudioUnitType_MIDIProcessor;
    if (audioOut > 0 && audioIn == 0 && eventsIn == 0) return kAudioUnitType_Generator;
    // Reached, for example, by a plug-in with audio inputs alone; read() leaves out whatever gets
    // 0.
    return 0;
}

// The maker's name (doap:maker, its foaf:name), else the project's name, else the URI's host.
std::string manufacturerOf(const LV2WorldTerms& t, const LilvPlugin* plugin, const std::string& uri) {
    if (auto maker = lv2WorldFirstValue(plugin, t.doapMaker.get())) {
        // The maker may be plain text or a node with its own properties. Text is the name itself;
        // a node is asked for its foaf:name, and without one the project is tried next.
        if (lilv_node_is_literal(maker.get())) return lv2WorldText(maker.get());
        LV2WorldNode name(lilv_world_get(t.world, maker.get(), t.foafName.get(), nullptr));
        if (name) return lv2WorldText(name.get());
    }
    if (LV2WorldNode project{lilv_plugin_get_project(plugin)}) {
        LV2WorldNode name(lilv_world_get(t.world, project.get(), t.doapName.get(), nullptr));
        if (name) return lv2WorldText(name.get());
    }
    return LV2ComponentCodes::hostOf(uri);
}

uint32_t versionOf(const LV2WorldTerms& t, const LilvPlugin* plugin) {
    // A missing or non-integer value counts as 0. The clamp keeps each number within its own byte,
    // so a large micro version cannot spill into the minor: minor 2 and micro 4 give 0x0204, minor
    // 2 and micro 300 give 0x02FF.
    auto number = [&](const LilvNode* predicate) -> uint32_t {
        auto value = lv2WorldFirstValue(plugin, predicate);
        if (!value || !lilv_node_is_int(value.get())) return 0;
        return uint32_t(std::clamp(lilv_node_as_int(value.get()), 0, 255));
    };
    // As a component's version: major 0, the minor version, then the micro version as the bug-fix field.
    return (number(t.minorVersion.get()) << 8) | number(t.microVersion.get());
}

}  // namespace

LV2World::LV2World(const std::vector<std::string>& folders) : folders_(folders) {
    world_ = lilv_world_new();
    // Without a lilv world nothing is read, and both lookups answer null.
    if (!world_) return;
    read();
}

LV2World::~LV2World() {
    // Ends the plug-in objects that byURI_ points to as well, so no pointer from plugin() may be
    // used after this.
    if (world_) lilv_world_free(world_);
}

void LV2World::read() {
    // Local to the reading, so its nodes are freed while the world they came from still exists.
    const LV2WorldTerms t(world_);
    {
        // The path must be set before loading, because lilv_world_load_all() searches the folders
        // the option names at that time.
        LV2WorldNode path(lilv_new_string(world_, LV2SearchPath::joined(folders_).c_str()));
        lilv_world_set_option(world_, LILV_OPTION_LV2_PATH, path.get());
    }
    lilv_world_load_all(world_);

    std::vector<LV2PluginInfo> found;
    // Runs parallel to found: both grow together at the end of the loop, and a skipped plug-in
    // enters neither, so one index serves for both.
    std::vector<const LilvPlugin*> lilvPlugins;
    const LilvPlugins* all = lilv_world_get_all_plugins(world_);
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* plugin = lilv_plugins_get(all, i);
        // Leaves out a plug-in whose data lacks what lilv requires, before anything more is asked
        // of it.
        if (!lilv_plugin_verify(plugin)) continue;
        LV2PluginInfo info;
        info.uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> minimum(count), maximum(count), defaults(count);
        // Fills one value per port in each array, so all three must hold the full port count.
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
        // Ports are added in index order, so a port's place in the list equals its index.
        // LV2PortBuffers relies on this when it sizes its tables by the list's length.
        for (uint32_t p = 0; p < count; ++p) info.ports.push_back(readPort(t, plugin, p, minimum[p], maximum[p], defaults[p]));
        LV2WorldNodes types(lilv_plugin_get_value(plugin, t.rdfType.get()));
        const bool instrumentClass = types && lilv_nodes_contains(types.get(), t.instrumentPlugin.get());
        info.componentType = componentTypeOf(info, instrumentClass);
        // Skipped before the name, maker and features are read, as none of them is needed for a
        // plug-in that is not listed.
        if (info.componentType == 0) continue;
        LV2WorldNode name(lilv_plugin_get_name(plugin));
        info.name = name ? lv2WorldText(name.get()) : info.uri;
        info.manufacturerName = manufacturerOf(t, plugin, info.uri);
        info.version = versionOf(t, plugin);
        info.requiredFeatures = lv2WorldURIs(lilv_plugin_get_required_features(plugin));
        info.optionalFeatures = lv2WorldURIs(lilv_plugin_get_optional_features(plugin));
        // Asks the plug-in's data only; its binary is not loaded for this.
        info.hasWorkerInterface = lilv_plugin_has_extension_data(plugin, t.workerInterface.get());
        info.hasStateInterface = lilv_plugin_has_extension_data(plugin, t.stateInterface.get());
        found.push_back(std::move(info));
        lilvPlugins.push_back(plugin);
    }

    std::vector<std::string> uris;
    for (const auto& info : found) uris.push_back(info.uri);
    // Codes are assigned to the whole list at once and come back by position: codes[i] belongs to
    // found[i].
    const auto codes = LV2ComponentCodes::assign(uris);
    for (std::size_t i = 0; i < found.size(); ++i) {
        found[i].description = {found[i].componentType, codes[i].subType, codes[i].manufacturer,
                                kAudioComponentFlag_CanLoadInProcess, 0};
        byURI_[found[i].uri] = lilvPlugins[i];
    }
    // Sorted only after the codes and byURI_ are filled, since both steps go by the earlier
    // positions. The order no longer depends on how lilv walks the folders.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.uri < b.uri; });
    plugins_ = std::move(found);
}

const LV2PluginInfo* LV2World::find(const AudioComponentDescription& description) const {
    // The result points into plugins_, so it is good only as long as this world; null means no
    // listed plug-in has that description.
    for (const auto& info : plugins_)
        if (info.description.sameComponent(description)) return &info;
    return nullptr;
}

const LilvPluginImpl* LV2World::plugin(const std::string& uri) const {
    auto found = byURI_.find(uri);
    // Plug-ins that read() left out are not in the map, so their URIs give null even though lilv
    // knows them.
    return found == byURI_.end() ? nullptr : found->second;
}
