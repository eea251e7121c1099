#pragma once

#include "LocalizedError.h"

#include <optional>
#include <string>

// The framework's own errors. Bridged to the platform's error object, the domain is the type's
// qualified name and the code the case's position.
class SXError : public LocalizedError {
public:
    enum Case { SonorixNotRunning = 0, CouldNotOpenFile = 1, DeviceNotFound = 2, Unexplained = 3 };

    SXError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    bool operator==(const SXError& other) const { return case_ == other.case_; }

    static constexpr const char* errorDomain = "Sonorix.SXError";

    std::optional<std::string> errorDescription() const override;
    std::string domain() const override { return errorDomain; }
    int64_t code() const override { return case_; }
    // The case's name, as the error prints in a log line.
    std::string description() const override;

private:
    Case case_;
};
