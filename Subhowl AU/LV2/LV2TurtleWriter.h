#pragma once

#include "AUAudioUnit.h"
#include "LV2FrameworkContext.h"
#include "LV2PluginDefinition.h"

#include <filesystem>
#include <memory>
#include <string>

// Writes a bundle's Turtle files from the unit itself: manifest.ttl, the plug-in's description (an
// instrument with an atom MIDI input, two audio outputs and one control input per parameter in tree order)
// and presets.ttl with the unit's factory presets, each carrying its record (or its number, see
// LV2PluginDefinition) and the parameter values the unit holds after loading it.
class LV2TurtleWriter {
public:
    // Makes the unit from the definition (at 48 kHz); throws what making it throws.
    LV2TurtleWriter(const LV2PluginDefinition& definition, std::string binaryFileName);

    static constexpr const char* pluginFileName = "plugin.ttl";
    static constexpr const char* presetsFileName = "presets.ttl";

    std::string manifest() const;
    std::string pluginDescription() const;
    // Loads each factory preset into the unit in turn.
    std::string presets();
    // All three files into the folder (made when missing). Throws std::runtime_error when a file fails.
    void writeBundle(const std::filesystem::path& folder);

    // A float as a Turtle decimal, the same in every locale (always with a point or an exponent).
    static std::string number(float value);
    // Text as a quoted Turtle string.
    static std::string quoted(const std::string& text);

private:
    std::string presetURI(std::size_t index) const;
    // The state a host preset carries for the factory preset the unit has just loaded.
    std::string presetState(const AUAudioUnitPreset& preset) const;
    // The project the plug-in belongs to, which names its maker.
    std::string projectURI() const;

    const LV2PluginDefinition& definition_;
    std::string binary_;
    LV2FrameworkContext framework_;
    std::shared_ptr<AUAudioUnit> unit_;
};
