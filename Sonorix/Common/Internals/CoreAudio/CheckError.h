#pragma once

#include "NSError.h"

#include <optional>
#include <string>

// Logs a status code of the audio services by name: nothing for 0; a known code's name with the error
// type into "midi" (the CoreMIDI codes -10844 ... -10830) or "general"; any other code as its number
// alone into "general". Never fails; the caller goes on.
void CheckError(OSStatus error);

// The name CheckError logs for a status, none for an unnamed one.
std::optional<std::string> CheckErrorText(OSStatus error);
