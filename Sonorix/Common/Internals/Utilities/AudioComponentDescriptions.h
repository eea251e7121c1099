#pragma once

#include "CoreAudioTypes.h"

#include <string>

// The four UTF-8 bytes of a code packed first byte highest ("aufx" is 0x61756678). Text that is not
// exactly four bytes long gives 0.
uint32_t fourCC(const std::string& code);

// Component descriptions of the framework's own units (manufacturer "Snrx", sandbox-safe, mask 0) and of the
// platform's built-in effects (manufacturer "appl", flags 0).
namespace AUDescription {

AudioComponentDescription effect(const std::string& subType);
AudioComponentDescription effect(uint32_t subType);
AudioComponentDescription mixer(const std::string& subType);
AudioComponentDescription generator(const std::string& subType);
AudioComponentDescription instrument(const std::string& subType);
AudioComponentDescription typeSubType(uint32_t type, uint32_t subType);
AudioComponentDescription appleEffect(uint32_t subType);

}  // namespace AUDescription
