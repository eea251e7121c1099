#pragma once

#include "SXOperation.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The programs the operation nodes run, made from what their closures return.
struct SXOperationPrograms {
    // With 2 channels the second operation's program, one space and the first's (the first's value ends on top,
    // channel 0); otherwise the first's. None when too few operations were given.
    static std::optional<std::string> forChannels(const std::vector<std::shared_ptr<SXOperation>>& operations,
                                                  int channelCount);
    // A mono operation's program and " dup ", a stereo one's and " swap " (both channels filled, channel 0 on
    // top); none for anything else.
    static std::optional<std::string> forOperation(const std::shared_ptr<SXComputedParameter>& operation);
};
