#pragma once

#include <exception>
#include <string>

// The platform's exception: raised only where the platform itself raises one (an engine call on an
// unattached node, a refused format ...). Framework code turns it into a thrown error with SXTry.
class NSException : public std::exception {
public:
    NSException(std::string name, std::string reason);
    // An exception raised without a reason.
    explicit NSException(std::string name);

    const std::string& name() const noexcept { return name_; }
    // The reason, empty when the exception was raised without one (see hasReason).
    const std::string& reason() const noexcept { return reason_; }
    bool hasReason() const noexcept { return hasReason_; }
    // "<name>: <reason>", or the name alone without a reason.
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Names the platform uses.
    static constexpr const char* internalInconsistencyException = "NSInternalInconsistencyException";
    static constexpr const char* invalidArgumentException = "NSInvalidArgumentException";
    static constexpr const char* genericException = "NSGenericException";
    static constexpr const char* unknownKeyException = "NSUnknownKeyException";

private:
    std::string name_;
    std::string reason_;
    bool hasReason_ = true;
    std::string description_;
};
