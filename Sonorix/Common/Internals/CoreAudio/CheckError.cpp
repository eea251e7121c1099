/*
 * Turns status codes of the audio services into log entries. CheckErrorText looks a code up in a
 * fixed table without logging; CheckError uses it, then picks the log by the code's range, or logs
 * the bare number when there is no name. Nothing is returned or thrown by CheckError, so a caller
 * that must stop on an error has to test the status itself.
 */
#include "CheckError.h"

#include "SXLog.h"

#include <map>

namespace {

// The table is built on the first call, which C++ guarantees to happen once even with several
// threads, and works during static initialisation too. A code listed twice would keep one entry
// without any compile error.
const std::map<OSStatus, const char*>& statusTexts() {
    static const std::map<OSStatus, const char*> texts{
        {-10879, "kAudioUnitErr_InvalidProperty"},
        {-10878, "kAudioUnitErr_InvalidParameter"},
        {-10877, "kAudioUnitErr_InvalidElement"},
        {-10876, "kAudioUnitErr_NoConnection"},
        {-10875, "kAudioUnitErr_FailedInitialization"},
        {-10874, "kAudioUnitErr_TooManyFramesToProcess"},
        {-10871, "kAudioUnitErr_InvalidFile"},
        {-10868, "kAudioUnitErr_FormatNotSupported"},
        {-10867, "kAudioUnitErr_Uninitialized"},
        {-10866, "kAudioUnitErr_InvalidScope"},
        {-10865, "kAudioUnitErr_PropertyNotWritable"},
        {-10864, "kAUGraphErr_InvalidAudioUnit"},
        {-10863, "kAUGraphErr_CannotDoInCurrentContext"},
        {-10862, "kAUGraphErr_OutputNodeErr"},
        {-10861, "kAUGraphErr_InvalidConnection"},
        {-10860, "kAUGraphErr_NodeNotFound"},
        {-10859, "kAudioToolboxErr_TrackIndexError"},
        {-10858, "kAudioToolboxErr_TrackNotFound"},
        {-10857, "kAudioToolboxErr_EndOfTrack"},
        {-10856, "kAudioToolboxErr_StartOfTrack"},
        {-10855, "kAudioToolboxErr_IllegalTrackDestination"},
        {-10854, "kAudioToolboxErr_NoSequence"},
        {-10853, "kAudioToolboxErr_InvalidEventType"},
        {-10852, "kAudioToolboxErr_InvalidPlayerState"},
        {-10851, "kAudioUnitErr_InvalidPropertyValue"},
        {-10850, "kAudioUnitErr_PropertyNotInUse"},
        {-10849, "kAudioUnitErr_Initialized"},
        {-10848, "kAudioUnitErr_InvalidOfflineRender"},
        {-10847, "kAudioUnitErr_Unauthorized"},
        {-10846, "kAudioToolboxErr_InvalidSequenceType"},
        {-10844, "kMIDINotPermitted: Have you enabled the audio background mode in your ios app?"},
        {-10843, "kMIDIIDNotUnique"},
        {-10842, "kMIDIObjectNotFound"},
        {-10841, "kMIDIWrongThread"},
        {-10840, "kMIDISetupFormatErr"},
        {-10839, "kMIDIServerStartErr"},
        {-10838, "kMIDIMessageSendErr"},
        {-10837, "kMIDINoCurrentSetup"},
        {-10836, "kMIDIWrongPropertyType"},
        {-10835, "kMIDIUnknownProperty"},
        {-10834, "kMIDIUnknownEndpoint"},
        {-10833, "kMIDINoConnection"},
        {-10832, "kMIDIWrongEndpointType"},
        {-10831, "kMIDIInvalidPort"},
        {-10830, "kMIDIInvalidClient"},
        {-50, "kAudio_ParamError"},
    };
    return texts;
}

// Both ends are included, and the codes are negative, so the lower bound is the larger number:
// -10844 and -10830 pass, -10846 does not.
bool isMIDIStatus(OSStatus error) { return error >= -10844 && error <= -10830; }

}  // namespace

std::optional<std::string> CheckErrorText(OSStatus error) {
    auto it = statusTexts().find(error);
    // Zero is not in the table, so success gives none just as an unnamed code does.
    if (it == statusTexts().end()) return std::nullopt;
    return std::string(it->second);
}

void CheckError(OSStatus error) {
    if (error == 0) return;
    // The file and line below are also those of this function, so the entries do not show who
    // called it.
    static constexpr const char* function = "CheckError(_:)";
    if (auto text = CheckErrorText(error)) {
        const OSLog& log = isMIDIStatus(error) ? SXSettings::midi() : SXSettings::general();
        SXLogAt(__FILE__, function, __LINE__, log, OSLogType::error, *text);
        return;
    }
    // For example, -10845 has no name and arrives here as a number.
    SXLogAt(__FILE__, function, __LINE__, SXSettings::general(), OSLogType::error, error);
}
