/*
 * Streams fixed Turtle fragments together with values read from the plug-in definition and from
 * one live unit, made once in the constructor and shared by all the texts. The manifest and the
 * presets text both walk the unit's factory presets and name each by its place in that list, which
 * is how an entry in one finds its body in the other. Producing the presets text changes the
 * unit's parameter values, and the plug-in's description reads those values, so the order of calls
 * matters.
 */
#include "LV2TurtleWriter.h"

#include "DispatchQueue.h"
#include "LV2InstanceScope.h"
#include "LV2ParameterPort.h"
#include "LV2PortLayout.h"
#include "TurtleText.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Each text starts with these lines because a prefix holds only within its own document. A new
// prefixed name in any of the texts needs its prefix here; instance access has none and is written
// out as a full address.
const char* prefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

}  // namespace

// Keeps only a reference to the definition, which must therefore outlive the writer. The unit is
// released before framework_, since members are destroyed in reverse order of declaration.
LV2TurtleWriter::LV2TurtleWriter(const LV2PluginDefinition& definition, std::string binaryFileName)
    : definition_(definition), binary_(std::move(binaryFileName)) {
    LV2InstanceScope scope(48000, 1024, framework_);
    unit_ = definition_.makeUnit();
    if (!unit_) throw std::runtime_error("the plug-in's unit could not be made");
}

std::string LV2TurtleWriter::number(float value) { return TurtleText::number(value); }

std::string LV2TurtleWriter::quoted(const std::string& text) { return TurtleText::quoted(text); }

// For index 2 this is the plug-in's URI followed by "#preset2". The index is the place in
// factoryPresets(), not the preset's own number.
std::string LV2TurtleWriter::presetURI(std::size_t index) const {
    return definition_.uri + "#preset" + std::to_string(index);
}

// Reads the record from the unit, not from the argument, so the preset must already be loaded; the
// argument gives only its number, or its name for the error. Without a record function, preset
// number 5 becomes "5"^^xsd:long.
std::string LV2TurtleWriter::presetState(const AUAudioUnitPreset& preset) const {
    if (!definition_.currentPresetRecord) return "\"" + std::to_string(preset.number()) + "\"^^xsd:long";
    const auto record = definition_.currentPresetRecord(*unit_);
    if (!record) throw std::runtime_error("the factory preset \"" + preset.name() + "\" has no record");
    return quoted(record->dump());
}

std::string LV2TurtleWriter::projectURI() const { return definition_.uri + "#project"; }

std::string LV2TurtleWriter::manifest() const {
    std::ostringstream out;
    out << prefixes;
    out << "<" << definition_.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary_ << "> ;\n"
        << "    rdfs:seeAlso <" << pluginFileName << "> .\n";
    // The interface lives in the plug-in's own library: a second one would get its own copy of the framework.
    if (definition_.makeInterface)
        out << "\n<" << definition_.interfaceURI() << ">\n    a ui:X11UI ;\n    ui:binary <" << binary_ << "> ;\n"
            << "    rdfs:seeAlso <" << pluginFileName << "> .\n";
    // These entries only point to the presets file; the labels, values and state are written there
    // under the same URIs.
    const auto presets = unit_->factoryPresets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        out << "\n<" << presetURI(i) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << definition_.uri << "> ;\n"
            << "    rdfs:seeAlso <" << presetsFileName << "> .\n";
    return out.str();
}

