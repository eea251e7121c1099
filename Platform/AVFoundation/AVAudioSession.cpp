/*
 * Keeps the state of an audio session behind one mutex and hands out copies of it. A setter goes
 * through attempt(), which logs the call and may throw an armed failure, then checks its argument
 * where it has a check, and only then writes, so a refused call leaves the session's values as
 * they were. The mutex is not recursive, so attempt() must have returned before the setter takes
 * the lock itself. What the device reports arrives through hooks that bypass attempt(): they are
 * neither logged nor made to fail.
 */
#include "AVAudioSession.h"

#include "NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace {

// The status the header calls kAudio_ParamError; every argument refused in this file is reported
// with it.
constexpr OSStatus paramError = -50;

NSError parameterError(const std::string& text) { return NSError::withStatus(paramError, text); }

}  // namespace

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. The constructor is public, so separate sessions can exist beside this one.
    static const std::shared_ptr<AVAudioSession> session = std::make_shared<AVAudioSession>();
    return session;
}

AVAudioSession::AVAudioSession() : category_(AVAudioSessionCategorySoloAmbient), mode_(AVAudioSessionModeDefault) {}

// Logs before looking for a failure, so that calls() also lists the calls that throw. The failure
// stays in the map after the throw and hits the next call too, until clearFailure() or
// resetForTesting() removes it.
void AVAudioSession::attempt(Operation operation) {
    std::lock_guard lock(mutex_);
    calls_.push_back(operation);
    auto it = failures_.find(operation);
    if (it == failures_.end()) return;
    // The held alternative is thrown rather than the variant, so that callers can catch NSError or
    // NSException by its own type.
    if (auto* error = std::get_if<NSError>(&it->second)) throw *error;
    throw std::get<NSException>(it->second);
}

AVAudioSessionCategory AVAudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

AVAudioSessionMode AVAudioSession::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

AVAudioSessionCategoryOptions AVAudioSession::categoryOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

// Keeps the current mode but clears the options: after options 37, this call leaves a raw value of
// 0. mode() takes and releases the lock before the full overload runs.
void AVAudioSession::setCategory(const AVAudioSessionCategory& category) { setCategory(category, mode(), {}); }

void AVAudioSession::setCategory(const AVAudioSessionCategory& category, AVAudioSessionCategoryOptions options) {
    setCategory(category, mode(), options);
}

void AVAudioSession::setCategory(const AVAudioSessionCategory& category, const AVAudioSessionMode& mode,
                                 AVAudioSessionCategoryOptions options) {
    attempt(Operation::setCategory);
    static const std::vector<AVAudioSessionCategory> known{
        AVAudioSessionCategoryAmbient,  AVAudioSessionCategorySoloAmbient,   AVAudioSessionCategoryPlayback,
        AVAudioSessionCategoryRecord,   AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryMultiRoute};
    // Only the category is checked against a list; the mode and the option bits are stored as
    // given.
    if (std::find(known.begin(), known.end(), category) == known.end())
        throw parameterError("Unknown audio session category " + category);
    // The three values change under one lock, so no getter runs between a new category and its old
    // mode.
    std::lock_guard lock(mutex_);
    category_ = category;
    mode_ = mode;
    options_ = options;
}

