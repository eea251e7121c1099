#include "SXAudioUnitBase.h"

#include "AUParameterHelpers.h"
#include "SXSettings.h"

#include <cstdio>
#include <cstring>

SXAudioUnitBase::SXAudioUnitBase(const AudioComponentDescription& componentDescription,
                                 AudioComponentInstantiationOptions options, std::size_t scheduledEventCapacity)
    : BufferedAudioUnit(componentDescription, options, scheduledEventCapacity) {}

SXAudioUnitBase::~SXAudioUnitBase() {
    if (!dsp_) return;
    // Requests still queued hold what they were to hand over: applied here, they are freed with the kernel.
    if (renderResourcesAllocated()) {
        dsp_->handOff().setRendering(false);
        dsp_->deinit();
    } else {
        dsp_->handOff().release(false);
    }
}

SXDSPBase* SXAudioUnitBase::initDSPWithSampleRate(double, AVAudioChannelCount) { return nullptr; }

void SXAudioUnitBase::completeInitialisation() {
    BufferedAudioUnit::completeInitialisation();
    const AVAudioFormat format = SXSettings::audioFormat();
    dsp_.reset(initDSPWithSampleRate(format.sampleRate(), format.channelCount()));
    if (dsp_) followRendering(dsp_->handOff());
    AUAudioUnit::setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameterNode>>{}));
}

SXDSPBase* SXAudioUnitBase::kernel() const {
    ensureInitialised();
    return dsp_.get();
}

std::shared_ptr<AUParameterTree> SXAudioUnitBase::parameterTree() const {
    ensureInitialised();
    return AUAudioUnit::parameterTree();
}

void SXAudioUnitBase::setParameterTree(std::shared_ptr<AUParameterTree> tree) {
    SXDSPBase* dsp = kernel();
    AUAudioUnit::setParameterTree(tree);
    if (!tree) return;
    tree->setImplementorValueObserver([dsp](AUParameter* param, AUValue value) {
        // In order with the kernel's other changes: from the frame of the thread's time scope, or at once.
        if (dsp)
            dsp->handOff().performValue(
                param->address(), [dsp, address = param->address(), value] { dsp->setParameter(address, value, false); });
    });
    tree->setImplementorValueProvider(
        [dsp](AUParameter* param) -> AUValue { return dsp ? dsp->getParameter(param->address()) : 0.0f; });
    tree->setImplementorStringFromValueCallback([](AUParameter* param, const AUValue* value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", double(value ? *value : param->value()));
        return std::string(text);
    });
}

float SXAudioUnitBase::parameterWithAddress(AUParameterAddress address) const {
    SXDSPBase* dsp = kernel();
    return dsp ? dsp->getParameter(address) : 0.0f;
}

void SXAudioUnitBase::setParameterWithAddress(AUParameterAddress address, float value) {
    if (SXDSPBase* dsp = kernel()) dsp->setParameter(address, value, false);
}

void SXAudioUnitBase::setParameterImmediatelyWithAddress(AUParameterAddress address, float value) {
    if (SXDSPBase* dsp = kernel()) dsp->setParameter(address, value, true);
}

void SXAudioUnitBase::start() {
    if (SXDSPBase* dsp = kernel()) dsp->start();
}

void SXAudioUnitBase::stop() {
    if (SXDSPBase* dsp = kernel()) dsp->stop();
}

void SXAudioUnitBase::clear() {
    if (SXDSPBase* dsp = kernel()) dsp->handOff().perform([dsp] { dsp->clear(); });
}

void SXAudioUnitBase::initializeConstant(float value) {
    if (SXDSPBase* dsp = kernel()) dsp->handOff().perform([dsp, value] { dsp->initializeConstant(value); });
}

bool SXAudioUnitBase::isPlaying() const {
    SXDSPBase* dsp = kernel();
    return dsp && dsp->isPlaying();
}

bool SXAudioUnitBase::isSetUp() const {
    SXDSPBase* dsp = kernel();
    return dsp && dsp->isSetUp();
}

void SXAudioUnitBase::setupWaveform(int32_t size) {
    if (SXDSPBase* dsp = kernel()) dsp->setupWaveform(uint32_t(size));
}

void SXAudioUnitBase::setWaveformValue(float value, uint32_t index) {
    if (SXDSPBase* dsp = kernel()) dsp->setWaveformValue(index, value);
}

void SXAudioUnitBase::setupAudioFileTable(float* data, uint32_t size) {
    if (SXDSPBase* dsp = kernel()) dsp->setUpTable(data, size);
}

