/*
 * Hands a list file's bytes to PresetsListReader without a stop token.
 */
#include "PresetsListStartup.h"

#include "PresetsListReader.h"

std::optional<std::vector<std::shared_ptr<SubhowlPreset>>> PresetsListStartup::parse(const std::string& bytes) {
    return PresetsListReader::read(bytes);
}