std::string LV2TurtleWriter::pluginDescription() const {
    std::ostringstream out;
    out << prefixes;
    out << "<" << definition_.uri << ">\n"
        << "    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
        << "    doap:name " << quoted(definition_.name) << " ;\n";
    // The same test guards the project's own block further down, so the link is never left without
    // its target.
    if (!definition_.maker.empty()) out << "    lv2:project <" << projectURI() << "> ;\n";
    out << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature opts:options ;\n"
        << "    lv2:extensionData state:interface ;\n";
    if (definition_.makeInterface) out << "    ui:ui <" << definition_.interfaceURI() << "> ;\n";
    // Opens one comma-separated list of ports that stays open past this statement: each parameter
    // adds " , [" and its closing bracket, and the full stop comes only after the last.
    out << "    lv2:port [\n"
        << "        a lv2:InputPort, atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:index " << LV2PortLayout::midiInIndex << " ;\n"
        << "        lv2:symbol " << quoted(LV2PortLayout::midiInSymbol) << " ;\n"
        << "        lv2:name \"MIDI In\"\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort, lv2:AudioPort ;\n"
        << "        lv2:index " << LV2PortLayout::leftOutIndex << " ;\n"
        << "        lv2:symbol " << quoted(LV2PortLayout::leftOutSymbol) << " ;\n"
        << "        lv2:name \"Left\"\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort, lv2:AudioPort ;\n"
        << "        lv2:index " << LV2PortLayout::rightOutIndex << " ;\n"
        << "        lv2:symbol " << quoted(LV2PortLayout::rightOutSymbol) << " ;\n"
        << "        lv2:name \"Right\"\n"
        << "    ]";
    // Indices follow the order of this list without gaps: the first parameter gets 3, right after
    // the right output's 2, and the next gets 4.
    const auto ports = LV2ParameterPort::portsOf(*unit_);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto& port = ports[i];
        out << " , [\n"
            << "        a lv2:InputPort, lv2:ControlPort ;\n"
            << "        lv2:index " << LV2PortLayout::firstParameterIndex + i << " ;\n"
            << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
            << "        lv2:name " << quoted(port.name) << " ;\n"
            << "        lv2:default " << number(port.defaultValue) << " ;\n"
            << "        lv2:minimum " << number(port.minimum) << " ;\n"
            << "        lv2:maximum " << number(port.maximum);
        // The maximum above ends without a semicolon, so each optional property brings its own in
        // front; a port with neither flag closes cleanly.
        if (port.toggled) out << " ;\n        lv2:portProperty lv2:toggled";
        if (port.integer) {
            out << " ;\n        lv2:portProperty lv2:integer";
            // Value strings count only for integer ports. The string at place v labels minimum +
            // v: with a minimum of 1, three strings label 1, 2 and 3.
            if (!port.valueStrings.empty()) {
                out << ", lv2:enumeration";
                for (std::size_t v = 0; v < port.valueStrings.size(); ++v)
                    out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(port.valueStrings[v])
                        << " ; rdf:value " << number(port.minimum + float(v)) << " ]";
            }
        }
        out << "\n    ]";
    }
    out << " .\n\n";
    // Hosts name the maker of the plug-in's project.
    if (!definition_.maker.empty())
        out << "<" << projectURI() << ">\n    a doap:Project ;\n    doap:name " << quoted(definition_.maker) << " ;\n"
            << "    doap:maintainer [ foaf:name " << quoted(definition_.maker) << " ] .\n\n";
    // The interface embeds itself in the host's window and reaches the live unit through the instance.
    if (definition_.makeInterface)
        out << "<" << definition_.interfaceURI() << ">\n    a ui:X11UI ;\n"
            << "    lv2:requiredFeature ui:parent, <http://lv2plug.in/ns/ext/instance-access> ;\n"
            << "    lv2:optionalFeature ui:resize, ui:idleInterface ;\n"
            << "    lv2:extensionData ui:idleInterface .\n\n";
    // The state's own properties.
    out << "<" << definition_.fullStateKey() << ">\n    a rdf:Property ;\n"
        << "    rdfs:label \"full state\" ;\n    rdfs:comment \"The unit's full state as JSON text.\" ;\n"
        << "    rdfs:range atom:String .\n\n";
    // The range declared here follows the same test as presetState(): text where there is a record
    // function, xsd:long where there is none. Changing one means changing the other.
    out << "<" << definition_.presetKey() << ">\n    a rdf:Property ;\n";
    if (definition_.currentPresetRecord)
        out << "    rdfs:label \"preset\" ;\n    rdfs:comment \"The record of the preset to load, as JSON text.\" ;\n"
            << "    rdfs:range atom:String .\n";
    else
        out << "    rdfs:label \"factory preset\" ;\n"
            << "    rdfs:comment \"The number of the unit's factory preset to load.\" ;\n    rdfs:range xsd:long .\n";
    return out.str();
}

// Leaves the unit on the last factory preset rather than restoring what it held before.
std::string LV2TurtleWriter::presets() {
    std::ostringstream out;
    out << prefixes;
    const auto presets = unit_->factoryPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& preset = presets[i];
        {
            // The scope covers the loading alone and ends before the main queue is drained.
            LV2InstanceScope scope(48000, 1024, framework_);
            unit_->setCurrentPreset(preset);
        }
        // Runs what the loading left on the main queue before the ports and the record are read
        // below; otherwise they could miss its effects.
        DispatchQueue::main().drain();
        out << "<" << presetURI(i) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << definition_.uri << "> ;\n"
            << "    rdfs:label " << quoted(preset->name()) << " ;\n";
        // Read afresh after each load: the port's default value here is the value the unit holds
        // under this preset.
        for (const auto& port : LV2ParameterPort::portsOf(*unit_))
            out << "    lv2:port [ lv2:symbol " << quoted(port.symbol) << " ; pset:value " << number(port.defaultValue)
                << " ] ;\n";
        out << "    state:state [ <" << definition_.presetKey() << "> " << presetState(*preset) << " ] .\n\n";
    }
    return out.str();
}

// Files are written one after another, so a throw on a later one leaves the earlier ones in the
// folder, already replaced.
void LV2TurtleWriter::writeBundle(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const std::string& text) {
        const auto path = folder / name;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        // Flushing here brings a failed write to light while it can still be thrown; left to the
        // destructor, it would go unnoticed. A file that could not be opened ends here too, as its
        // stream is already in a failed state.
        if (!file.flush()) throw std::runtime_error("could not write " + path.string());
    };
    // The description must come before the presets: its lv2:default values are those the unit
    // holds at that moment, and after presets() they would be the last factory preset's.
    write("manifest.ttl", manifest());
    write(pluginFileName, pluginDescription());
    write(presetsFileName, presets());
}
