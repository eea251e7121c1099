#include "SubhowlAudioUnit.h"

#include "AUEventTimeScope.h"
#include "AVAudioSession.h"
#include "LocalNotificationCenter.h"
#include "NullAudioDevice.h"
#include "PlayingPreset.h"
#include "SXLog.h"
#include "SXMIDIControl.h"
#include "SXMIDIStatus.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "SubhowlPreset.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

namespace {

// The snapshot of the live values in a saved state is no preset of the list: a fixed uid keeps two saves of
// the same sound byte for byte the same.
constexpr const char* kSnapshotName = "savedState";
constexpr const char* kSnapshotInfoText = "Your Preset";
// Beside the current preset's uid, its record: what it was named and how it sounded when the state was saved, which
// finds it again as a host's preset is found (a state restored may meet a list that changed meanwhile).
constexpr const char* kPresetRecordKey = "presetRecord";

std::string processName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The engine is only ever pulled by hand from the host's render call: its device is a silent stand-in at the
// host's rate and block (a real one would open a second connection to the host's audio server).
std::shared_ptr<AudioDevice> hostSideDevice() {
    const auto session = SXSettings::session();
    const double rate = session->sampleRate() > 0 ? session->sampleRate() : SXSettings::sampleRate();
    const double frames = std::round(rate * session->ioBufferDuration());
    auto device = std::make_shared<NullAudioDevice>(rate, frames >= 1 && frames <= 65536 ? uint32_t(frames) : 512);
    device->setManualPumping(true);
    return device;
}

// The smallest buffer length holding `frames`, within the framework's range.
SXSettings::BufferLength bufferLengthHolding(double frames) {
    int exponent = 5;
    while (exponent < 12 && double(1 << exponent) < frames) ++exponent;
    return *SXSettings::BufferLength::make(exponent);
}

}  // namespace

AudioComponentDescription SubhowlAudioUnit::description() {
    return {kAudioUnitType_MusicDevice, AUFourCharCode("shwl"), AUFourCharCode("Shwl"), 0, 0};
}

std::shared_ptr<SubhowlAudioUnit> SubhowlAudioUnit::make() {
    return std::make_shared<SubhowlAudioUnit>(description(), 0);
}

SubhowlAudioUnit::SubhowlAudioUnit(const AudioComponentDescription& componentDescription,
                                   AudioComponentInstantiationOptions options)
    : SXAUv3ExtensionAudioUnit(componentDescription, options),
      presetsList_(PresetsList::shared()) {
    std::cerr << "deboog: AU Init" << std::endl;
    SXSettings::setSampleRate(SXSettings::session()->sampleRate());
    SXSettings::setDisableAVAudioSessionCategoryManagement(true);

    engine_ = AVAudioEngine::make(hostSideDevice());
    SXManager::setEngine(engine_);
    conductor_ = Conductor::make();
    learnedControllers_ = std::make_unique<MIDILearnBindingsFollower>(conductor_);
    SXManager::setOutput(conductor_->subhowl()->finalDCBlock());

    try {
        setOutputBusArrays();
    } catch (...) {
        SXLog("Could not init audio unit");
        throw;
    }
    setParameterTree(conductor_->parameterTree());

    // Hosts call the block through the base's render call, which runs it only while render resources are
    // allocated; the unit outlives its allocation, so a plain pointer serves, with no reference count to
    // touch on the render thread.
    setInternalRenderBlock([this](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                                  AUAudioFrameCount frameCount, int64_t, AudioBufferList* output,
                                  const AURenderEvent* events, const AURenderPullInputBlock&) -> OSStatus {
        return renderCycle(timestamp, frameCount, output, events);
    });
    printComponentDescription(componentDescription);
}

SubhowlAudioUnit::~SubhowlAudioUnit() {
    if (engine_ && engine_->isRunning()) engine_->stop();
}

