// Preset list, preset and settings files come from the other deliverable or from an import: any bytes must
// read without a crash, and whatever was read must encode again or be refused cleanly.
#include "AppSetting.h"
#include "JSONFields.h"
#include "PresetsListStartup.h"
#include "SubhowlPreset.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto presets = PresetsListStartup::parse(bytes))
        for (const auto& preset : *presets) preset->dictionary();

    auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    // A list read element by element holds what reading it whole gives.
    const auto list = PresetsListStartup::parse(bytes);
    const bool isList = !json.is_discarded() && json.is_array();
    if (list.has_value() != isList || (list && list->size() != SubhowlPreset::presetsFromArray(json).size()))
        __builtin_trap();
    if (json.is_discarded()) return 0;
    SubhowlPreset::fromDictionary(json)->dictionary();
    SubhowlPreset::fromStateDictionary(json)->dictionary();
    AppSetting::fromDictionary(json)->encodedText();
    try {
        SubhowlPreset::decode(json);
    } catch (const JSONFields::DecodingError&) {
    }
    try {
        AppSetting::decode(json);
    } catch (const JSONFields::DecodingError&) {
    }
    return 0;
}
