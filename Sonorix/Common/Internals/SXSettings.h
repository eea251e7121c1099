#pragma once

#include "AVAudioFormat.h"
#include "AVAudioSession.h"
#include "OSLog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The framework's process-wide settings and its audio-session policy. Class-level only; nothing makes
// an instance. Clients write the settings at set-up; they may be read from any thread.
class SXSettings {
public:
    // A hardware buffer length of 2^rawValue samples, rawValue 5 ... 12 (32 ... 4096 samples).
    struct BufferLength {
        enum Value : int {
            samples32 = 5, samples64 = 6, samples128 = 7, samples256 = 8,
            samples512 = 9, samples1024 = 10, samples2048 = 11, samples4096 = 12,
        };
        constexpr BufferLength(Value value) : value_(value) {}
        // None outside 5 ... 12.
        static std::optional<BufferLength> make(int rawValue);

        constexpr int rawValue() const { return value_; }
        constexpr uint32_t samplesCount() const { return uint32_t(1) << value_; }
        // samplesCount / SXSettings::sampleRate() at the moment of reading.
        double duration() const;
        constexpr bool operator==(const BufferLength&) const = default;

    private:
        Value value_;
    };

    // The session category the framework asks for, raw values 0 ... 6.
    struct SessionCategory {
        enum Value : int {
            ambient = 0, soloAmbient = 1, playback = 2, record = 3, playAndRecord = 4,
            audioProcessing = 5,  // stands for solo ambient, like soloAmbient
            multiRoute = 6,
        };
        constexpr SessionCategory(Value value) : value_(value) {}
        // None outside 0 ... 6.
        static std::optional<SessionCategory> make(int rawValue);
        // The platform category for a plain integer; any value but 0, 2, 3, 4 and 6 is solo ambient.
        static AVAudioSessionCategory avCategory(int rawValue);

        constexpr int rawValue() const { return value_; }
        AVAudioSessionCategory avCategory() const { return avCategory(value_); }
        // The platform's name of the category ("AVAudioSessionCategoryPlayback").
        std::string description() const { return avCategory(); }
        constexpr bool operator==(const SessionCategory&) const = default;

    private:
        Value value_;
    };

    // Four kinds of ramp curve, raw values 0 ... 3; the nodes that take one give each its curve.
    struct RampType {
        enum Value : int { linear = 0, exponential = 1, logarithmic = 2, sCurve = 3 };
        constexpr RampType(Value value) : value_(value) {}
        static std::optional<RampType> make(int rawValue);
        constexpr int rawValue() const { return value_; }
        constexpr bool operator==(const RampType&) const = default;

    private:
        Value value_;
    };

    // The framework's reverse-domain identifier: the log subsystem and the prefix of engine notifications.
    static const std::string& frameworkIdentifier();

    // --- The shared audio format ---
    static double sampleRate();
    static void setSampleRate(double sampleRate);
    static AVAudioChannelCount channelCount();
    static void setChannelCount(AVAudioChannelCount count);
    // The standard format at 44100 Hz with 2 channels, or the empty format if the platform refuses it.
    static const AVAudioFormat& defaultAudioFormat();
    static AVAudioFormat audioFormat();
    // Asks the session for the new format's sample rate; a refusal is logged and the format stays.
    static void setAudioFormat(const AVAudioFormat& format);

