#pragma once

#include "LocalizedError.h"

#include <cstdint>
#include <string>

// Status codes of the platform's audio services: signed 32 bits, 0 for success.
using OSStatus = int32_t;

// User-info keys and domains the platform defines.
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* NSLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr int64_t NSURLErrorCannotCreateFile = -3000;

// The platform's error object: a domain, a code and a user-info dictionary. Thrown by value.
class NSError : public LocalizedError {
public:
    NSError(std::string domain, int64_t code, UserInfo userInfo = {});

    // An error in NSOSStatusErrorDomain for a status code, with an optional description.
    static NSError withStatus(OSStatus status, const std::string& description = {});
    // An error in NSPOSIXErrorDomain for an errno value, described by the system's text.
    static NSError withErrno(int errnoValue, const std::string& context = {});

    std::string domain() const override { return domain_; }
    int64_t code() const override { return code_; }
    const UserInfo& userInfo() const { return userInfo_; }

    // The text under `key` when present and a string.
    std::optional<std::string> stringValue(const std::string& key) const;

    // The description key when present, else "The operation couldn't be completed. (<domain> error <code>.)".
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;
    // "Error Domain=<domain> Code=<code> "<localized description>" UserInfo={<key>=<text>, ...}"
    std::string description() const override;
    NSError bridged() const override { return *this; }

private:
    std::string domain_;
    int64_t code_;
    UserInfo userInfo_;
};
