/*
 * Formats a note as labelled lines, with SXLogText rendering the beat values and no trailing
 * newline.
 */
#include "SXMIDINoteData.h"

#include "SXLogText.h"

std::string SXMIDINoteData::description() const {
    return "note: " + std::to_string(noteNumber) + "\nvelocity: " + std::to_string(velocity) +
           "\nchannel: " + std::to_string(channel) + "\nduration: " + SXLogText(duration.beats) +
           "\nposition: " + SXLogText(position.beats);
}