std::string SubhowlAudioUnit::fourCCString(OSType code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

void SubhowlAudioUnit::printComponentDescription(const AudioComponentDescription& description) const {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08x", unsigned(description.componentFlags));
    std::cerr << "\n" << processName() << " " << getpid() << "\n\n"
              << "Subhowl component description\n"
              << "type " << fourCCString(description.componentType) << "\n"
              << "subtype " << fourCCString(description.componentSubType) << "\n"
              << "manufacturer " << fourCCString(description.componentManufacturer) << "\n"
              << "flags " << flags << std::endl;
}

// --- Presets ---

std::vector<std::shared_ptr<AUAudioUnitPreset>> SubhowlAudioUnit::factoryPresets() const {
    std::vector<std::shared_ptr<AUAudioUnitPreset>> list;
    const auto listed = listedPresets();  // held while it is read: the interface may publish another meanwhile
    for (const auto& preset : *listed)
        if (preset) list.push_back(AUAudioUnitPreset::make(preset->position(), preset->name()));
    return list;
}

std::shared_ptr<AUAudioUnitPreset> SubhowlAudioUnit::currentPreset() const {
    nameFirstPresetAsListed();
    auto preset = std::make_shared<AUAudioUnitPreset>();
    if (auto current = conductor_->currentPreset()) {
        preset->setName(current->name());
        preset->setNumber(current->position());
    }
    return preset;
}

void SubhowlAudioUnit::setCurrentPreset(std::shared_ptr<AUAudioUnitPreset> preset) {
    if (!preset) return;
    const auto listed = listedPresets();
    for (const auto& candidate : *listed) {
        if (!candidate || candidate->position() != preset->number()) continue;
        conductor_->loadPreset(candidate, false);
        return;
    }
}

std::optional<nlohmann::json> SubhowlAudioUnit::currentPresetRecord() const {
    nameFirstPresetAsListed();
    const auto current = conductor_->currentPreset();
    return current ? current->dictionary() : std::nullopt;
}

bool SubhowlAudioUnit::loadPresetRecord(const nlohmann::json& record) {
    if (!SubhowlPreset::hasPresetField(record)) return false;
    loadNamedPreset(SubhowlPreset::fromDictionary(record));
    return true;
}

void SubhowlAudioUnit::loadFirstFactoryPreset() {
    auto factory = presetsList_ ? presetsList_->factoryPresets() : std::nullopt;
    if (!factory || factory->empty()) return;
    PresetsList::sortPresetsByPosition(*factory);
    const auto& first = factory->front();
    if (!presetsList_ || presetsList_->isRead()) return loadNamedPreset(first);
    // Named as a preset the list does not hold until then: the sound is the same either way.
    first->setIsUnlisted(true);
    conductor_->loadPreset(first, false);
    std::lock_guard lock(firstPresetMutex_);
    firstPresetToName_ = first;
}

void SubhowlAudioUnit::nameFirstPresetAsListed() const {
    std::lock_guard lock(firstPresetMutex_);
    const auto first = std::exchange(firstPresetToName_, nullptr);
    // Another preset made current meanwhile (a screen showing the list, a host's restore) stays.
    if (!first || conductor_->currentPreset() != first) return;
    const auto listed = PlayingPreset::listedAs(*listedPresets(), *first);
    if (!listed) return;
    listed->setIsUnlisted(false);
    if (conductor_->replaceCurrentPreset(first, listed))
        LocalNotificationCenter::shared()->postPresetLoaded(conductor_->notificationObject(), listed);
}

std::shared_ptr<const PresetsList::Presets> SubhowlAudioUnit::listedPresets() const {
    return presetsList_ ? presetsList_->listed() : std::make_shared<const PresetsList::Presets>();
}

void SubhowlAudioUnit::loadNamedPreset(const std::shared_ptr<SubhowlPreset>& named) {
    PlayingPreset::take(*conductor_, *listedPresets(), named, true);
}

// --- State ---

nlohmann::json SubhowlAudioUnit::fullState() const {
    std::cerr << "deboog: getting fullstate" << std::endl;
    nameFirstPresetAsListed();
    nlohmann::json state = nlohmann::json::object();
    if (auto current = conductor_->currentPreset()) {
        state["presetUID"] = current->uid();
        if (auto record = current->dictionary()) state[kPresetRecordKey] = std::move(*record);
    }

    nlohmann::json parameters = nlohmann::json::object();
    for (const auto& parameter : conductor_->parameters())
        parameters[parameter->param()->identifier()] = parameter->param()->value();
    state["parameters"] = std::move(parameters);

    auto snapshot = SubhowlPreset::make(kSnapshotName);
    snapshot->setUid(kSnapshotName);
    snapshot->setOriginalUid(kSnapshotName);
    snapshot->setInfoText(kSnapshotInfoText);
    snapshot->storeValues(*conductor_);
    if (auto dictionary = snapshot->dictionary()) state["stateDictionary"] = std::move(*dictionary);
    return state;
}

void SubhowlAudioUnit::setFullState(const nlohmann::json& state) {
    std::cerr << "deboog: setting fullstate" << std::endl;
    if (!state.is_object()) return;
    const auto uid = state.find("presetUID");
    const bool named = uid != state.end() && uid->is_string();
    const auto saved = state.find("stateDictionary");
    const auto snapshot = saved != state.end() && saved->is_object() ? SubhowlPreset::fromStateDictionary(*saved)
                                                                      : nullptr;
    if (named) selectSavedPreset(state, uid->get<std::string>(), snapshot.get());
    if (!snapshot) return;
    // Saved with no current preset, the values it brings are no preset's: it names none.
    if (!named) conductor_->setCurrentPreset(nullptr);
    std::weak_ptr<AUAudioUnit> weakUnit = weak_from_this();
    scheduleStateRestore(kStateRestoreDelay, [weakUnit, preset = snapshot] {
        auto unit = std::static_pointer_cast<SubhowlAudioUnit>(weakUnit.lock());
        if (!unit) return;
        const auto& conductor = unit->conductor();
        conductor->loadPreset(preset, true);
        // Each value applied announced itself; the restored preset, or none, is announced after them, so that the
        // screens name it as they name a preset loaded on its own.
        LocalNotificationCenter::shared()->postPresetLoaded(conductor->notificationObject(),
                                                            conductor->currentPreset());
    });
}

void SubhowlAudioUnit::selectSavedPreset(const nlohmann::json& state, const std::string& uid,
                                         const SubhowlPreset* played) {
    const auto listed = listedPresets();
    const auto& list = *listed;
    const auto record = state.find(kPresetRecordKey);
    if (record != state.end() && SubhowlPreset::hasPresetField(*record)) {
        PlayingPreset::take(*conductor_, list, SubhowlPreset::fromDictionary(*record), false);
        return;
    }
    // A state saved before it carried the record: the uid, and the values that played.
    if (!played) {
        conductor_->selectPreset(uid);
        return;
    }
    if (auto preset = PlayingPreset::namedByUid(list, uid, *played))
        PlayingPreset::take(*conductor_, list, preset, false);
    else
        conductor_->setCurrentPreset(nullptr);
}

// --- Render resources ---

void SubhowlAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    auto format = outputBus()->format();
    try {
        engine_->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format,
                                           kMaximumFramesPerRender);
    } catch (const std::exception& error) {
        SXLog("Could not put the engine into manual rendering:", error.what());
        return;
    }
    engineRender_ = engine_->manualRenderingBlock();
    forgetWhatSounded();
    SXSettings::setDisableAVAudioSessionCategoryManagement(true);
    // Note offsets reach up to the longest render call; the buffer length setting is kept at least that long.
    const auto session = SXSettings::session();
    const double hostFrames = std::round(session->sampleRate() * session->ioBufferDuration());
    SXSettings::setBufferLength(bufferLengthHolding(std::max(hostFrames, double(kMaximumFramesPerRender))));
    SXSettings::setSampleRate(format.sampleRate());
    // Both failures leave the host with silence; it goes on, and the log tells why.
    try {
        SXManager::start();
    } catch (const std::exception& error) {
        SXLog("Could not start the framework:", error.what());
    } catch (...) {
        SXLog("Could not start the framework");
    }
    if (!engine_->isRunning()) {
        try {
            engine_->start();
        } catch (const std::exception& error) {
            SXLog("Could not start the engine:", error.what());
        } catch (...) {
            SXLog("Could not start the engine");
        }
    }
    try {
        SXAUv3ExtensionAudioUnit::allocateRenderResources();
    } catch (const std::exception& error) {
        SXLog("Could not allocate the unit's render resources:", error.what());
    }
}

