/*
 * Holds one instrument and keeps its parameters, sound nodes and listeners in step. A write to the
 * parameter tree reaches observeValue, which clamps it, has apply set a node and posts the change;
 * reads come back through providedValue, which takes them from the nodes. Creation has two stages,
 * since the tree's callbacks need a weak reference to the finished object. A mutex guards the
 * current preset and the MIDI input list, while the waveform index and the sleep flag are atomics,
 * so that threads can share them.
 */
#include "Conductor.h"

#include "AVAudioSession.h"
#include "CrushDepth.h"
#include "LocalNotificationCenter.h"
#include "UIApplication.h"
#include "SXLog.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "SleepFade.h"
#include "UUID.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

namespace {

// Rounding to the nearest whole number, halves away from zero.
double rounded(double x) { return std::round(x); }

// "%.Nf" whatever the process locale is.
std::string fixedText(double value, int decimals) {
    // A number too long for the buffer gives an empty string: -12.50 fits easily, 1e100 with its
    // 101 digits does not.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the string is cut at the end pointer.
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

// Runs one step of going to sleep or waking up. A failure does not stop the next step, but it is logged: it may
// be why there is no sound.
template <typename Step>
void stepLoggingFailure(const char* step, Step&& work) {
    // The second handler takes whatever is not a std::exception, so that nothing thrown by a step
    // reaches the caller.
    try {
        work();
    } catch (const std::exception& error) {
        SXLogTo(SXSettings::general(), OSLogType::error, step, "failed:", error.what());
    } catch (...) {
        SXLogTo(SXSettings::general(), OSLogType::error, step, "failed");
    }
}

}  // namespace

Conductor::Conductor(Passkey)
    : uid_(UUID().uuidString()),
      subhowl_(std::make_shared<Subhowl>()),
      midi_(SXManager::midi()),
      audioQueue_(DispatchQueue::make("audioQueue")),
      parameterTree_(AUParameterTree::createTree({})),
      presetsList_(PresetsList::shared()),
      device_(UIDevice::current().userInterfaceIdiom()) {
    // The slots are indexed by raw value, whatever order the loop runs in. The identifiers are
    // stored beside them so that observeValue compares ready strings at each change.
    for (BaseParameter which : BaseParameter::parameterOrder()) {
        auto& slot = parameters_[std::size_t(which.rawValue())];
        slot = SubhowlParameter::make(which);
        slot->makeParameter(which.defaultValue());
        fullIdentifiers_[std::size_t(which.rawValue())] = which.fullIdentifier();
    }
    // Stays 0 without a core, which makes apply skip the waveform.
    soundCount_ = subhowl_->core() ? subhowl_->core()->samplers().size() : 0;
    std::cerr << "deboog: inited conductor " << uid_ << std::endl;
    for (const auto& parameter : parameters_) parameter->setInstrumentID(subhowl_->uid());
    std::vector<std::shared_ptr<AUParameterNode>> children;
    for (const auto& parameter : parameters()) children.push_back(parameter->param());
    // Replaces the empty tree from the initializer list, now that every parameter has its node to
    // put in.
    parameterTree_ = AUParameterTree::createTree(std::move(children));
}

Conductor::~Conductor() {
    // What a render thread posted for this instrument and the main queue has not posted yet would name an
    // address that a later instrument may take.
    LocalNotificationCenter::shared()->discardPending(notificationObject());
}

std::shared_ptr<Conductor> Conductor::make() {
    auto conductor = std::make_shared<Conductor>(Passkey{});
    // The callbacks go in before the defaults, so that each default written passes through the
    // observer and reaches its sound node.
    conductor->installTreeCallbacks();
    conductor->applyDefaults();
    return conductor;
}

void Conductor::installTreeCallbacks() {
    // The conductor owns the tree and the tree keeps the callbacks, so a strong reference would be
    // a cycle. weak_from_this is still empty inside the constructor, which is why this is a step
    // of its own.
    std::weak_ptr<Conductor> weak = weak_from_this();
    parameterTree_->setImplementorValueObserver([weak](AUParameter* param, AUValue value) {
        if (auto self = weak.lock(); self && param) self->observeValue(*param, value);
    });
    parameterTree_->setImplementorValueProvider([weak](AUParameter* param) -> AUValue {
        auto self = weak.lock();
        return self ? self->providedValue(param) : 0;
    });
    parameterTree_->setImplementorStringFromValueCallback([weak](AUParameter* param, const AUValue* value) {
        // valueText needs no instance; the lock only checks that the conductor still exists.
        return weak.lock() && param ? valueText(*param, value) : std::string();
    });
}

// An override wins whenever there is one, even if it is 0, because the choice goes by presence and
// not by value.
void Conductor::applyDefaults() {
    for (const auto& parameter : parameters())
        parameter->param()->setValue(parameter->defaultOverride().value_or(parameter->baseParameter().defaultValue()));
}

std::vector<std::shared_ptr<SubhowlParameter>> Conductor::parameters() const {
    // A new list at each call, in parameterOrder and not in the order of the slots.
    std::vector<std::shared_ptr<SubhowlParameter>> list;
    list.reserve(BaseParameter::caseCount);
    for (BaseParameter which : BaseParameter::parameterOrder()) list.push_back(parameter(which));
    return list;
}

const std::shared_ptr<SubhowlParameter>& Conductor::parameter(BaseParameter which) const {
    return parameters_[std::size_t(which.rawValue())];
}

std::vector<MIDICCDefinition> Conductor::collectMIDICCDefinitions() const {
    return MIDICCDefinition::collect(parameters());
}

void Conductor::applyMIDICCDefinitions(const std::vector<MIDICCDefinition>& definitions) {
    MIDICCDefinition::apply(definitions, parameters());
}

std::vector<std::shared_ptr<MIDIInput>> Conductor::midiInputs() const {
    std::lock_guard lock(listMutex_);
    // Copied under the lock, so that the caller walks a list of its own while another thread may
    // change the member.
    return midiInputs_;
}

std::shared_ptr<SubhowlPreset> Conductor::currentPreset() const {
    std::lock_guard lock(listMutex_);
    return currentPreset_;
}

void Conductor::setCurrentPreset(std::shared_ptr<SubhowlPreset> preset) {
    std::lock_guard lock(listMutex_);
    currentPreset_ = std::move(preset);
}

// Compares and replaces under one lock, so a preset chosen since the caller looked is not
// overwritten; the result is false then. A null expected matches when there is no current preset.
bool Conductor::replaceCurrentPreset(const std::shared_ptr<SubhowlPreset>& expected,
                                     std::shared_ptr<SubhowlPreset> replacement) {
    std::lock_guard lock(listMutex_);
    if (currentPreset_ != expected) return false;
    currentPreset_ = std::move(replacement);
    return true;
}

// --- Parameter changes ---

void Conductor::observeValue(const AUParameter& param, float value) {
    // Hosts, MIDI, presets and restored state all arrive here: a value that is not a number is dropped and
    // the others are held to the parameter's range before they reach a node.
    if (!std::isfinite(value)) return;
    // With a range of 0 to 1, for example, 1.3 becomes 1 and -0.2 becomes 0.
    const float x = std::clamp(value, param.minValue(), param.maxValue());
    // The identifier decides which node is set, the address below which change is posted.
    for (BaseParameter which : BaseParameter::parameterOrder())
        if (param.identifier() == fullIdentifiers_[std::size_t(which.rawValue())]) apply(which, x);
    // Posted after the node is set, so that a listener reading the value back finds the new one.
    // An address that names no base parameter posts nothing.
    if (auto which = BaseParameter::fromRawValue(static_cast<long long>(param.address()))) notify(*which, x);
}

void Conductor::apply(BaseParameter which, float x) {
    // The physical value serves the cases with a unit; volume, the switches, crush depth and
    // waveform go by x itself.
    const double physical = which.denormalize(x);
    switch (which) {
    case BaseParameter::volume:
        subhowl_->masterAttenuator()->setVolume(x);
        break;
    case BaseParameter::length:
        applyToSamplers(&SXSampler::setDecayDuration, physical);
        break;
    case BaseParameter::modDepth:
        applyToSamplers(&SXSampler::setPitchADSRSemitones, physical);
        break;
    case BaseParameter::modTime:
        // One control drives both times. providedValue reads back only the decay, so the two have
        // to be set together.
        applyToSamplers(&SXSampler::setPitchDecayDuration, physical);
        applyToSamplers(&SXSampler::setPitchReleaseDuration, physical);
        break;
    case BaseParameter::attack:
        applyToSamplers(&SXSampler::setAttackDuration, physical);
        break;
    case BaseParameter::release:
        applyToSamplers(&SXSampler::setReleaseDuration, physical);
        break;
    case BaseParameter::glide:
        applyToSamplers(&SXSampler::setGlideRate, physical);
        break;
    case BaseParameter::superSustainEnable: {
        // Makes a switch of the value: 0.4 becomes 0 and 0.5 becomes 1. The same number is the
        // sustain level and decides legato.
        const double on = rounded(x);
        applyToSamplers(&SXSampler::setSustainLevel, on);
        for (const auto& sampler : subhowl_->core()->samplers()) sampler->setIsLegato(on > 0);
        break;
    }
    case BaseParameter::crushEnable:
        subhowl_->crusher()->setMix(rounded(x));
        break;
    case BaseParameter::crushRate:
        subhowl_->crusher()->setDecimation(physical);
        break;
    case BaseParameter::crushDepth:
        // A value that gives no depth leaves the crusher's state as it was.
        if (auto depth = CrushDepth::fromValue(x)) {
            subhowl_->setCrushDepth(*depth);
            // At 16 bits the degrader is mixed out completely; at any other depth the sound goes
            // fully through it.
            subhowl_->bitDepthDegrader()->setMix(*depth == CrushDepth::bits16 ? 0 : 1);
            subhowl_->bitDepthDegrader()->setRounding(depth->value());
        }
        break;
    case BaseParameter::tuningSemi:
        // The core keeps the detune as one term of the pitch; the samplers hear it only after the
        // sum is written again.
        subhowl_->core()->setSampler1Detune(physical);
        updateSamplerPitchBends();
        break;
    case BaseParameter::distortEnable:
        subhowl_->distortionMixer()->setBalance(rounded(x));
        break;
    case BaseParameter::distortAmount:
        subhowl_->distortion()->setDistortion(physical);
        break;
    case BaseParameter::cutoff:
        subhowl_->filter()->setCutoffFrequency(physical);
        break;
    case BaseParameter::resonance:
        subhowl_->filter()->setResonance(physical);
        break;
    case BaseParameter::smashToggle:
        // Passed on without rounding, so a value between 0 and 1 reaches the limiter as a blend.
        subhowl_->masterLimiter()->setDryWetMix(x);
        break;
    case BaseParameter::smashAmount:
        subhowl_->masterLimiter()->setThreshold(physical);
        break;
    case BaseParameter::waveform:
        // The bank holds one sampler per waveform file; its count stands for the file list, which is not
        // looked up again here (this may run on the render thread).
        if (soundCount_ > 0) {
            const auto count = static_cast<int64_t>(soundCount_);
            // The second remainder brings negative values into range too. With 5 sounds, 7 gives
            // 2, and -1 gives (-1 + 5) % 5 = 4, where a single % would leave -1. The check above
            // keeps the divisor from being 0.
            const int64_t index = ((static_cast<int64_t>(rounded(x)) % count) + count) % count;
            currentSoundIndex_.store(index, std::memory_order_relaxed);
            subhowl_->selectSound(index);
        }
        break;
    }
}

// Takes the setter as a member pointer, so each case names only what it changes. All samplers get
// the value, not just the selected one, so a change of waveform keeps the settings.
void Conductor::applyToSamplers(void (SXSampler::*setter)(double), double value) {
    for (const auto& sampler : subhowl_->core()->samplers()) (sampler.get()->*setter)(value);
}

// The samplers hold one bend, the sum of three terms: a global bend of 0, a wheel bend of 2 and a
// detune of -12 give -10. Whoever changes a term calls this afterwards, so that the wheel and the
// tuning do not wipe each other out.
void Conductor::updateSamplerPitchBends() {
    const auto& core = subhowl_->core();
    applyToSamplers(&SXSampler::setPitchBend, core->globalbend() + core->sampler1PitchBend() + core->sampler1Detune());
}

// The setters write to all samplers alike, so the first can speak for the bank. An empty bank
// counts as a physical 0, which is then normalized like any other value.
float Conductor::firstSamplerValue(BaseParameter which, double (SXSampler::*getter)() const) const {
    const auto& samplers = subhowl_->core()->samplers();
    const double physical = samplers.empty() ? 0 : (samplers.front().get()->*getter)();
    return float(which.normalize(physical));
}

float Conductor::providedValue(const AUParameter* param) const {
    // Compares addresses and not identifiers, so a parameter from another instrument's tree
    // matches nothing and reads 0.
    auto matches = [&](BaseParameter which) { return param == parameter(which)->param().get(); };
    auto normalized = [](BaseParameter which, double physical) { return float(which.normalize(physical)); };
    using P = BaseParameter;
    if (matches(P::volume)) return float(subhowl_->masterAttenuator()->volume());
    if (matches(P::length)) return firstSamplerValue(P::length, &SXSampler::decayDuration);
    if (matches(P::modDepth)) return firstSamplerValue(P::modDepth, &SXSampler::pitchADSRSemitones);
    if (matches(P::modTime)) return firstSamplerValue(P::modTime, &SXSampler::pitchDecayDuration);
    if (matches(P::attack)) return firstSamplerValue(P::attack, &SXSampler::attackDuration);
    if (matches(P::release)) return firstSamplerValue(P::release, &SXSampler::releaseDuration);
    if (matches(P::glide)) return firstSamplerValue(P::glide, &SXSampler::glideRate);
    if (matches(P::superSustainEnable)) return firstSamplerValue(P::superSustainEnable, &SXSampler::sustainLevel);
    if (matches(P::crushEnable)) return normalized(P::crushEnable, subhowl_->crusher()->mix());
    if (matches(P::crushRate)) return normalized(P::crushRate, subhowl_->crusher()->decimation());
    // Given without normalizing, because apply also builds the depth from x directly.
    if (matches(P::crushDepth)) return subhowl_->crushDepth().value();
    if (matches(P::tuningSemi)) return normalized(P::tuningSemi, subhowl_->core()->sampler1Detune());
    if (matches(P::distortEnable)) return normalized(P::distortEnable, subhowl_->distortionMixer()->balance());
    if (matches(P::distortAmount)) return normalized(P::distortAmount, subhowl_->distortion()->distortion());
    if (matches(P::cutoff)) return normalized(P::cutoff, subhowl_->filter()->cutoffFrequency());
    if (matches(P::resonance)) return normalized(P::resonance, subhowl_->filter()->resonance());
    if (matches(P::smashToggle)) return normalized(P::smashToggle, subhowl_->masterLimiter()->dryWetMix());
    if (matches(P::smashAmount)) return normalized(P::smashAmount, subhowl_->masterLimiter()->threshold());
    // This is the wrapped index: where apply turned 7 into sound 2 of 5, it reads 2.
    if (matches(P::waveform)) return float(currentSoundIndex());
    return 0;
}

// A null value reads "0.000". A known address gives the physical value with two decimals, any
// other the value as it is with three, so 0.5 reads "0.500".
std::string Conductor::valueText(const AUParameter& param, const float* value) {
    if (!value) return fixedText(0, 3);
    if (auto which = BaseParameter::fromRawValue(static_cast<long long>(param.address())))
        return fixedText(which->denormalize(*value), 2);
    return fixedText(*value, 3);
}

void Conductor::notify(BaseParameter parameter, float value) {
    LocalNotificationCenter::shared()->postParameterChange(notificationObject(), parameter, value);
}

// --- Presets ---

void Conductor::loadPreset(const std::shared_ptr<SubhowlPreset>& preset, bool silently) {
    if (!preset) return;
    std::cerr << "deboog: loading preset " << preset->name() << std::endl;
    // Each write goes through the tree's observer, so the nodes are set and the changes posted
    // just as when a control moves.
    for (const auto& parameter : parameters()) parameter->param()->setValue(preset->value(parameter->baseParameter()));
    setModwheelDest(preset->modWheelDestination());
    // With no destination for the wheel, a vibrato depth left from before is cleared here.
    if (preset->modWheelDestination() == ModwheelDestination::noDestination) subhowl_->setVibratoDepth(0);
    // Silent loading leaves the current preset alone and skips the notice of a loaded one; the
    // parameters are set by now either way.
    if (silently) return;
    setCurrentPreset(preset);
    LocalNotificationCenter::shared()->postPresetLoaded(notificationObject(), preset);
}

// Makes a listed preset the current one without writing its values to the parameters, unlike
// loadPreset.
void Conductor::selectPreset(const std::string& uid) {
    std::shared_ptr<SubhowlPreset> found;
    // A host's thread restoring its state comes here too: the list as published, whatever the main thread does.
    if (presetsList_) {
        const auto listed = presetsList_->listed();  // held while it is read
        for (const auto& preset : *listed) {
            if (preset && preset->uid() == uid) {
                found = preset;
                break;
            }
        }
    }
    // An unknown uid clears the current preset, and no notice is posted.
    setCurrentPreset(found);
    if (found) LocalNotificationCenter::shared()->postPresetLoaded(notificationObject(), found);
}

// --- Pitch wheel, pedal, sleep ---

void Conductor::sustainPedal(bool down) {
    // The samplers that are not selected get the pedal too, so a change of waveform with the pedal
    // down finds it down there.
    for (const auto& sampler : subhowl_->core()->samplers()) sampler->sustainPedal(down);
}

void Conductor::applyPitchBend(float x) {
    if (!std::isfinite(x)) return;  // a bend of no number would leave every sampler out of tune
    const float range = x >= 0.5f ? pitchBendUpperSemitones() : pitchBendLowerSemitones();
    // The wheel rests at 0.5, which gives 0 with either range. With an upper range of 2, x = 1
    // gives 0.5 * 2 * 2 = 2 semitones; with a lower range of 12, x = 0.25 gives -0.25 * 2 * 12 =
    // -6.
    const float semitones = (x - 0.5f) * 2.0f * range;
    subhowl_->core()->setSampler1PitchBend(semitones);
    updateSamplerPitchBends();
}

void Conductor::sleepIfNeeded() {
    // "Don't Sleep" (the app's idle timer off, never set by the plug-in) keeps the sound going as well.
    if (backgroundAudioEnabled() || UIApplication::shared().isIdleTimerDisabled()) return;
    // Asked again while asleep, the fade already made holds on (a second would take its silence for the gain).
    if (!sleepFade_) sleepFade_ = std::make_unique<SleepFade>(subhowl_->masterAmplifier(), SXManager::engine());
    // The engine goes before the session, because AVAudioSession reports an error when it is
    // deactivated with audio still running.
    stepLoggingFailure("Stopping the engine to sleep", [] { SXManager::stop(); });
    stepLoggingFailure("Deactivating the audio session to sleep",
                       [] { AVAudioSession::sharedInstance()->setActive(false); });
    // Set even when a step failed, so that the next wake goes through all of its steps.
    isSleeping_.store(true, std::memory_order_relaxed);
}

void Conductor::wakeIfNeeded() {
    // Going to sleep may have been refused, for background audio or the idle timer; then there is
    // nothing to undo.
    if (!isSleeping()) return;
    stepLoggingFailure("Starting the engine on waking", [] { SXManager::start(); });
    sleepFade_.reset();  // the engine running, its render glides the sound back up
    // The category is chosen before the session is activated, so that it becomes active as a
    // playback session.
    stepLoggingFailure("Setting the playback session on waking", [] {
        SXSettings::setSession(SXSettings::SessionCategory::playback, AVAudioSessionCategoryOptions{});
    });
    stepLoggingFailure("Activating the audio session on waking",
                       [] { AVAudioSession::sharedInstance()->setActive(true); });
    // Cleared even when a step failed, so another wake does nothing until the conductor has slept
    // again.
    isSleeping_.store(false, std::memory_order_relaxed);
}
