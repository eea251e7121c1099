/*
 * Checks a waveform table and then copies it into an audio unit, sizing the unit's waveform before
 * writing the values by index.
 */
#include "SXUnitWaveform.h"

#include "SXLog.h"

#include <cstdint>
#include <limits>

bool SXUnitWaveform::handOver(SXAudioUnitBase& unit, const SXTable* table) {
    if (!table || table->count() == 0) {
        SXLog("The waveform table is empty: the node has no waveform");
        return false;
    }
    // The count is narrowed to int32_t below, so a larger one has to stop here.
    if (table->count() > std::numeric_limits<int32_t>::max()) {
        SXLog("The waveform table has too many values: the node has no waveform");
        return false;
    }
    unit.setupWaveform(int32_t(table->count()));
    for (int64_t i = 0; i < table->count(); ++i) unit.setWaveformValue((*table)[i], uint32_t(i));
    return true;
}
