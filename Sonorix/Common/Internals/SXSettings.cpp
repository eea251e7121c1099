/*
 * Keeps the process-wide audio settings and applies them to the platform's audio session. The
 * shared format and the background-audio answer are optionals behind their own mutexes, filled on
 * first read; the other settings are atomics. Storing or resetting the format also publishes its
 * rate to SXRenderSampleRate, so render code can read it without a lock. The computed category and
 * options are derived from the settings at each call, and setSession applies whatever pair its
 * caller passes, so a changed policy setting reaches the session only through a new setSession
 * call.
 */
#include "SXSettings.h"

#include "Bundle.h"
#include "SXLog.h"
#include "SXRenderSampleRate.h"
#include "SXTry.h"

#include <cmath>
#include <mutex>

namespace {

// Held while currentFormat and SXRenderSampleRate are written together, so that two concurrent
// writers cannot leave them with different rates.
std::mutex formatMutex;
std::optional<AVAudioFormat> currentFormat;  // none until first use: then the default format

std::mutex backgroundAudioMutex;
std::optional<bool> backgroundAudio;  // worked out once, on first read

// Callers get a value even when the platform makes no format for the pair; the empty one then
// carries the refusal on as its sample rate.
AVAudioFormat standardFormatOrEmpty(double sampleRate, AVAudioChannelCount channels) {
    return AVAudioFormat::standardFormat(sampleRate, channels).value_or(AVAudioFormat());
}

// A missing key or a value that is not an array counts as no. One entry that is not a string makes
// the whole list a no, even after a match: ["audio", 3] gives false, which is why the loop does
// not return as soon as it finds "audio".
bool listsAudioBackgroundMode(const std::optional<nlohmann::json>& modes) {
    if (!modes || !modes->is_array()) return false;
    bool audio = false;
    for (const auto& mode : *modes) {
        if (!mode.is_string()) return false;  // not a list of strings
        if (mode.get<std::string>() == "audio") audio = true;
    }
    return audio;
}

}  // namespace

// --- Enumerations ---

std::optional<SXSettings::BufferLength> SXSettings::BufferLength::make(int rawValue) {
    // The enumerators run without gaps, so testing the two ends is enough to make the cast valid:
    // 4 gives none, 12 gives 4096 samples.
    if (rawValue < samples32 || rawValue > samples4096) return std::nullopt;
    return BufferLength(Value(rawValue));
}

// 1024 samples at 44100 Hz last about 0.0232 s. A sample rate of 0 gives infinity, which
// setSession tests for before it uses the result.
double SXSettings::BufferLength::duration() const { return double(samplesCount()) / SXSettings::sampleRate(); }

std::optional<SXSettings::SessionCategory> SXSettings::SessionCategory::make(int rawValue) {
    if (rawValue < ambient || rawValue > multiRoute) return std::nullopt;
    return SessionCategory(Value(rawValue));
}

AVAudioSessionCategory SXSettings::SessionCategory::avCategory(int rawValue) {
    switch (rawValue) {
        case ambient: return AVAudioSessionCategoryAmbient;
        case playback: return AVAudioSessionCategoryPlayback;
        case record: return AVAudioSessionCategoryRecord;
        case playAndRecord: return AVAudioSessionCategoryPlayAndRecord;
        case multiRoute: return AVAudioSessionCategoryMultiRoute;
        default: return AVAudioSessionCategorySoloAmbient;
    }
}

std::optional<SXSettings::RampType> SXSettings::RampType::make(int rawValue) {
    if (rawValue < linear || rawValue > sCurve) return std::nullopt;
    return RampType(Value(rawValue));
}

// --- Identity and log categories ---

const std::string& SXSettings::frameworkIdentifier() {
    // Built on the first call, so the log categories below can use it whatever the order in which
    // static objects are initialised.
    static const std::string identifier = "org.subhowl.sonorix";
    return identifier;
}

const OSLog& SXSettings::general() {
    static const OSLog log(frameworkIdentifier(), "general");
    return log;
}

const OSLog& SXSettings::settings() {
    static const OSLog log(frameworkIdentifier(), "settings");
    return log;
}

const OSLog& SXSettings::midi() {
    static const OSLog log(frameworkIdentifier(), "midi");
    return log;
}

const OSLog& SXSettings::fileHandling() {
    static const OSLog log(frameworkIdentifier(), "fileHandling");
    return log;
}

// --- The shared audio format ---

const AVAudioFormat& SXSettings::defaultAudioFormat() {
    // The result of the first call is kept for the life of the process, an empty format included.
    static const AVAudioFormat format = standardFormatOrEmpty(44100, 2);
    return format;
}

