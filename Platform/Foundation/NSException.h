#pragma once

#include <exception>
#include <string>

// The platform's exception: raised only where the platform itself raises one (an engine call on an
// unattached node, a refused format ...). Framework code turns it into a thrown error with SXTry.
class NSException : public std::exception {
public:
    NSException(std::string name, std::string reason);

    const std::string& name() const noexcept { return name_; }
    const std::string& reason() const noexcept { return reason_; }
    // "<name>: <reason>", as the platform prints an exception.
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Names the platform uses.
    static constexpr const char* internalInconsistencyException = "NSInternalInconsistencyException";
    static constexpr const char* invalidArgumentException = "NSInvalidArgumentException";
    static constexpr const char* genericException = "NSGenericException";

private:
    std::string name_;
    std::string reason_;
    std::string description_;
};
