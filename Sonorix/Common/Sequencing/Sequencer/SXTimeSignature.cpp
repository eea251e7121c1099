/*
 * Formats a time signature as text, so a bottom value stored as 3 prints as 8.
 */
#include "SXTimeSignature.h"

std::string SXTimeSignature::description() const {
    return std::to_string(topValue) + "/" + std::to_string(noteValue(bottomValue));
}
