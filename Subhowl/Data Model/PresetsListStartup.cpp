#include "PresetsListStartup.h"

std::optional<std::vector<std::shared_ptr<SubhowlPreset>>> PresetsListStartup::parse(const std::string& bytes) {
    auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    return SubhowlPreset::presetsFromArray(json);
}
