#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>

class NSError;

// Base of every error the code throws as a value (the platform's error object, the framework's own
// errors). Catch `const LocalizedError&` to take any of them on one path; platform exceptions
// (NSException) are not errors and reach this path only through SXTry.
class LocalizedError : public std::exception {
public:
    using UserInfo = std::map<std::string, std::any>;

    // The texts a localized error may give; each is absent unless the error type provides it.
    virtual std::optional<std::string> errorDescription() const { return std::nullopt; }
    virtual std::optional<std::string> failureReason() const { return std::nullopt; }
    virtual std::optional<std::string> recoverySuggestion() const { return std::nullopt; }
    virtual std::optional<std::string> helpAnchor() const { return std::nullopt; }

    // The domain and code the error carries when bridged to the platform's error object.
    virtual std::string domain() const = 0;
    virtual int64_t code() const = 0;

    // errorDescription, or the platform's generic text naming domain and code.
    virtual std::string localizedDescription() const;
    // How the error prints in a log line.
    virtual std::string description() const = 0;

    // The platform's error object for this error: same domain and code, the texts in its user info.
    virtual NSError bridged() const;

    const char* what() const noexcept override;

private:
    mutable std::string what_;
};
