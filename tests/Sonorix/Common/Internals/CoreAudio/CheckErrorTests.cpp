/*
 * Feeds status codes to CheckError and reads back what reached the log through an OSLogCapture.
 * loggedFor makes one call, insists on a single error entry, and splits it into message and
 * category. The tests then compare that pair with the table of named statuses or with the bare
 * number. The last test checks the silent paths: success, and logging switched off.
 */
#include "CheckError.h"
#include "SXLog.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

struct Row {
    OSStatus status;
    const char* text;
};

// Every named status; the CoreMIDI ones (-10844 ... -10830) go to "midi".
const Row rows[] = {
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

// The one entry CheckError wrote for `status`: its message (position stripped) and category.
std::pair<std::string, std::string> loggedFor(OSStatus status) {
    // A new capture for each call keeps entries from earlier statuses out of the count below.
    OSLogCapture capture;
    CheckError(status);
    const auto entries = capture.entries();
    EXPECT_EQ(entries.size(), 1u) << status;
    // ASSERT macros need a void function, so the empty case is left by hand before entries[0] is
    // read.
    if (entries.empty()) return {};
    // The position stands at both ends of the text.
    // "CheckError.cpp:CheckError(_:):12:kMIDIWrongThread (CheckError.cpp:CheckError(_:):12)" gives
    // the groups 12, kMIDIWrongThread and 12.
    static const std::regex line(R"(^CheckError\.cpp:CheckError\(_:\):(\d+):(.*) \(CheckError\.cpp:CheckError\(_:\):(\d+)\)$)");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(entries[0].text, match, line)) << entries[0].text;
    EXPECT_EQ(entries[0].type, OSLogType::error);
    // A full match holds four items, the whole text and three groups. After a failed match the raw
    // text is returned, so the caller's comparison shows it.
    if (match.size() < 4) return {entries[0].text, entries[0].category};
    EXPECT_EQ(match[1].str(), match[3].str());
    return {match[2].str(), entries[0].category};
}

}  // namespace

TEST(CheckError, EveryNamedStatusAndItsCategory) {
    // The loop below cannot notice a row that is gone, so the count is fixed here.
    ASSERT_EQ(std::size(rows), 46u);
    for (const auto& row : rows) {
        const bool midi = row.status >= -10844 && row.status <= -10830;
        EXPECT_EQ(loggedFor(row.status), std::make_pair(std::string(row.text), std::string(midi ? "midi" : "general")));
    }
}

TEST(CheckError, UnnamedStatusesAreLoggedAsNumbers) {
    // These are the gaps inside the named range, the neighbours of both its ends (-10880 and
    // -10829), and INT32_MIN, which has no positive counterpart in 32 bits.
    for (OSStatus status : {-10873, -10872, -10870, -10869, -10845, 1, -1, -10880, -10829, INT32_MIN})
        EXPECT_EQ(loggedFor(status), std::make_pair(std::to_string(status), std::string("general")));
}

TEST(CheckError, WritesNothingForSuccessOrWhileLoggingIsOff) {
    OSLogCapture capture;
    CheckError(0);
    // The switch is global to the process, so it is turned on again before the expectation; left
    // off, it would silence later tests.
    SXSettings::setEnableLogging(false);
    for (const auto& row : rows) CheckError(row.status);
    CheckError(-10873);
    SXSettings::setEnableLogging(true);
    EXPECT_TRUE(capture.entries().empty());
}
