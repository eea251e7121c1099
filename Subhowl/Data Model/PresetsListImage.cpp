#include "PresetsListImage.h"

#include <bit>
#include <cmath>
#include <cstdint>

PresetsListImage PresetsListImage::of(const std::vector<std::shared_ptr<SubhowlPreset>>& presets) {
    PresetsListImage image;
    image.entries_.reserve(presets.size());
    for (const auto& preset : presets)
        if (auto content = contentOf(*preset)) image.entries_.push_back({preset->uid(), preset->position(), std::move(*content)});
    return image;
}

std::optional<std::string> PresetsListImage::contentOf(const SubhowlPreset& preset) {
    // Every field of the preset's encoding but the position, in a fixed order, each text led by its length:
    // two presets read alike only when their encodings do. Written directly, as a long list has many presets.
    std::string content;
    content.reserve(128 + preset.parameterValues().size() * 32);
    const auto text = [&content](const std::string& value) {
        content += std::to_string(value.size());
        content += ':';
        content += value;
    };
    text(preset.uid());
    text(preset.name());
    text(preset.infoText());
    content += std::to_string(static_cast<int>(preset.modWheelDestination()));
    content += preset.isUser() ? "u" : "-";
    content += preset.isFavorite() ? "f" : "-";
    text(preset.version());
    text(preset.originalUid());
    for (const auto& pair : preset.parameterValues()) {
        if (!std::isfinite(pair->value())) return std::nullopt;  // such a preset cannot be written
        text(pair->identifier());
        content += std::to_string(std::bit_cast<std::uint32_t>(pair->value()));
        content += ';';
    }
    return content;
}
