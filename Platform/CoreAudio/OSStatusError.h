#pragma once

#include "CoreAudioTypes.h"

#include <stdexcept>
#include <string>

// The error a platform call throws when it fails with a status code (the status-code error domain).
class OSStatusError : public std::runtime_error {
public:
    explicit OSStatusError(OSStatus status, const std::string& text = {})
        : std::runtime_error(text.empty() ? "OSStatus error " + std::to_string(status) : text), status_(status) {}
    OSStatus status() const noexcept { return status_; }

private:
    OSStatus status_;
};
