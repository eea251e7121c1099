/*
 * A small polyphonic sine synthesizer in audio unit form, with two parameters, gain and tune, and
 * three factory presets. Each render call walks the host's event list and renders the stretch
 * before each event, so notes and parameter changes land on their own frame. Notes only set a
 * voice's target level; the segment renderer ramps the level towards it and frees the voice once
 * it is silent. allocateRenderResources must come before rendering, as it sets the sample rate and
 * envelope step. Presets set the parameters at once, while saved parameter values are applied
 * after a delay.
 */
#include "TestSynthAudioUnit.h"

#include "AUParameterTree.h"

#include <algorithm>
#include <cmath>

AudioComponentDescription TestSynthAudioUnit::description() {
    return {kAudioUnitType_MusicDevice, fourCharCode("tsyn"), fourCharCode("Test"), 0, 0};
}

// Shared ownership matters here: setFullState relies on weak_from_this, which yields an empty
// pointer for a unit no shared_ptr owns, and the delayed restore would then do nothing.
std::shared_ptr<TestSynthAudioUnit> TestSynthAudioUnit::make() {
    return std::make_shared<TestSynthAudioUnit>(description(), 0);
}

// Each entry is number, name, gain and tune in semitones. The number is what saved states and
// hosts' choices are matched by, so renumbering changes what an existing state names.
const std::array<TestSynthAudioUnit::Preset, 3>& TestSynthAudioUnit::presets() {
    static const std::array<Preset, 3> list{{{0, "Plain", 0.5f, 0.0f},
                                             {1, "Octave Down", 0.5f, -12.0f},
                                             {2, "Fifth Up", 0.25f, 7.0f}}};
    return list;
}

TestSynthAudioUnit::TestSynthAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : SXAUv3ExtensionAudioUnit(description, options) {
    setOutputBusArrays();
    const auto flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    // The identifiers "gain" and "tune" are also the keys of the saved state, so renaming one
    // loses its value from states already saved.
    gain_ = AUParameterTree::createParameter("gain", "Gain", gainAddress, 0, 1, kAudioUnitParameterUnit_LinearGain,
                                             std::nullopt, flags);
    tune_ = AUParameterTree::createParameter("tune", "Tune", tuneAddress, -24, 24,
                                             kAudioUnitParameterUnit_RelativeSemiTones, std::nullopt, flags);
    // The same values as preset 0, though no preset is made current here.
    gain_->setValue(0.5f);
    tune_->setValue(0.0f);
    setParameterTree(AUParameterTree::createTree({gain_, tune_}));
    // The block holds a plain pointer to the unit, so it must not be called once the unit is gone.
    setInternalRenderBlock([this](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                                  AUAudioFrameCount frameCount, int64_t, AudioBufferList* output,
                                  const AURenderEvent* events, const AURenderPullInputBlock&) {
        return renderCycle(timestamp, frameCount, output, events);
    });
}

void TestSynthAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    SXAUv3ExtensionAudioUnit::allocateRenderResources();
    sampleRate_ = outputBus()->format().sampleRate();
    // The step per frame for a full 0 to 1 ramp in 5 ms: at 48000 Hz, 1/240, so 240 frames.
    envelopeStep_ = float(1.0 / (0.005 * sampleRate_));
    // Notes still held from before are dropped.
    voices_ = {};
}

// A NaN passes through a clamp, and one in the tune would stay in a voice's phase for good. So a
// non-finite value is skipped and the last finite one, kept by the caller for each parameter, is
// used again.
float TestSynthAudioUnit::safeValue(const AUParameter& parameter, float& lastGood) const {
    const float value = parameter.value();
    if (std::isfinite(value)) lastGood = std::clamp(value, parameter.minValue(), parameter.maxValue());
    return lastGood;
}

