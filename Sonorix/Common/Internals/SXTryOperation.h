#pragma once

#include "NSException.h"

#include <functional>

// Runs `tryBlock`; when it raises a platform exception (NSException), hands it to `catchBlock` (when
// given) and returns normally. Any other exception passes through unchanged.
void SXTryOperation(const std::function<void()>& tryBlock, const std::function<void(const NSException&)>& catchBlock);
