#include "BuiltInEffectAudioUnit.h"

#include "AVAudioNode.h"
#include "OSStatusError.h"
#include "SilentBuffers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

AudioUnitParameterUnit unitOf(std::string_view name) {
    if (name == "%") return kAudioUnitParameterUnit_Percent;
    if (name == "dB") return kAudioUnitParameterUnit_Decibels;
    if (name == "Hz") return kAudioUnitParameterUnit_Hertz;
    if (name == "s") return kAudioUnitParameterUnit_Seconds;
    return kAudioUnitParameterUnit_CustomUnit;  // milliseconds and the like: named by unitName
}

// "delay mix" -> "delayMix"
std::string identifierOf(std::string_view name) {
    std::string id;
    bool upper = false;
    for (char c : name) {
        if (c == ' ' || c == '-') {
            upper = !id.empty();
            continue;
        }
        id += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return id;
}

std::shared_ptr<AUParameterTree> makeTree(BuiltInEffect& effect) {
    std::vector<std::shared_ptr<AUParameterNode>> children;
    for (const BuiltInParameter& info : effect.parameters()) {
        AudioUnitParameterOptions flags = kAudioUnitParameterFlag_IsReadable;
        if (info.writable) flags |= kAudioUnitParameterFlag_IsWritable;
        children.push_back(AUParameterTree::createParameter(identifierOf(info.name), info.name, info.id, info.minValue,
                                                            info.maxValue, unitOf(info.unit), std::string(info.unit),
                                                            flags));
    }
    auto tree = AUParameterTree::createTree(std::move(children));
    BuiltInEffect* kernel = &effect;  // the unit owns both the tree and the effect
    tree->setImplementorValueProvider(
        [kernel](AUParameter* p) { return kernel->parameter(uint32_t(p->address())).value_or(0.0f); });
    return tree;
}

}  // namespace

BuiltInEffectAudioUnit::BuiltInEffectAudioUnit(const AudioComponentDescription& description,
                                               AudioComponentInstantiationOptions options,
                                               std::unique_ptr<BuiltInEffect> effect)
    : AUAudioUnit(description, options, kParameterScheduledEventCapacity), effect_(std::move(effect)) {
    if (!effect_) throw OSStatusError(kAudioUnitErr_FailedInitialization, "a built-in unit needs its effect");
    inputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input,
                                        {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                         {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    for (auto& busses : {inputs_, outputs_}) (*busses)[0]->setMaximumChannelCount(kMaximumChannels);
    auto tree = makeTree(*effect_);
    tree->setImplementorValueObserver([this](AUParameter* p, AUValue v) { takeParameter(uint32_t(p->address()), v); });
    setParameterTree(tree);
}

void BuiltInEffectAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = (*outputs_)[0]->format();
    if (format.channelCount() > kMaximumChannels)
        throw OSStatusError(kAudioUnitErr_FormatNotSupported, "a built-in effect processes at most 8 channels");
    AUAudioUnit::allocateRenderResources();
    const AUAudioFrameCount maxFrames = maximumFramesToRender();
    effect_->prepare(format.sampleRate(), maxFrames, format.channelCount());
    spareChannels_ = ZeroedFloats(std::size_t(maxFrames) * format.channelCount());
    resetRequested_.store(false, std::memory_order_relaxed);
}

void BuiltInEffectAudioUnit::reset() {
    resetRequested_.store(true, std::memory_order_release);
    AUAudioUnit::reset();  // after the effect's own request: its arrival announces both
}

AUInternalRenderBlock BuiltInEffectAudioUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* output, const AURenderEvent* events, const AURenderPullInputBlock& pull) {
        return renderCycle(flags, timestamp, frames, output, events, pull);
    };
}

