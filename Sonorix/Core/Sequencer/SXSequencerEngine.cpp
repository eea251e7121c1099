/*
 * Puts a sequencer kernel behind an Audio Unit interface. Control calls leave requests with the
 * kernel, which the render block takes at the top of a cycle; with no render resources allocated
 * the control thread takes them itself, so the reported position stays current. Render resources
 * must be allocated before the first cycle, as that step prepares the output buffers and the
 * kernel's list of playing notes.
 */
#include "SXSequencerEngine.h"

#include "AUParameterHelpers.h"
#include "SXSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

SXSequencerEngine::SXSequencerEngine(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options)
    : SXAudioUnit(description, options) {
    ensureInitialised();
}

// Taking requests rewrites the render tempo, the position and the playing notes, which a render
// cycle also uses without a lock, so the control thread may do it only while the unit holds no
// render resources.
void SXSequencerEngine::applyWhileNotRendering() {
    if (!renderResourcesAllocated()) kernel_.applyRequests();
}

void SXSequencerEngine::setTarget(AudioUnit target) {
    if (target == kernel_.target()) return;
    // Held in a local first, so that the new unit is already kept alive when the kernel starts
    // sending to it, while heldTarget_ still keeps the old one.
    auto held = target ? AUAudioUnit::fromAudioUnit(target)->weak_from_this().lock() : nullptr;
    kernel_.setTarget(target);
    // A render that read the old target may still be sending to it: its last hold goes after that render.
    waitOutRenders();
    heldTarget_ = std::move(held);
}

// The position keeps its beat, not its sample: at 48000 Hz, beat 2 of a longer pattern is sample
// 48000 at 120 bpm and becomes sample 96000 at 60 bpm. The kernel ignores a tempo that is zero,
// negative or not finite.
void SXSequencerEngine::setTempo(double bpm) {
    kernel_.setTempo(bpm);
    applyWhileNotRendering();
}

void SXSequencerEngine::setLength(double beats) {
    kernel_.setLength(beats);
    applyWhileNotRendering();  // the position reported is folded into the new length
}

void SXSequencerEngine::setMaximumPlayCount(double count) {
    constexpr double low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
    // NaN is tested apart because clamp would let it through, and converting NaN or an
    // out-of-range double to int32_t is undefined.
    kernel_.setMaximumPlayCount(std::isnan(count) ? 0 : int32_t(std::clamp(count, low, high)));
}

void SXSequencerEngine::addMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat) {
    kernel_.addMIDIEvent(status, data1, data2, beat);
    applyWhileNotRendering();
}

void SXSequencerEngine::addMIDINote(uint8_t noteNumber, uint8_t velocity, double beat, double duration) {
    kernel_.addMIDINote(noteNumber, velocity, beat, duration);
    applyWhileNotRendering();
}

void SXSequencerEngine::removeEvent(double beat) {
    kernel_.removeEvent(beat);
    applyWhileNotRendering();
}

void SXSequencerEngine::removeNote(double beat) {
    kernel_.removeNote(beat);
    applyWhileNotRendering();
}

void SXSequencerEngine::clear() {
    kernel_.clear();
    applyWhileNotRendering();
}

void SXSequencerEngine::stopPlayingNotes() {
    kernel_.stopPlayingNotes();
    applyWhileNotRendering();
}

void SXSequencerEngine::rewind() {
    kernel_.rewind();
    applyWhileNotRendering();
}

void SXSequencerEngine::seekTo(double beat) {
    kernel_.seekTo(beat);
    applyWhileNotRendering();
}

void SXSequencerEngine::setShouldBypassEffect(bool bypass) {
    SXAudioUnit::setShouldBypassEffect(bypass);
    if (bypass)
        stop();
    else
        start();
}

void SXSequencerEngine::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    const AVAudioFormat format = SXSettings::audioFormat();
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    outputBus_.setUp(format, 2);
    setOutputBus(outputBus_.bus);

    auto startPoint = parameterWithIdentifier("startPoint", "startPoint", SXSequencerEngineDSPKernel::startPointAddress,
                                              0, 1, kAudioUnitParameterUnit_Generic);
    startPoint->setValue(0);
    // The observer is not installed yet, so the setValue above has not reached the ramper.
    kernel_.startPointRamper().setImmediate(0);
    auto tree = treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{startPoint});
    setParameterTree(tree);
    tree->setImplementorValueObserver([this](AUParameter* parameter, AUValue value) {
        if (parameter->address() == SXSequencerEngineDSPKernel::startPointAddress)
            kernel_.startPointRamper().setUIValue(std::clamp(value, 0.0f, 10.0f));
    });
    tree->setImplementorValueProvider([this](AUParameter* parameter) -> AUValue {
        return parameter->address() == SXSequencerEngineDSPKernel::startPointAddress
                   ? kernel_.startPointRamper().getUIValue()
                   : 0;
    });
}

void SXSequencerEngine::allocateRenderResources() {
    if (renderResourcesAllocated()) return;
    SXAudioUnit::allocateRenderResources();
    // The silence goes out in the output bus's format as the host left it.
    const AVAudioFormat format = outputBus()->format();
    outputBus_.setUp(format, 8);
    outputBus_.allocate(maximumFramesToRender());
    // The sample rate has to be in place before applyRequests, which turns beats into samples with
    // it.
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    kernel_.allocatePlayingNotes();
    kernel_.applyRequests();  // before the first cycle, so that it starts from what the control thread set
    kernel_.setSetUp();
    kernel_.startPointRamper().reset();
}

void SXSequencerEngine::deallocateRenderResources() {
    outputBus_.deallocate();
    SXAudioUnit::deallocateRenderResources();
}

AUInternalRenderBlock SXSequencerEngine::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, int64_t,
                  AudioBufferList* outputData, const AURenderEvent* events, const AURenderPullInputBlock&) -> OSStatus {
        // The unit's own output is silence.
        const OSStatus status = outputBus_.prepareOutputList(outputData, frameCount, true);
        // A failed cycle ends here with its requests still pending and the position unmoved.
        if (status != noErr) return status;
        kernel_.setBuffers(outputData);
        // Taken once, ahead of processing, so a pattern edit or a seek lands between cycles and
        // not halfway through one.
        kernel_.applyRequests();
        kernel_.processWithEvents(timestamp, frameCount, events);
        return noErr;
    };
}