void SubhowlAudioUnit::forgetWhatSounded() {
    // The engine is stopped: both apply at once, with no render to race. Every voice falls silent in one step and
    // the keys and the pedal held are forgotten; every unit drops what its effects hold (a filter's memory, the
    // limiter's gain) and the events it kept for later cycles. The settings and the parameters' values stay.
    conductor_->subhowl()->core()->endAllNotes(true);
    engine_->reset();
}

void SubhowlAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    engine_->stop();
    SXAUv3ExtensionAudioUnit::deallocateRenderResources();
}

// --- Render thread ---

void SubhowlAudioUnit::writeSilence(AudioBufferList* output, AUAudioFrameCount frameCount) {
    if (!output) return;
    for (UInt32 b = 0; b < output->mNumberBuffers; ++b) {
        AudioBuffer& buffer = output->mBuffers[b];
        if (!buffer.mData) continue;
        const std::size_t bytes = std::min<std::size_t>(buffer.mDataByteSize, frameCount * sizeof(float));
        std::memset(buffer.mData, 0, bytes);
    }
}

OSStatus SubhowlAudioUnit::renderCycle(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                       AudioBufferList* output, const AURenderEvent* events) {
    provideOutputMemory(output, frameCount);
    const AudioTimeStamp start = timestamp ? *timestamp : AudioTimeStamp{};
    if (events) handleEvents(events, start);
    if (!engineRender_) {
        writeSilence(output, frameCount);
        return kAudioUnitErr_Uninitialized;
    }
    OSStatus error = noErr;
    const auto status = engineRender_(frameCount, output, &error);
    if (status == AVAudioEngineManualRenderingStatus::success) return noErr;
    // A failed pull is the host's to know; it gets silence, not whatever the buffers held.
    writeSilence(output, frameCount);
    return error != noErr ? error : kAudioUnitErr_CannotDoInCurrentContext;
}

