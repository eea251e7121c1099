#pragma once

#include "SXAudioUnitBase.h"
#include "SXTable.h"

// Hands a node's waveform table to its unit's kernel, value by value (the unit's setupWaveform, then every value
// in order). A table with no values, or more than a signed 32-bit count can say, is refused with a log line and
// nothing is handed over: the kernel then has no table.
struct SXUnitWaveform {
    // True when the table was handed over.
    static bool handOver(SXAudioUnitBase& unit, const SXTable* table);
};