    static bool audioInputEnabled() { return audioInputEnabled_; }
    static void setAudioInputEnabled(bool value) { audioInputEnabled_ = value; }
    static double rampDuration() { return rampDuration_; }
    static void setRampDuration(double value) { rampDuration_ = value; }
    static bool notificationsEnabled() { return notificationsEnabled_; }
    static void setNotificationsEnabled(bool value) { notificationsEnabled_ = value; }
    static BufferLength bufferLength() { return BufferLength(bufferLength_.load()); }
    static void setBufferLength(BufferLength value) { bufferLength_ = BufferLength::Value(value.rawValue()); }
    static BufferLength recordingBufferLength() { return BufferLength(recordingBufferLength_.load()); }
    static void setRecordingBufferLength(BufferLength value) {
        recordingBufferLength_ = BufferLength::Value(value.rawValue());
    }
    static bool fixTruncatedRecordings() { return fixTruncatedRecordings_; }
    static void setFixTruncatedRecordings(bool value) { fixTruncatedRecordings_ = value; }
    static bool enableLogging() { return enableLogging_; }
    static void setEnableLogging(bool value) { enableLogging_ = value; }
    static bool allowHapticsAndSystemSoundsDuringRecording() { return allowHaptics_; }
    // Also hands the value to the session at once; a refusal is logged and the setting stays.
    static void setAllowHapticsAndSystemSoundsDuringRecording(bool value);
    static bool disableAVAudioSessionCategoryManagement() { return disableCategoryManagement_; }
    static void setDisableAVAudioSessionCategoryManagement(bool value) { disableCategoryManagement_ = value; }
    static bool disableAudioSessionDeactivationOnStop() { return disableDeactivationOnStop_; }
    static void setDisableAudioSessionDeactivationOnStop(bool value) { disableDeactivationOnStop_ = value; }
    static bool enableRouteChangeHandling() { return enableRouteChangeHandling_; }
    static void setEnableRouteChangeHandling(bool value) { enableRouteChangeHandling_ = value; }
    static bool enableCategoryChangeHandling() { return enableCategoryChangeHandling_; }
    static void setEnableCategoryChangeHandling(bool value) { enableCategoryChangeHandling_ = value; }
    static bool playbackWhileMuted() { return playbackWhileMuted_; }
    static void setPlaybackWhileMuted(bool value) { playbackWhileMuted_ = value; }
    static bool mixWithOthers() { return mixWithOthers_; }
    static void setMixWithOthers(bool value) { mixWithOthers_ = value; }
    static bool defaultToSpeaker() { return defaultToSpeaker_; }
    static void setDefaultToSpeaker(bool value) { defaultToSpeaker_ = value; }
    static bool useBluetooth() { return useBluetooth_; }
    static void setUseBluetooth(bool value) { useBluetooth_ = value; }
    static bool allowAirPlay() { return allowAirPlay_; }
    static void setAllowAirPlay(bool value) { allowAirPlay_ = value; }
    static AVAudioSessionCategoryOptions bluetoothOptions() { return {bluetoothOptions_.load()}; }
    static void setBluetoothOptions(AVAudioSessionCategoryOptions value) { bluetoothOptions_ = value.rawValue; }
    static bool enableEchoCancellation() { return enableEchoCancellation_; }
    static void setEnableEchoCancellation(bool value) { enableEchoCancellation_ = value; }

    // The session's I/O buffer duration in force; writing asks the session for it (a refusal is logged).
    static double ioBufferDuration();
    static void setIoBufferDuration(double duration);

    // Read once from the main bundle's information dictionary: "UIBackgroundModes" lists "audio".
    static bool appSupportsBackgroundAudio();
    static std::shared_ptr<AVAudioSession> session();
    // True when an output of the current route is headphones or Bluetooth (hands-free or A2DP).
    static bool headPhonesPlugged();

    // --- The session policy ---
    // Sets category (default mode) and options, the haptics setting, the preferred I/O buffer duration of
    // bufferLength, and activates the session; does nothing when category management is disabled. Throws
    // the error of a refused category, buffer duration or activation, after logging it in "settings".
    static void setSession(SessionCategory category, AVAudioSessionCategoryOptions options);
    static SessionCategory computedSessionCategory();
    static AVAudioSessionCategoryOptions computedSessionOptions();

    // The four log categories.
    static const OSLog& general();
    static const OSLog& settings();
    static const OSLog& midi();
    static const OSLog& fileHandling();

    // Every stored setting back to its default and the values made once forgotten, so that a test starts
    // from a fresh process's settings. Touches no session.
    static void restoreDefaults();

private:
    static inline std::atomic<bool> audioInputEnabled_{false};
    static inline std::atomic<double> rampDuration_{0.0002};
    static inline std::atomic<bool> notificationsEnabled_{false};
    static inline std::atomic<BufferLength::Value> bufferLength_{BufferLength::samples1024};
    static inline std::atomic<BufferLength::Value> recordingBufferLength_{BufferLength::samples1024};
    static inline std::atomic<bool> fixTruncatedRecordings_{false};
    static inline std::atomic<bool> enableLogging_{true};
    static inline std::atomic<bool> allowHaptics_{false};
    static inline std::atomic<bool> disableCategoryManagement_{false};
    static inline std::atomic<bool> disableDeactivationOnStop_{false};
    static inline std::atomic<bool> enableRouteChangeHandling_{true};
    static inline std::atomic<bool> enableCategoryChangeHandling_{true};
    static inline std::atomic<bool> playbackWhileMuted_{false};
    static inline std::atomic<bool> mixWithOthers_{true};
    static inline std::atomic<bool> defaultToSpeaker_{false};
    static inline std::atomic<bool> useBluetooth_{false};
    static inline std::atomic<bool> allowAirPlay_{false};
    static inline std::atomic<uint32_t> bluetoothOptions_{0};
    static inline std::atomic<bool> enableEchoCancellation_{false};
};
