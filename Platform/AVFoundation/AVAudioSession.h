#pragma once

#include "AVAudioSessionTypes.h"
#include "NSError.h"
#include "NSException.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

// The process's audio session. Setters throw NSError when refused. The values in force (sample rate,
// I/O buffer, route, available inputs) come from the device layer through the hooks below; until a
// device reports, the session has 44100 Hz, 1024 frames and no ports.
//
// Tests can make any setter fail: setFailure(Operation::setActive, NSError(...)) makes every later
// setActive call throw that error, an NSException instead makes it raise the platform exception.
class AVAudioSession {
public:
    enum class Operation {
        setCategory,
        setMode,
        setActive,
        setPreferredSampleRate,
        setPreferredIOBufferDuration,
        setAllowHapticsAndSystemSoundsDuringRecording,
        setPreferredInput,
        setInputDataSource,
    };

    static std::shared_ptr<AVAudioSession> sharedInstance();
    AVAudioSession();

    AVAudioSessionCategory category() const;
    AVAudioSessionMode mode() const;
    AVAudioSessionCategoryOptions categoryOptions() const;
    void setCategory(const AVAudioSessionCategory& category);
    void setCategory(const AVAudioSessionCategory& category, AVAudioSessionCategoryOptions options);
    void setCategory(const AVAudioSessionCategory& category, const AVAudioSessionMode& mode,
                     AVAudioSessionCategoryOptions options);
    void setMode(const AVAudioSessionMode& mode);

    void setActive(bool active, AVAudioSessionSetActiveOptions options = {});
    bool isActive() const;

    // In force, as the device reports them.
    double sampleRate() const;
    double ioBufferDuration() const;
    // Asked for; a rate or duration that is not positive and finite is refused with kAudio_ParamError.
    double preferredSampleRate() const;
    void setPreferredSampleRate(double sampleRate);
    double preferredIOBufferDuration() const;
    void setPreferredIOBufferDuration(double duration);

    bool allowHapticsAndSystemSoundsDuringRecording() const;
    void setAllowHapticsAndSystemSoundsDuringRecording(bool allow);

    AVAudioSessionRouteDescription currentRoute() const;
    // None when the device reports no list of inputs.
    std::optional<std::vector<AVAudioSessionPortDescription>> availableInputs() const;
    std::optional<AVAudioSessionPortDescription> preferredInput() const;
    // The port must be one of availableInputs (matched by UID); none clears the preference.
    void setPreferredInput(const std::optional<AVAudioSessionPortDescription>& port);
    std::optional<AVAudioSessionDataSourceDescription> inputDataSource() const;
    // The data source must belong to the preferred input, or to the route's first input without one.
    void setInputDataSource(const std::optional<AVAudioSessionDataSourceDescription>& dataSource);

    // --- Hooks of the device layer ---
    void updateHardware(double sampleRate, uint32_t bufferFrames);
    // Replaces the route and posts the route-change notification with the reason and the previous route.
    void updateRoute(const AVAudioSessionRouteDescription& route, AVAudioSessionRouteChangeReason reason);
    // Replaces the route without a notification (a device taken over, not a change of its ports).
    void setRoute(const AVAudioSessionRouteDescription& route);
    void setAvailableInputs(std::optional<std::vector<AVAudioSessionPortDescription>> inputs);

    // --- Test hooks ---
    void setFailure(Operation operation, NSError error);
    void setFailure(Operation operation, NSException exception);
    void clearFailure(Operation operation);
    // Every setter call, refused or not, in order.
    std::vector<Operation> calls() const;
    void clearCalls();
    // Back to a fresh session: no failures, no calls, default values.
    void resetForTesting();

private:
    void attempt(Operation operation);  // records the call; throws its armed failure

    mutable std::mutex mutex_;
    AVAudioSessionCategory category_;
    AVAudioSessionMode mode_;
    AVAudioSessionCategoryOptions options_;
    bool active_ = false;
    double sampleRate_ = 44100;
    uint32_t bufferFrames_ = 1024;
    double preferredSampleRate_ = 0;
    double preferredIOBufferDuration_ = 0;
    bool allowHaptics_ = false;
    AVAudioSessionRouteDescription route_;
    std::optional<std::vector<AVAudioSessionPortDescription>> availableInputs_;
    std::optional<AVAudioSessionPortDescription> preferredInput_;
    std::optional<AVAudioSessionDataSourceDescription> inputDataSource_;
    std::map<Operation, std::variant<NSError, NSException>> failures_;
    std::vector<Operation> calls_;
};

const char* toString(AVAudioSession::Operation operation);