OSStatus BuiltInEffectAudioUnit::renderCycle(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp,
                                             AUAudioFrameCount frames, AudioBufferList* output,
                                             const AURenderEvent* events,
                                             const AURenderPullInputBlock& pull) noexcept {
    if (!pull) return kAudioUnitErr_NoConnection;
    if (!output) return kAudio_ParamError;
    // The input lands in the output buffers (the host gives memory to buffers that have none); the effect
    // then works in place.
    AudioUnitRenderActionFlags inputFlags = 0;
    const OSStatus status = pull(&inputFlags, timestamp, frames, 0, output);
    if (status != noErr) return status;
    const bool inputSilent = (inputFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    // Read first: an exchange on every cycle costs a locked instruction for a rare request.
    if (resetRequested_.load(std::memory_order_relaxed) && resetRequested_.exchange(false, std::memory_order_acq_rel))
        effect_->reset();

    const uint32_t prepared = effect_->channelCount();
    const uint32_t present = std::min(output->mNumberBuffers, prepared);
    if (prepared == 0 || present == 0) return noErr;
    float* channels[kMaximumChannels];
    for (uint32_t c = 0; c < present; ++c) {
        channels[c] = static_cast<float*>(output->mBuffers[c].mData);
        if (!channels[c]) return kAudio_ParamError;
    }
    // Channels the call lacks hear the first channel, so linked detectors see what is there; their output is dropped.
    const std::size_t stride = effect_->maximumFrames();
    for (uint32_t c = present; c < prepared; ++c) {
        channels[c] = spareChannels_.data() + c * stride;
        std::memcpy(channels[c], channels[0], std::min<std::size_t>(frames, stride) * sizeof(float));
    }

    const bool bypassed = shouldBypassEffect();
    // Silence into an effect at rest comes out as silence and leaves it at rest: the work is skipped and the
    // silence (already in the output, which holds the input) is passed on.
    if (inputSilent && !events && (bypassed || effect_->isAtRest())) {
        if (!bypassed) effect_->passSilence(AUAudioFrameCount(std::min<std::size_t>(frames, stride)));
        if (flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
        heardSilence_ = true;
        return noErr;
    }
    const auto cycleStart = AUEventSampleTime(timestamp ? timestamp->mSampleTime : 0);
    AUAudioFrameCount done = 0;
    for (const AURenderEvent* event = events; event; event = event->head.next) {
        if (event->head.eventType != AURenderEventType::Parameter &&
            event->head.eventType != AURenderEventType::ParameterRamp)
            continue;
        const auto offset = AUAudioFrameCount(std::clamp<AUEventSampleTime>(event->head.eventSampleTime - cycleStart,
                                                                            AUEventSampleTime(done), frames));
        if (!bypassed) processFrames(channels, done, offset);
        done = offset;
        effect_->setParameter(uint32_t(event->parameter.parameterAddress), event->parameter.value);
        // Set while nothing has sounded since the last cycle, the value has no step in the sound to mend: the
        // sound to come starts at it.
        if (heardSilence_ && buffersAreSilent(output, offset)) effect_->takeValuesAtOnce();
    }
    if (!bypassed) processFrames(channels, done, frames);
    heardSilence_ = inputSilent && buffersAreSilent(output, frames);
    // A tail that has just ended: silence from here on.
    if (flags && heardSilence_ && (bypassed || effect_->isAtRest())) *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

bool BuiltInEffectAudioUnit::kernelCanRest(AUAudioFrameCount) {
    if (resetRequested_.load(std::memory_order_relaxed) || effect_->channelCount() == 0) return false;
    return shouldBypassEffect() || effect_->isAtRest();
}

void BuiltInEffectAudioUnit::restKernelThrough(const AudioTimeStamp&, AUAudioFrameCount frames) {
    // A bypass lifted since the question leaves the effect for the next cycle, which renders.
    if (shouldBypassEffect() || effect_->channelCount() == 0 || !effect_->isAtRest()) return;
    effect_->passSilence(AUAudioFrameCount(std::min<std::size_t>(frames, effect_->maximumFrames())));
}

void BuiltInEffectAudioUnit::restKernelOn(const AudioTimeStamp&, AUAudioFrameCount frames) {
    effect_->passSilence(AUAudioFrameCount(std::min<std::size_t>(frames, effect_->maximumFrames())));
}

bool BuiltInEffectAudioUnit::movesWhileResting() {
    // As restKernelThrough decides; bypass and settings note their arrival, and only a render changes the rest.
    return !shouldBypassEffect() && effect_->channelCount() != 0 && effect_->isAtRest() && effect_->runsInSilence();
}

void BuiltInEffectAudioUnit::processFrames(float* const* channels, AUAudioFrameCount from,
                                           AUAudioFrameCount to) noexcept {
    const uint32_t count = effect_->channelCount();
    const std::size_t stride = effect_->maximumFrames();
    // The spare channels hold at most the allocated frames; longer calls are refused before they get here.
    to = AUAudioFrameCount(std::min<std::size_t>(to, stride));
    if (to <= from) return;
    float* part[kMaximumChannels];
    for (uint32_t c = 0; c < count; ++c) part[c] = channels[c] + from;
    effect_->render(part, part, to - from);
}

OSStatus BuiltInEffectAudioUnit::checkAddress(AudioUnitScope scope, AudioUnitElement element) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    return noErr;
}

OSStatus BuiltInEffectAudioUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                              AudioUnitParameterValue value, UInt32) {
    if (OSStatus status = checkAddress(scope, element); status != noErr) return status;
    if (takeParameter(id, value)) return noErr;
    return isWritable(id) ? kAudio_ParamError : kAudioUnitErr_InvalidParameter;
}

bool BuiltInEffectAudioUnit::takeParameter(uint32_t id, float value) {
    if (!isWritable(id) || std::isnan(value)) return false;
    submitParameterChange(nullptr, id, 0, value, true);  // the effect takes values from any thread
    return true;
}

void BuiltInEffectAudioUnit::applyParameterChange(AUParameter*, AUParameterAddress address, AUValue value) {
    effect_->setParameter(uint32_t(address), value);
}

bool BuiltInEffectAudioUnit::isWritable(uint32_t id) const {
    return std::any_of(effect_->parameters().begin(), effect_->parameters().end(),
                       [id](const BuiltInParameter& p) { return p.id == id && p.writable; });
}

OSStatus BuiltInEffectAudioUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                              AudioUnitParameterValue* value) {
    if (OSStatus status = checkAddress(scope, element); status != noErr) return status;
    auto current = effect_->parameter(id);
    if (!current) return kAudioUnitErr_InvalidParameter;
    if (value) *value = *current;
    return noErr;
}
