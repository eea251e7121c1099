#include "PresetsList.h"

#include "PresetsListStartup.h"
#include "PresetsListStore.h"
#include "SXLog.h"

#include <algorithm>
#include <iostream>

const std::shared_ptr<PresetsList>& PresetsList::shared() {
    static const auto* instance = new std::shared_ptr<PresetsList>(make(PresetsListStore::standard()));
    return *instance;
}

std::shared_ptr<PresetsList> PresetsList::make(std::shared_ptr<PresetsListStore> store) {
    auto list = std::make_shared<PresetsList>(std::move(store));
    list->loadAtStartup();
    return list;
}

void PresetsList::loadAtStartup() {
    presets_.clear();
    sortedPresets_.clear();
    if (store_) {
        auto stored = StoredPresetFile::absent();
        if (store_->exists(fileName)) {
            auto bytes = store_->retrieve(fileName);
            if (!bytes) std::cerr << "*** error loading " << fileName << std::endl;
            stored = bytes ? StoredPresetFile::read(std::move(*bytes)) : StoredPresetFile::unreadable();
        }
        auto choice = PresetsListStartup::choose(stored, [this] { return store_->factoryResource(); });
        if (choice.setStoredFileAside) {
            auto kept = store_->setAside(fileName, std::chrono::system_clock::now());
            if (kept)
                SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list", fileName, "is unusable:",
                        choice.problem + "; kept aside as", kept->filename().string() + ", factory presets used");
            else
                SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list", fileName, "is unusable:",
                        choice.problem + "; it could not be renamed, factory presets used");
        }
        presets_ = std::move(choice.presets);
    }
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
}

void PresetsList::loadFactoryPresets() {
    if (auto factory = factoryPresets()) presets_ = std::move(*factory);
}

std::optional<PresetsList::Presets> PresetsList::factoryPresets() const {
    auto bytes = store_ ? store_->factoryResource() : std::nullopt;
    if (!bytes) return std::nullopt;
    return PresetsListStartup::parse(*bytes);
}

void PresetsList::loadPresetsFromDevice(const std::string& name) {
    auto bytes = store_ ? store_->retrieve(name) : std::nullopt;
    if (!bytes) {
        std::cerr << "*** error loading " << name << std::endl;
        return;
    }
    loadPresets(*bytes);
}

bool PresetsList::loadPresets(const std::string& bytes) {
    auto presets = PresetsListStartup::parse(bytes);
    if (!presets) return false;
    presets_ = std::move(*presets);
    return true;
}

void PresetsList::sortPresetsByPosition(Presets& presets) {
    std::stable_sort(presets.begin(), presets.end(),
                     [](const auto& a, const auto& b) { return a->position() < b->position(); });
}

nlohmann::json PresetsList::encode(const Presets& presets) {
    auto array = nlohmann::json::array();
    for (const auto& preset : presets) array.push_back(preset->encode());
    return array;
}
