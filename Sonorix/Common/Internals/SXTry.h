#pragma once

#include <functional>

// Runs `operation` on the calling thread. An exception it throws reaches the caller unchanged; a
// platform exception (NSException) raised inside it is thrown instead as an NSError in SXTryErrorDomain
// with code 0, the exception's description under NSLocalizedDescriptionKey, its reason (when it has
// one) under NSLocalizedFailureReasonErrorKey, and the exception itself under "exception".
void SXTry(const std::function<void()>& operation);

inline constexpr const char* SXTryErrorDomain = "org.subhowl.sonorix.error";
