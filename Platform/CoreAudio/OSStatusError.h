#pragma once

#include "CoreAudioTypes.h"
#include "NSError.h"

#include <string>

// The error a platform call throws when it fails with a status code: the platform's error object in
// the status-code domain, so that every platform failure can be caught as `const NSError&` (or as
// `const LocalizedError&`). The text, when given, is its localized description.
class OSStatusError : public NSError {
public:
    explicit OSStatusError(OSStatus status, const std::string& text = {})
        : NSError(NSOSStatusErrorDomain, status, text.empty() ? UserInfo{} : UserInfo{{NSLocalizedDescriptionKey, text}}) {}
    OSStatus status() const noexcept { return OSStatus(code()); }
};
