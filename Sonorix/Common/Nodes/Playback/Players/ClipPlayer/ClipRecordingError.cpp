/*
 * Supplies two texts per error case, a readable one for users and the bare case name; the returns
 * after the switches serve only a value cast from outside the enumeration.
 */
#include "ClipRecordingError.h"

std::optional<std::string> ClipRecordingError::errorDescription() const {
    switch (case_) {
        case timingError: return "Timing Error";
        case invalidParameters: return "Invalid Parameters";
        case clipIsEmpty: return "Clip is empty";
        case formatError: return "Invalid format";
    }
    return std::nullopt;
}

std::string ClipRecordingError::description() const {
    switch (case_) {
        case timingError: return "timingError";
        case invalidParameters: return "invalidParameters";
        case clipIsEmpty: return "clipIsEmpty";
        case formatError: return "formatError";
    }
    return "ClipRecordingError";
}
