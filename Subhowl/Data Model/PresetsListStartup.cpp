#include "PresetsListStartup.h"

#include "PresetsListReader.h"

std::optional<std::vector<std::shared_ptr<SubhowlPreset>>> PresetsListStartup::parse(const std::string& bytes) {
    return PresetsListReader::read(bytes);
}

PresetsListStartup::Choice PresetsListStartup::choose(
    const StoredPresetFile& stored, const std::function<std::optional<std::string>()>& factoryBytes) {
    Choice choice;
    switch (stored.state) {
    case StoredPresetFile::State::read:
        if (auto presets = parse(stored.bytes)) {
            choice.presets = std::move(*presets);
            choice.source = Source::storedFile;
            return choice;
        }
        choice.setStoredFileAside = true;
        choice.problem = "it is not a JSON array of presets";
        break;
    case StoredPresetFile::State::unreadable:
        choice.setStoredFileAside = true;
        choice.problem = "it cannot be read";
        break;
    case StoredPresetFile::State::absent:
        break;
    }
    if (auto bytes = factoryBytes ? factoryBytes() : std::nullopt) {
        if (auto presets = parse(*bytes)) {
            choice.presets = std::move(*presets);
            choice.source = Source::factoryList;
        }
    }
    return choice;
}
