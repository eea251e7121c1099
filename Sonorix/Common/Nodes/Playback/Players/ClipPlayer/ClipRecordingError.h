#pragma once

#include "LocalizedError.h"

#include <functional>
#include <optional>
#include <string>

// Why a clip could not be recorded. Bridged to the platform's error object, the domain is the type's qualified
// name and the code the case's position.
class ClipRecordingError : public LocalizedError {
public:
    enum Case { timingError = 0, invalidParameters = 1, clipIsEmpty = 2, formatError = 3 };

    ClipRecordingError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    bool operator==(const ClipRecordingError& other) const { return case_ == other.case_; }

    static constexpr const char* errorDomain = "Sonorix.ClipRecordingError";

    std::optional<std::string> errorDescription() const override;
    std::string domain() const override { return errorDomain; }
    int64_t code() const override { return case_; }
    std::string description() const override;

private:
    Case case_;
};

template <>
struct std::hash<ClipRecordingError> {
    std::size_t operator()(const ClipRecordingError& error) const noexcept {
        return std::hash<int>()(int(error.errorCase()));
    }
};
