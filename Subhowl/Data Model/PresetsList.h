#pragma once

#include "SubhowlPreset.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PresetsListStore;

// The one preset list of a process: from the preset list file of the shared container, or from the factory
// list when there is no such file. The two lists hold the same preset objects; they carry no lock.
class PresetsList {
public:
    using Presets = std::vector<std::shared_ptr<SubhowlPreset>>;
    static constexpr const char* fileName = "subSubhowl.json";

    // Built on first use from PresetsListStore::standard(), once, and kept for the process.
    static const std::shared_ptr<PresetsList>& shared();
    // A list built by the start-up steps from the given store (none: both lists empty).
    static std::shared_ptr<PresetsList> make(std::shared_ptr<PresetsListStore> store);

    explicit PresetsList(std::shared_ptr<PresetsListStore> store) : store_(std::move(store)) {}

    const Presets& presets() const { return presets_; }
    void setPresets(Presets value) { presets_ = std::move(value); }
    // By ascending position, equal positions in their presets() order; set at start-up and by its users.
    const Presets& sortedPresets() const { return sortedPresets_; }
    void setSortedPresets(Presets value) { sortedPresets_ = std::move(value); }

    // Refills presets() from the factory list; unchanged when it is missing, unreadable or not an array.
    void loadFactoryPresets();
    // The factory list as fresh preset objects, leaving this list alone; none when it is missing, unreadable or
    // not an array.
    std::optional<Presets> factoryPresets() const;
    // Refills presets() from the named file of the shared container; "*** error loading" on the console
    // and unchanged when it cannot be read.
    void loadPresetsFromDevice(const std::string& name);
    // Refills presets() from a preset list file's bytes; unchanged (false) when they are not a JSON array.
    // sortedPresets() is left alone.
    bool loadPresets(const std::string& bytes);

    // Stable sort by ascending position.
    static void sortPresetsByPosition(Presets& presets);

    // The preset list file's form: a JSON array of the presets' encodable forms, in list order;
    // EncodingError for a value that is not finite.
    static nlohmann::json encode(const Presets& presets);

private:
    void loadAtStartup();

    std::shared_ptr<PresetsListStore> store_;
    Presets presets_;
    Presets sortedPresets_;
};