// Returns a copy, since a reference to currentFormat could be read after the lock is gone.
AVAudioFormat SXSettings::audioFormat() {
    std::lock_guard lock(formatMutex);
    if (!currentFormat) currentFormat = defaultAudioFormat();
    return *currentFormat;
}

void SXSettings::setAudioFormat(const AVAudioFormat& format) {
    {
        // The lock ends before the session is called: the mutex is not recursive, so anything in
        // that call that read sampleRate() on this thread would otherwise lock it twice.
        std::lock_guard lock(formatMutex);
        currentFormat = format;
        SXRenderSampleRate::set(format.sampleRate());
    }
    try {
        session()->setPreferredSampleRate(format.sampleRate());
    } catch (const LocalizedError& error) {
        SXLogTo(settings(), OSLogType::error, "Could not set preferred sample rate to " + SXLogText(format.sampleRate()) +
                                                  " " + error.localizedDescription());
    }
}

double SXSettings::sampleRate() { return audioFormat().sampleRate(); }

// Builds a new standard format and carries over only the channel count: 48000 on the default
// format gives 48000 Hz with 2 channels.
void SXSettings::setSampleRate(double sampleRate) { setAudioFormat(standardFormatOrEmpty(sampleRate, channelCount())); }

AVAudioChannelCount SXSettings::channelCount() { return audioFormat().channelCount(); }

void SXSettings::setChannelCount(AVAudioChannelCount count) { setAudioFormat(standardFormatOrEmpty(sampleRate(), count)); }

// --- Settings handed to the session ---

void SXSettings::setAllowHapticsAndSystemSoundsDuringRecording(bool value) {
    // Stored before the session is asked, so that a later setSession tries the value again even if
    // it is refused now.
    allowHaptics_ = value;
    try {
        session()->setAllowHapticsAndSystemSoundsDuringRecording(value);
    } catch (const LocalizedError& error) {
        SXLogTo(settings(), OSLogType::error, std::string("Could not set allow haptics to ") + (value ? "true" : "false") +
                                                  " " + error.localizedDescription());
    }
}

double SXSettings::ioBufferDuration() { return session()->ioBufferDuration(); }

void SXSettings::setIoBufferDuration(double duration) {
    if (!std::isfinite(duration)) {
        // The session is never handed a duration that is not finite.
        SXLogTo(settings(), OSLogType::error,
                "Could not set the preferred IO buffer duration to " + SXLogText(duration) + ": not a finite duration");
        return;
    }
    try {
        // The duration is not stored here; a later setSession asks for the duration of
        // bufferLength and so replaces this request.
        session()->setPreferredIOBufferDuration(duration);
    } catch (const LocalizedError& error) {
        SXLogTo(settings(), OSLogType::error,
                "Could not set the preferred IO buffer duration to " + SXLogText(duration) + ": " + error.description());
    }
}

bool SXSettings::appSupportsBackgroundAudio() {
    // Held across the bundle read, so that threads arriving together on first use do the work
    // once.
    std::lock_guard lock(backgroundAudioMutex);
    if (!backgroundAudio) backgroundAudio = listsAudioBackgroundMode(Bundle::main()->objectForInfoDictionaryKey("UIBackgroundModes"));
    return *backgroundAudio;
}

std::shared_ptr<AVAudioSession> SXSettings::session() {
    static const std::shared_ptr<AVAudioSession> shared = AVAudioSession::sharedInstance();
    return shared;
}

bool SXSettings::headPhonesPlugged() {
    for (const auto& output : session()->currentRoute().outputs)
        if (output.portType == AVAudioSessionPortHeadphones || output.portType == AVAudioSessionPortBluetoothHFP ||
            output.portType == AVAudioSessionPortBluetoothA2DP)
            return true;
    return false;
}

// --- The session policy ---

SXSettings::SessionCategory SXSettings::computedSessionCategory() {
    // Input is tested first because plain playback cannot record: with both settings on, the
    // result is playAndRecord.
    if (audioInputEnabled()) return SessionCategory::playAndRecord;
    if (playbackWhileMuted()) return SessionCategory::playback;
    return SessionCategory::ambient;
}