void SubhowlAudioUnit::handleEvents(const AURenderEvent* event, const AudioTimeStamp& timestamp) {
    const auto tree = parameterTree().get();
    for (; event; event = event->head.next) {
        switch (event->head.eventType) {
            case AURenderEventType::Parameter:
            case AURenderEventType::ParameterRamp:
                // A ramp jumps to its end value: the parameters take effect for the whole buffer anyway.
                if (!tree) break;
                if (auto parameter = tree->parameterWithAddress(event->parameter.parameterAddress))
                    parameter->setValue(event->parameter.value);
                break;
            case AURenderEventType::MIDI: handleMIDI(event->MIDI, timestamp); break;
            default: break;
        }
    }
}

AUEventSampleTime SubhowlAudioUnit::frameInNextRender(uint64_t offset) {
    // An offset beyond what a render call holds stands for its last frame.
    return AUEventSampleTimeImmediate + AUEventSampleTime(std::min<uint64_t>(offset, kMaximumFramesPerRender - 1));
}

void SubhowlAudioUnit::handleMIDI(const AUMIDIEvent& event, const AudioTimeStamp& timestamp) {
    const double late = double(event.eventSampleTime) - timestamp.mSampleTime;
    // Before the buffer: at once. Beyond what 64 bits hold: the bank plays it at once too.
    const uint64_t offset = !(late > 0) ? 0
                            : late >= 1.8e19 ? std::numeric_limits<uint64_t>::max()
                                             : uint64_t(late);
    const std::size_t length = std::min<std::size_t>(event.length, sizeof event.data);
    const auto status = length > 0 ? SXMIDIStatus::make(event.data[0]) : std::nullopt;
    const auto type = status ? status->type() : std::nullopt;
    if (!type || length < std::size_t(type->length()) ||
        std::any_of(event.data + 1, event.data + type->length(), [](uint8_t byte) { return byte > 0x7F; })) {
        ignoredMIDI_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint8_t channel = status->channel();
    const uint8_t data1 = event.data[1];
    const uint8_t data2 = type->length() > 2 ? event.data[2] : 0;
    const auto& subhowl = conductor_->subhowl();
    switch (*type) {
        case SXMIDIStatusType::noteOn:
            if (data2 == 0) subhowl->stop(data1, channel, offset);
            else if (subhowl->enablePlayback()) subhowl->core()->play(data1, data2, channel, offset);
            break;
        case SXMIDIStatusType::noteOff: subhowl->stop(data1, channel, offset); break;
        case SXMIDIStatusType::controllerChange:
            LocalNotificationCenter::shared()->postMIDIController(conductor_->notificationObject(), channel, data1,
                                                                  data2);
            // A host's panic acts here, where its notes are played, rather than behind the app's note queue.
            if (data1 == SXMIDIControl::allSoundsOff) {
                conductor_->allSoundOff(offset);
            } else {
                // The rest acts here on the render thread (no time stamp), and what it changes lands at its frame
                // among the notes of the render that follows.
                const AUEventTimeScope at(frameInNextRender(offset));
                if (data1 == SXMIDIControl::allNotesOff)
                    conductor_->endAllNotes(false);
                else
                    conductor_->receivedMIDIController(data1, data2, channel, std::nullopt, 0);
            }
            break;
        case SXMIDIStatusType::pitchWheel: {
            const AUEventTimeScope at(frameInNextRender(offset));
            conductor_->receivedMIDIPitchWheel(uint16_t(data1 | (data2 << 7)), channel, std::nullopt, 0);
            break;
        }
        default: ignoredMIDI_.fetch_add(1, std::memory_order_relaxed); break;
    }
}