// The clamp comes first, so an infinite tune becomes a bound and only NaN falls back to 0. Note 57
// with a tune of 12 gives 440 Hz.
double TestSynthAudioUnit::frequencyOfNote(int note) const {
    float tune = std::clamp(tune_->value(), tune_->minValue(), tune_->maxValue());
    if (!std::isfinite(tune)) tune = 0;
    return 440.0 * std::exp2((note - 69 + double(tune)) / 12.0);
}

OSStatus TestSynthAudioUnit::renderCycle(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                    AudioBufferList* output, const AURenderEvent* events) {
    if (!output || output->mNumberBuffers < 2) return kAudio_ParamError;
    provideOutputMemory(output, frameCount);
    const double start = timestamp ? timestamp->mSampleTime : 0;
    AUAudioFrameCount done = 0;
    for (const AURenderEvent* event = events; event; event = event->head.next) {
        const double offset = double(event->head.eventSampleTime) - start;
        // Bounded below by what is already rendered and above by the block: an event that is late
        // or out of order takes effect at the current position, one past the end at the block's
        // last boundary. With events at 5 and then 3, both act at frame 5.
        const auto at = AUAudioFrameCount(std::clamp(offset, double(done), double(frameCount)));
        renderSegment(output, done, at);
        done = at;
        handleEvent(*event);
    }
    renderSegment(output, done, frameCount);
    return noErr;
}

void TestSynthAudioUnit::handleEvent(const AURenderEvent& event) {
    switch (event.head.eventType) {
        case AURenderEventType::Parameter:
        case AURenderEventType::ParameterRamp:
            // A ramp jumps straight to its end value. The range is enforced when the value is read
            // in safeValue.
            if (auto parameter = parameterTree()->parameterWithAddress(event.parameter.parameterAddress))
                parameter->setValue(event.parameter.value);
            break;
        case AURenderEventType::MIDI: {
            const uint8_t status = event.MIDI.data[0] & 0xF0;
            const int note = event.MIDI.data[1] & 0x7F, velocity = event.MIDI.data[2] & 0x7F;
            // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
            if (status == 0x90 && velocity > 0) noteOn(note, velocity);
            else if (status == 0x80 || status == 0x90) noteOff(note);
            break;
        }
        default: break;
    }
}

void TestSynthAudioUnit::noteOn(int note, int velocity) {
    Voice* chosen = nullptr;
    // A voice already on this note wins over a free one, even a free one found earlier, so a key
    // never takes two voices.
    for (auto& voice : voices_)
        if (voice.note == note || (!chosen && voice.note < 0)) chosen = &voice;
    if (!chosen)  // every voice busy: take the quietest
        chosen = &*std::min_element(voices_.begin(), voices_.end(),
                                    [](const Voice& a, const Voice& b) { return a.level < b.level; });
    // A repeated note keeps its phase and current level, so its waveform continues without a jump.
    if (chosen->note != note) chosen->phase = 0;
    chosen->note = note;
    chosen->target = float(velocity) / 127.0f;
}

// The voice keeps its note while it fades, so the same key struck again picks it up.
void TestSynthAudioUnit::noteOff(int note) {
    for (auto& voice : voices_)
        if (voice.note == note) voice.target = 0;
}

void TestSynthAudioUnit::renderSegment(AudioBufferList* output, AUAudioFrameCount from, AUAudioFrameCount to) {
    auto* left = static_cast<float*>(output->mBuffers[0].mData);
    auto* right = static_cast<float*>(output->mBuffers[1].mData);
    if (from >= to || !left || !right) return;
    // A quarter of the gain leaves headroom for several voices: at gain 0.5, one at full velocity
    // peaks at 0.125.
    const float gain = safeValue(*gain_, lastGain_) * 0.25f;
    const float tune = safeValue(*tune_, lastTune_);
    std::fill(left + from, left + to, 0.0f);
    for (auto& voice : voices_) {
        if (voice.note < 0) continue;
        const double increment = 2.0 * M_PI * 440.0 * std::exp2((voice.note - 69 + double(tune)) / 12.0) / sampleRate_;
        for (AUAudioFrameCount i = from; i < to; ++i) {
            // The min and max stop the ramp exactly on the target, so it cannot swing around it.
            if (voice.level < voice.target) voice.level = std::min(voice.target, voice.level + envelopeStep_);
            else if (voice.level > voice.target) voice.level = std::max(voice.target, voice.level - envelopeStep_);
            left[i] += gain * voice.level * float(std::sin(voice.phase));
            voice.phase += increment;
            if (voice.phase >= 2.0 * M_PI) voice.phase -= 2.0 * M_PI;
        }
        // Freed only when faded out and released; a note just begun also starts at level 0 but has
        // a target above it.
        if (voice.level <= 0 && voice.target <= 0) voice = Voice{};
    }
    std::copy(left + from, left + to, right + from);
}