AVAudioSessionCategoryOptions SXSettings::computedSessionOptions() {
    AVAudioSessionCategoryOptions options;
    if (mixWithOthers()) options.insert(AVAudioSessionCategoryOptions::mixWithOthers);
    // Without input the options are mixWithOthers or nothing; the Bluetooth, AirPlay and speaker
    // settings count only when input is enabled.
    if (!audioInputEnabled()) return options;
    // An explicit set replaces the useBluetooth pair and is not merged with it, so a caller can
    // ask for A2DP alone even while useBluetooth is on.
    if (!bluetoothOptions().isEmpty())
        options.insert(bluetoothOptions());
    else if (useBluetooth())
        options.insert(AVAudioSessionCategoryOptions::allowBluetooth | AVAudioSessionCategoryOptions::allowBluetoothA2DP);
    if (allowAirPlay()) options.insert(AVAudioSessionCategoryOptions::allowAirPlay);
    if (defaultToSpeaker()) options.insert(AVAudioSessionCategoryOptions::defaultToSpeaker);
    return options;
}

// The steps run in the order category, haptics, buffer duration, activation. Nothing is rolled
// back: a throw leaves the earlier steps in force and the activation not done.
void SXSettings::setSession(SessionCategory category, AVAudioSessionCategoryOptions options) {
    if (disableAVAudioSessionCategoryManagement()) return;
    const auto session = SXSettings::session();

    try {
        // SXTry turns a platform exception raised by the session into an NSError, so that it can
        // be logged and rethrown like an ordinary refusal.
        SXTry([&] { session->setCategory(category.avCategory(), AVAudioSessionModeDefault, options); });
    } catch (const LocalizedError& error) {
        SXLogTo(settings(), OSLogType::error,
                "Cannot set AVAudioSession Category to " + category.description() + " with options: " +
                    options.description() + " " + error.localizedDescription());
        throw;
    }

    // A refusal here does not stop the set-up, unlike in the other steps.
    try {
        session->setAllowHapticsAndSystemSoundsDuringRecording(allowHapticsAndSystemSoundsDuringRecording());
    } catch (const LocalizedError& error) {
        SXLogTo(settings(), OSLogType::error, "Could not allow haptics: " + error.description());
    }

    // Read once, so that the duration asked for and the sample count in the log belong to the same
    // setting even if another thread changes it meanwhile.
    const BufferLength length = bufferLength();
    const double duration = length.duration();
    // This case is logged without a throw, and the session is still activated below.
    if (!std::isfinite(duration) || duration <= 0) {
        // Without a usable sample rate (a refused format leaves it 0) there is no buffer duration to ask for.
        SXLogTo(settings(), OSLogType::error,
                "Cannot set Preferred IO Buffer Duration to " + SXLogText(duration) + " ( = " +
                    std::to_string(length.samplesCount()) + " samples) due to the sample rate " +
                    SXLogText(sampleRate()));
    } else {
        try {
            SXTry([&] { session->setPreferredIOBufferDuration(duration); });
        } catch (const LocalizedError& error) {
            SXLogTo(settings(), OSLogType::error,
                    "Cannot set Preferred IO Buffer Duration to " + SXLogText(duration) + " ( = " +
                        std::to_string(length.samplesCount()) + " samples) due to " + error.localizedDescription());
            throw;
        }
    }

    try {
        SXTry([&] { session->setActive(true); });
    } catch (const LocalizedError& error) {
        SXLogTo(settings(), OSLogType::error, "Cannot set AVAudioSession.setActive to true " + error.description());
        throw;
    }
}

// These values repeat the member initialisers in the class; a default changed in one place must be
// changed in the other.
void SXSettings::restoreDefaults() {
    audioInputEnabled_ = false;
    rampDuration_ = 0.0002;
    notificationsEnabled_ = false;
    bufferLength_ = BufferLength::samples1024;
    recordingBufferLength_ = BufferLength::samples1024;
    fixTruncatedRecordings_ = false;
    enableLogging_ = true;
    allowHaptics_ = false;
    disableCategoryManagement_ = false;
    disableDeactivationOnStop_ = false;
    enableRouteChangeHandling_ = true;
    enableCategoryChangeHandling_ = true;
    playbackWhileMuted_ = false;
    mixWithOthers_ = true;
    defaultToSpeaker_ = false;
    useBluetooth_ = false;
    allowAirPlay_ = false;
    bluetoothOptions_ = 0;
    enableEchoCancellation_ = false;
    {
        std::lock_guard lock(formatMutex);
        // Left empty, to be filled by the next audioFormat() call; the render rate has no such
        // lazy step and is set at once.
        currentFormat.reset();
        SXRenderSampleRate::set(defaultAudioFormat().sampleRate());
    }
    std::lock_guard lock(backgroundAudioMutex);
    backgroundAudio.reset();
}