void SXAudioUnitBase::setPartitionLength(int32_t length) {
    if (SXDSPBase* dsp = kernel()) dsp->setPartitionLength(length);
}

void SXAudioUnitBase::initConvolutionEngine() {
    if (SXDSPBase* dsp = kernel()) dsp->initConvolutionEngine();
}

bool SXAudioUnitBase::shouldBypassEffect() const { return !isPlaying(); }

void SXAudioUnitBase::setShouldBypassEffect(bool bypass) {
    if (bypass)
        stop();
    else
        start();
}

void SXAudioUnitBase::reset() {
    BufferedAudioUnit::reset();
    // A kernel without render resources has nothing to forget: its allocation resets it.
    if (SXDSPBase* dsp = dsp_.get(); dsp && renderResourcesAllocated()) dsp->handOff().perform([dsp] { dsp->reset(); });
}

void SXAudioUnitBase::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    const bool wasAllocated = renderResourcesAllocated();
    BufferedAudioUnit::allocateRenderResources();
    if (wasAllocated || !dsp_) return;  // a second allocation neither re-initialises nor leaks the kernel's state
    const AVAudioFormat format = (*outputBusses())[0]->format();
    dsp_->init(int32_t(format.channelCount()), format.sampleRate());
    dsp_->reset();
    // What was asked of the kernel while it had no resources comes now, in the order it was asked for.
    dsp_->handOff().release(engineRunning());
}

void SXAudioUnitBase::deallocateRenderResources() {
    // The kernel is set up afresh when it has its resources again (a rate follow's restart): what waits for a
    // render, and what is asked until then (notes, their cut-offs, the pedal), waits for that, in one order.
    if (dsp_ && renderResourcesAllocated()) dsp_->handOff().hold();
    const RenderResourcesChange change(*this);
    if (dsp_ && renderResourcesAllocated()) dsp_->deinit();
    BufferedAudioUnit::deallocateRenderResources();
}

bool SXAudioUnitBase::scheduleMIDIEvent(AUEventSampleTime time, uint8_t cable, int64_t length, const uint8_t* bytes) {
    // A system exclusive message, or one for a kernel never set up yet, waits among the unit's events. (A kernel
    // whose resources are freed for a while is held: its hand-off keeps the message in order for its set-up.)
    const bool setUp = dsp_ && (renderResourcesAllocated() || dsp_->handOff().isHeld());
    if (!setUp || length <= 0 || length > 3 || !bytes || bytes[0] == 0xF0)
        return BufferedAudioUnit::scheduleMIDIEvent(time, cable, length, bytes);
    struct Message {
        SXDSPBase* kernel;
        uint8_t data[3];
        uint8_t length;
        uint8_t cable;
        void operator()() const {
            AUMIDIEvent event{};
            event.eventType = AURenderEventType::MIDI;
            event.length = length;
            event.cable = cable;
            std::memcpy(event.data, data, length);
            kernel->handleMIDIEvent(event);
        }
    };
    Message message{dsp_.get(), {}, uint8_t(length), cable};
    std::memcpy(message.data, bytes, std::size_t(length));
    dsp_->handOff().performAt(time, message);
    return true;
}

bool SXAudioUnitBase::skipsSilentInput(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount) {
    return dsp_ && dsp_->skipsSilentInput(timestamp, frameCount);
}

bool SXAudioUnitBase::restsInSilence() { return dsp_ && dsp_->restsInSilence(); }

bool SXAudioUnitBase::restsThroughSilence() { return dsp_ && dsp_->canRestThrough(); }

void SXAudioUnitBase::restThroughSilence(AudioBufferList* inBufferList, AudioBufferList* outBufferList,
                                         const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) {
    if (!dsp_) return;
    dsp_->setBuffers(inBufferList, outBufferList);
    dsp_->restThrough(&timestamp, frameCount);
}

BufferedAudioUnit::ProcessEventsBlock SXAudioUnitBase::processEventsBlock(const AVAudioFormat& format) {
    SXDSPBase* dsp = dsp_.get();
    if (!dsp) return BufferedAudioUnit::processEventsBlock(format);
    return [dsp](AudioBufferList* in, AudioBufferList* out, const AudioTimeStamp* timestamp,
                 AUAudioFrameCount frameCount, const AURenderEvent* events) {
        dsp->setBuffers(in, out);
        dsp->processWithEvents(timestamp, frameCount, events);
    };
}
