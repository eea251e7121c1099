/*
 * Maps an error's stored case to text in two ways: errorDescription() gives the sentence meant for
 * people, description() the bare case name that log lines carry.
 */
#include "SXError.h"

std::optional<std::string> SXError::errorDescription() const {
    switch (case_) {
        case SonorixNotRunning: return "Sonorix is not currently running";
        case CouldNotOpenFile: return "Can't open file";
        case DeviceNotFound: return "Could not find the requested device";
        case Unexplained: return "I'm sorry Arlo, I'm afraid I can't do that";
    }
    // Reached only when case_ holds a value outside the four enumerators.
    return std::nullopt;
}

std::string SXError::description() const {
    switch (case_) {
        case SonorixNotRunning: return "SonorixNotRunning";
        case CouldNotOpenFile: return "CouldNotOpenFile";
        case DeviceNotFound: return "DeviceNotFound";
        case Unexplained: return "Unexplained";
    }
    return "SXError";
}