void AVAudioSession::setMode(const AVAudioSessionMode& mode) {
    attempt(Operation::setMode);
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

// The options are accepted but have no effect here, hence the unnamed parameter.
void AVAudioSession::setActive(bool active, AVAudioSessionSetActiveOptions) {
    attempt(Operation::setActive);
    std::lock_guard lock(mutex_);
    active_ = active;
}

bool AVAudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

double AVAudioSession::sampleRate() const {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

double AVAudioSession::ioBufferDuration() const {
    std::lock_guard lock(mutex_);
    // Frames divided by the rate in force, not the preferred one: 1024 / 44100 is about 0.0232 s.
    // The rate is a double, so this is no integer division.
    return sampleRate_ > 0 ? bufferFrames_ / sampleRate_ : 0;
}

double AVAudioSession::preferredSampleRate() const {
    std::lock_guard lock(mutex_);
    return preferredSampleRate_;
}

void AVAudioSession::setPreferredSampleRate(double sampleRate) {
    attempt(Operation::setPreferredSampleRate);
    // The isfinite test is needed beside the comparison, because NaN <= 0 is false and infinity is
    // positive. An accepted rate is only remembered as a wish; sampleRate() changes through
    // updateHardware().
    if (!std::isfinite(sampleRate) || sampleRate <= 0) throw parameterError("Invalid preferred sample rate");
    std::lock_guard lock(mutex_);
    preferredSampleRate_ = sampleRate;
}

double AVAudioSession::preferredIOBufferDuration() const {
    std::lock_guard lock(mutex_);
    return preferredIOBufferDuration_;
}

void AVAudioSession::setPreferredIOBufferDuration(double duration) {
    attempt(Operation::setPreferredIOBufferDuration);
    if (!std::isfinite(duration) || duration <= 0) throw parameterError("Invalid preferred IO buffer duration");
    std::lock_guard lock(mutex_);
    preferredIOBufferDuration_ = duration;
}

bool AVAudioSession::allowHapticsAndSystemSoundsDuringRecording() const {
    std::lock_guard lock(mutex_);
    return allowHaptics_;
}

void AVAudioSession::setAllowHapticsAndSystemSoundsDuringRecording(bool allow) {
    attempt(Operation::setAllowHapticsAndSystemSoundsDuringRecording);
    std::lock_guard lock(mutex_);
    allowHaptics_ = allow;
}

AVAudioSessionRouteDescription AVAudioSession::currentRoute() const {
    std::lock_guard lock(mutex_);
    return route_;
}

std::optional<std::vector<AVAudioSessionPortDescription>> AVAudioSession::availableInputs() const {
    std::lock_guard lock(mutex_);
    return availableInputs_;
}

std::optional<AVAudioSessionPortDescription> AVAudioSession::preferredInput() const {
    std::lock_guard lock(mutex_);
    return preferredInput_;
}

void AVAudioSession::setPreferredInput(const std::optional<AVAudioSessionPortDescription>& port) {
    attempt(Operation::setPreferredInput);
    std::lock_guard lock(mutex_);
    if (!port) {
        preferredInput_.reset();
        return;
    }
    // Points into availableInputs_, so it is good only while the lock is held. With no list, or no
    // equal UID, it stays null and the port is refused.
    const AVAudioSessionPortDescription* match = nullptr;
    if (availableInputs_)
        for (const auto& input : *availableInputs_)
            if (input.UID == port->UID) {
                match = &input;
                break;
            }
    if (!match) throw parameterError("The port " + port->portName + " is not an available input");
    // Stores the session's own entry, not the caller's: a caller's port with the right UID but an
    // outdated name or data source list does not get in.
    preferredInput_ = *match;
}

std::optional<AVAudioSessionDataSourceDescription> AVAudioSession::inputDataSource() const {
    std::lock_guard lock(mutex_);
    return inputDataSource_;
}

void AVAudioSession::setInputDataSource(const std::optional<AVAudioSessionDataSourceDescription>& dataSource) {
    attempt(Operation::setInputDataSource);
    std::lock_guard lock(mutex_);
    if (!dataSource) {
        inputDataSource_.reset();
        return;
    }
    // The port whose sources count: the preferred input if set, else the first input of the route,
    // else none. It points at the stored object, so the selection written through it below changes
    // the session's state.
    AVAudioSessionPortDescription* port = preferredInput_ ? &*preferredInput_
                                          : route_.inputs.empty() ? nullptr
                                                                  : &route_.inputs.front();
    // False without a port, without a source list or with an empty one. Sources are compared
    // whole, so the right ID with another name is refused.
    const bool offered = port && port->dataSources &&
                         std::find(port->dataSources->begin(), port->dataSources->end(), *dataSource) !=
                             port->dataSources->end();
    if (!offered) throw parameterError("The data source " + dataSource->dataSourceName + " is not offered by the input");
    inputDataSource_ = dataSource;
    port->selectedDataSource = dataSource;
    // The list holds separate copies of the ports, so the selection is carried over by UID; a
    // later setPreferredInput() copies its port from here.
    if (availableInputs_)
        for (auto& input : *availableInputs_)
            if (input.UID == port->UID) input.selectedDataSource = dataSource;
}

void AVAudioSession::updateHardware(double sampleRate, uint32_t bufferFrames) {
    std::lock_guard lock(mutex_);
    // Each value is taken on its own and an unusable one keeps the old: updateHardware(48000, 0)
    // on a fresh session gives 48000 Hz with 1024 frames still. This also keeps the rate positive
    // for ioBufferDuration().
    if (std::isfinite(sampleRate) && sampleRate > 0) sampleRate_ = sampleRate;
    if (bufferFrames > 0) bufferFrames_ = bufferFrames;
}

void AVAudioSession::updateRoute(const AVAudioSessionRouteDescription& route, AVAudioSessionRouteChangeReason reason) {
    AVAudioSessionRouteDescription previous;
    {
        // The old route is read and the new one written under the same lock, so the previous route
        // in the notification is exactly the one replaced. The block ends before the post, because
        // an observer calling currentRoute() on this thread would otherwise lock the mutex twice.
        std::lock_guard lock(mutex_);
        previous = route_;
        route_ = route;
    }
    NotificationCenter::defaultCenter().post(
        AVAudioSessionRouteChangeNotification, this,
        {{AVAudioSessionRouteChangeReasonKey, static_cast<unsigned long>(reason)},
         {AVAudioSessionRouteChangePreviousRouteKey, previous}});
}

void AVAudioSession::setRoute(const AVAudioSessionRouteDescription& route) {
    std::lock_guard lock(mutex_);
    route_ = route;
}

// None and an empty list look different to callers of availableInputs(), but with either one
// setPreferredInput() refuses every port.
void AVAudioSession::setAvailableInputs(std::optional<std::vector<AVAudioSessionPortDescription>> inputs) {
    std::lock_guard lock(mutex_);
    availableInputs_ = std::move(inputs);
}

void AVAudioSession::setFailure(Operation operation, NSError error) {
    std::lock_guard lock(mutex_);
    // One failure per operation: arming again replaces the earlier one, whether that was an
    // NSError or an NSException.
    failures_.insert_or_assign(operation, std::move(error));
}

void AVAudioSession::setFailure(Operation operation, NSException exception) {
    std::lock_guard lock(mutex_);
    failures_.insert_or_assign(operation, std::move(exception));
}

void AVAudioSession::clearFailure(Operation operation) {
    std::lock_guard lock(mutex_);
    failures_.erase(operation);
}

std::vector<AVAudioSession::Operation> AVAudioSession::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void AVAudioSession::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void AVAudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    // These values repeat the constructor and the member initialisers in the header, so a changed
    // default has to be changed in both places.
    category_ = AVAudioSessionCategorySoloAmbient;
    mode_ = AVAudioSessionModeDefault;
    options_ = {};
    active_ = false;
    sampleRate_ = 44100;
    bufferFrames_ = 1024;
    preferredSampleRate_ = 0;
    preferredIOBufferDuration_ = 0;
    allowHaptics_ = false;
    route_ = {};
    availableInputs_.reset();
    preferredInput_.reset();
    inputDataSource_.reset();
    failures_.clear();
    calls_.clear();
}

const char* toString(AVAudioSession::Operation operation) {
    using Operation = AVAudioSession::Operation;
    switch (operation) {
        case Operation::setCategory: return "setCategory";
        case Operation::setMode: return "setMode";
        case Operation::setActive: return "setActive";
        case Operation::setPreferredSampleRate: return "setPreferredSampleRate";
        case Operation::setPreferredIOBufferDuration: return "setPreferredIOBufferDuration";
        case Operation::setAllowHapticsAndSystemSoundsDuringRecording: return "setAllowHapticsAndSystemSoundsDuringRecording";
        case Operation::setPreferredInput: return "setPreferredInput";
        case Operation::setInputDataSource: return "setInputDataSource";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}
