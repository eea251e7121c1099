/*
 * Defines the plain values that pass between the audio session, its callers and the device layer.
 * Categories, modes and port types are strings compared by their text, and options are bit sets in
 * small structs. A route holds ports and a port may hold data sources, all by value, so a copy
 * shares nothing with the session it came from. Equality is memberwise throughout, while the
 * session recognises a port by its UID.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Values the audio session deals in, named as the platform names them.

using AVAudioSessionCategory = std::string;
// AVAudioSession::setCategory() accepts these six texts and refuses any other.
inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
inline constexpr const char* AVAudioSessionCategoryMultiRoute = "AVAudioSessionCategoryMultiRoute";

using AVAudioSessionMode = std::string;
// Unlike categories, modes are not checked by the session, so a text not named here is stored too.
inline constexpr const char* AVAudioSessionModeDefault = "AVAudioSessionModeDefault";
inline constexpr const char* AVAudioSessionModeMeasurement = "AVAudioSessionModeMeasurement";

// A set of category options; the values are the platform's option bits.
struct AVAudioSessionCategoryOptions {
    uint32_t rawValue = 0;

    // Each option is one bit, so they combine with |: 1 | 4 | 32 is 37. Bits without a name here
    // are kept as well, since nothing masks the raw value.
    static constexpr uint32_t mixWithOthers = 1;
    static constexpr uint32_t duckOthers = 2;
    static constexpr uint32_t allowBluetooth = 4;
    static constexpr uint32_t defaultToSpeaker = 8;
    static constexpr uint32_t allowBluetoothA2DP = 32;
    static constexpr uint32_t allowAirPlay = 64;

    constexpr AVAudioSessionCategoryOptions() = default;
    // Not explicit on purpose of use: the constants above are plain integers, and this lets them
    // be passed wherever a set is expected, as in contains(duckOthers).
    constexpr AVAudioSessionCategoryOptions(uint32_t raw) : rawValue(raw) {}

    constexpr bool isEmpty() const { return rawValue == 0; }
    // True only when all bits of the other set are present: 37 contains 5 (37 & 5 is 5) but not 6
    // (37 & 6 is 4). The empty set is contained in every set.
    constexpr bool contains(AVAudioSessionCategoryOptions other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr void insert(AVAudioSessionCategoryOptions other) { rawValue |= other.rawValue; }
    constexpr AVAudioSessionCategoryOptions operator|(AVAudioSessionCategoryOptions other) const {
        return {rawValue | other.rawValue};
    }
    constexpr bool operator==(const AVAudioSessionCategoryOptions&) const = default;

    // "AVAudioSessionCategoryOptions(rawValue: 37)"
    std::string description() const {
        return "AVAudioSessionCategoryOptions(rawValue: " + std::to_string(rawValue) + ")";
    }
};

// An aggregate without a converting constructor, so a bare integer does not turn into it; braces
// are needed, as in {1}.
struct AVAudioSessionSetActiveOptions {
    uint32_t rawValue = 0;
    static constexpr uint32_t notifyOthersOnDeactivation = 1;
};

using AVAudioSessionPort = std::string;
// Port type texts differ from their constants' names, so compare with the constant and not with
// its spelling.
inline constexpr const char* AVAudioSessionPortBuiltInMic = "MicrophoneBuiltIn";
inline constexpr const char* AVAudioSessionPortHeadsetMic = "MicrophoneWired";
inline constexpr const char* AVAudioSessionPortLineIn = "LineIn";
inline constexpr const char* AVAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* AVAudioSessionPortBuiltInReceiver = "Receiver";
inline constexpr const char* AVAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* AVAudioSessionPortLineOut = "LineOut";
inline constexpr const char* AVAudioSessionPortBluetoothHFP = "BluetoothHFP";
inline constexpr const char* AVAudioSessionPortBluetoothA2DP = "BluetoothA2DPOutput";
inline constexpr const char* AVAudioSessionPortUSBAudio = "USBAudio";

// One data source of a port (a microphone of several on one device, for instance).
struct AVAudioSessionDataSourceDescription {
    int64_t dataSourceID = 0;
    std::string dataSourceName;
    // Both the ID and the name must match; the session uses this to decide whether a port offers a
    // source.
    bool operator==(const AVAudioSessionDataSourceDescription&) const = default;
};

// One input or output of the device.
struct AVAudioSessionPortDescription {
    AVAudioSessionPort portType;
    std::string portName;
    // The key by which the session finds a port in its list of available inputs; names and types
    // play no part in that.
    std::string UID;
    // None means the port gives no list of sources. The session then refuses any source for it, as
    // it does for an empty list.
    std::optional<std::vector<AVAudioSessionDataSourceDescription>> dataSources;
    std::optional<AVAudioSessionDataSourceDescription> selectedDataSource;
    // Includes the selected data source, so the same port before and after a selection compares
    // unequal.
    bool operator==(const AVAudioSessionPortDescription&) const = default;
};

// The order of the inputs matters: without a preferred input, the session takes the first one as
// the port whose data sources can be chosen.
struct AVAudioSessionRouteDescription {
    std::vector<AVAudioSessionPortDescription> inputs;
    std::vector<AVAudioSessionPortDescription> outputs;
    bool operator==(const AVAudioSessionRouteDescription&) const = default;
};

// The route-change notification, posted on the default notification centre with the session as sender.
// Its user info holds the reason under AVAudioSessionRouteChangeReasonKey as an `unsigned long`, and the
// route before the change under AVAudioSessionRouteChangePreviousRouteKey.
inline constexpr const char* AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
inline constexpr const char* AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
inline constexpr const char* AVAudioSessionRouteChangePreviousRouteKey = "AVAudioSessionRouteChangePreviousRouteKey";

// The underlying type is the one the notification carries. The values are fixed numbers with a gap
// at 5, because the device link casts the device's integer reasons straight to this type.
enum class AVAudioSessionRouteChangeReason : unsigned long {
    unknown = 0,
    newDeviceAvailable = 1,
    oldDeviceUnavailable = 2,
    categoryChange = 3,
    override = 4,
    wakeFromSleep = 6,
    noSuitableRouteForCategory = 7,
    routeConfigurationChange = 8,
};