std::vector<std::shared_ptr<AUAudioUnitPreset>> TestSynthAudioUnit::factoryPresets() const {
    std::vector<std::shared_ptr<AUAudioUnitPreset>> list;
    for (const auto& preset : presets()) list.push_back(AUAudioUnitPreset::make(preset.number, preset.name));
    return list;
}

// Hands out a copy, and an empty preset rather than null when none is current.
std::shared_ptr<AUAudioUnitPreset> TestSynthAudioUnit::currentPreset() const {
    std::lock_guard lock(presetMutex_);
    return currentPreset_ ? AUAudioUnitPreset::make(currentPreset_->number(), currentPreset_->name())
                          : std::make_shared<AUAudioUnitPreset>();
}

void TestSynthAudioUnit::setCurrentPreset(std::shared_ptr<AUAudioUnitPreset> preset) {
    if (!preset) return;
    for (const auto& candidate : presets()) {
        // Only the number counts: the name comes from the list, and an unknown number changes
        // nothing.
        if (candidate.number != preset->number()) continue;
        gain_->setValue(candidate.gain);
        tune_->setValue(candidate.tune);
        std::lock_guard lock(presetMutex_);
        currentPreset_ = AUAudioUnitPreset::make(candidate.number, candidate.name);
        return;
    }
}

nlohmann::json TestSynthAudioUnit::fullState() const {
    nlohmann::json state = nlohmann::json::object();
    {
        std::lock_guard lock(presetMutex_);
        if (currentPreset_) state["presetNumber"] = currentPreset_->number();
    }
    state["parameters"] = {{gain_->identifier(), gain_->value()}, {tune_->identifier(), tune_->value()}};
    return state;
}

void TestSynthAudioUnit::setFullState(const nlohmann::json& state) {
    if (!state.is_object()) return;
    // Restores only which preset is named, not its values. An unknown number clears the current
    // preset; a missing one leaves it.
    if (auto number = state.find("presetNumber"); number != state.end() && number->is_number_integer()) {
        std::lock_guard lock(presetMutex_);
        currentPreset_.reset();
        for (const auto& candidate : presets())
            if (candidate.number == number->get<int64_t>())
                currentPreset_ = AUAudioUnitPreset::make(candidate.number, candidate.name);
    }
    auto saved = state.find("parameters");
    if (saved == state.end() || !saved->is_object()) return;
    std::map<std::string, float> values;
    for (const auto& [identifier, value] : saved->items())
        if (value.is_number() && std::isfinite(value.get<double>())) values[identifier] = value.get<float>();
    // The unit may be freed before the delay ends, so the task holds it weakly and has its own
    // copy of the values.
    std::weak_ptr<AUAudioUnit> weakUnit = weak_from_this();
    scheduleStateRestore(kRestoreDelay, [weakUnit, values] {
        auto unit = weakUnit.lock();
        if (!unit) return;
        for (const auto& parameter : unit->parameterTree()->allParameters())
            if (auto value = values.find(parameter->identifier()); value != values.end())
                parameter->setValue(std::clamp(value->second, parameter->minValue(), parameter->maxValue()));
    });
}
