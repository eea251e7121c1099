#include "LV2PluginInstance.h"

#include "DenormalsFlushed.h"
#include "LV2InstanceScope.h"
#include "LV2MIDIMessage.h"
#include "LV2Features.h"
#include "LV2MainQueuePump.h"
#include "LV2PortLayout.h"
#include "RenderThreadScope.h"
#include "SXAUv3ExtensionAudioUnit.h"
#include "SXLog.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

namespace {

// The host's block size from its options, when it tells one: the nominal length, else the maximum.
uint32_t blockFramesFromOptions(const LV2_Options_Option* options, LV2_URID nominal, LV2_URID maximum,
                                LV2_URID atomInt) {
    uint32_t frames = 0;
    for (auto option = options; option && option->key; ++option) {
        if (option->type != atomInt || option->size != sizeof(int32_t) || !option->value) continue;
        const int32_t value = *static_cast<const int32_t*>(option->value);
        if (value <= 0) continue;
        if (option->key == nominal) return uint32_t(value);
        if (option->key == maximum) frames = uint32_t(value);
    }
    return frames;
}

constexpr uint32_t kMaximumStateBytes = 16u << 20;

// What the definition keeps while instances live: the one the living instances share, else a new one.
std::shared_ptr<void> keptWhileInstancesLive(const LV2PluginDefinition& definition) {
    if (!definition.keptWhileInstancesLive) return nullptr;
    static std::mutex mutex;
    static std::weak_ptr<void> shared;
    std::lock_guard lock(mutex);
    auto kept = shared.lock();
    if (!kept) shared = kept = definition.keptWhileInstancesLive();
    return kept;
}

}  // namespace

std::unique_ptr<LV2PluginInstance> LV2PluginInstance::make(const LV2PluginDefinition& definition, double sampleRate,
                                                           const LV2_Feature* const* features) {
    auto* map = static_cast<const LV2_URID_Map*>(LV2Features::find(features, LV2_URID__map));
    if (!map) {
        SXLogTo(SXSettings::general(), OSLogType::error, "LV2 host offers no URID map:", definition.uri);
        return nullptr;
    }
    if (!std::isfinite(sampleRate) || sampleRate < 1000 || sampleRate > 1536000) {
        SXLogTo(SXSettings::general(), OSLogType::error, "LV2 host rate unusable:", sampleRate);
        return nullptr;
    }
    auto urid = [map](const char* uri) { return map->map(map->handle, uri); };
    URIDs urids{urid(LV2_ATOM__Sequence),
                urid(LV2_ATOM__String),
                urid(LV2_ATOM__Int),
                urid(LV2_ATOM__Long),
                urid(LV2_ATOM__beatTime),
                urid(LV2_MIDI__MidiEvent),
                urid(LV2_BUF_SIZE__maxBlockLength),
                urid(LV2_BUF_SIZE__nominalBlockLength),
                urid(definition.fullStateKey().c_str()),
                urid(definition.presetKey().c_str())};
    auto* options = static_cast<const LV2_Options_Option*>(LV2Features::find(features, LV2_OPTIONS__options));
    uint32_t blockFrames =
        blockFramesFromOptions(options, urids.nominalBlockLength, urids.maxBlockLength, urids.atomInt);
    if (blockFrames == 0) blockFrames = 1024;

    // The main queue runs before the unit is made: making it may wait for main-queue work.
    LV2MainQueuePump::shared().retain();
    try {
        return std::unique_ptr<LV2PluginInstance>(new LV2PluginInstance(definition, sampleRate, blockFrames, urids));
    } catch (const std::exception& error) {
        SXLogTo(SXSettings::general(), OSLogType::error, "Could not make the plug-in's unit:", error.what());
    } catch (...) {
        SXLogTo(SXSettings::general(), OSLogType::error, "Could not make the plug-in's unit");
    }
    LV2MainQueuePump::shared().release();
    return nullptr;
}

LV2PluginInstance::LV2PluginInstance(const LV2PluginDefinition& definition, double sampleRate, uint32_t blockFrames,
                                     const URIDs& urids)
    : definition_(definition), sampleRate_(sampleRate), blockFrames_(blockFrames), urids_(urids) {
    LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
    if (!definition_.makeUnit) throw std::runtime_error("no unit factory");
    unit_ = definition_.makeUnit();
    if (!unit_) throw std::runtime_error("the factory made no unit");
    // The unit's delayed work on the main queue (a restored state's values) runs in this instance's scope too.
    if (auto* extension = dynamic_cast<SXAUv3ExtensionAudioUnit*>(unit_.get()))
        extension->setMainQueueWorkContext([this](const std::function<void()>& work) {
            LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
            work();
        });
    auto outputs = unit_->outputBusses();
    if (!outputs || outputs->count() == 0) throw std::runtime_error("the unit has no output bus");
    const auto& format = (*outputs)[0]->format();
    if (format.channelCount() != 2 || format.isInterleaved())
        throw std::runtime_error("the unit's output is not two separate channels");
    parameters_ = LV2ParameterPort::portsOf(*unit_);
    const auto tree = unit_->parameterTree();
    for (const auto& port : parameters_)
        portParameters_.push_back(tree ? tree->parameterWithAddress(port.address) : nullptr);
    controls_.assign(parameters_.size(), nullptr);
    lastControlValues_.resize(parameters_.size());
    for (std::size_t i = 0; i < parameters_.size(); ++i) lastControlValues_[i] = parameters_[i].defaultValue;
    interfaceWrites_ = std::make_unique<LV2WrittenValues[]>(parameters_.size());
    maximumFrames_ = std::max<uint32_t>(1, unit_->maximumFramesToRender());
    for (auto& buffer : scratch_) buffer.assign(maximumFrames_, 0.0f);
    keptWhileLive_ = keptWhileInstancesLive(definition_);
}

LV2PluginInstance::~LV2PluginInstance() {
    if (active_) deactivate();
    // A restore running on the main queue holds the unit: once it is over (waited for outside the scope,
    // which it takes), the reference below is the last one and the unit ends here, inside the scope.
    if (auto* extension = dynamic_cast<SXAUv3ExtensionAudioUnit*>(unit_.get())) extension->cancelStateRestore();
    {
        LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
        unit_.reset();
    }
    keptWhileLive_.reset();  // the last instance's ends here, its work stopped and waited for
    LV2MainQueuePump::shared().release();
}

void LV2PluginInstance::connectPort(uint32_t port, void* data) {
    if (port == LV2PortLayout::midiInIndex) midiIn_ = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == LV2PortLayout::leftOutIndex) outputs_[0] = static_cast<float*>(data);
    else if (port == LV2PortLayout::rightOutIndex) outputs_[1] = static_cast<float*>(data);
    else if (port - LV2PortLayout::firstParameterIndex < controls_.size())
        controls_[port - LV2PortLayout::firstParameterIndex] = static_cast<const float*>(data);
}

void LV2PluginInstance::interfaceWroteControl(uint32_t port, float value) {
    const uint32_t i = port - LV2PortLayout::firstParameterIndex;
    if (i < parameters_.size()) interfaceWrites_[i].written(value);
}

void LV2PluginInstance::activate() {
    LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
    failedRenders_ = 0;
    lastFailure_ = noErr;
    // What waited belongs to the sound the host stopped: a new start is silent.
    waitingMIDI_.clear();
    lostMIDI_ = 0;
    try {
        unit_->allocateRenderResources();
        active_ = unit_->renderResourcesAllocated();
        if (!active_) SXLogTo(SXSettings::general(), OSLogType::error, "The plug-in's unit stayed unallocated");
    } catch (const std::exception& error) {
        active_ = false;
        SXLogTo(SXSettings::general(), OSLogType::error, "Could not allocate the plug-in's render resources:",
                error.what());
    }
    // The block the unit takes is fixed at allocation; slices never exceed it nor the scratch buffers.
    maximumFrames_ = std::clamp<uint32_t>(unit_->maximumFramesToRender(), 1, uint32_t(scratch_[0].size()));
}

void LV2PluginInstance::deactivate() {
    LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
    if (active_) unit_->deallocateRenderResources();
    active_ = false;
    if (const std::size_t failed = failedRenders_.exchange(0))
        SXLogTo(SXSettings::general(), OSLogType::error, "The plug-in's unit failed", failed,
                "render calls, the last with status", lastFailure_.load());
    if (const std::size_t lost = lostMIDI_.exchange(0))
        SXLogTo(SXSettings::general(), OSLogType::error, "The host sent", lost,
                "MIDI events more than the plug-in could keep waiting for its runs; they were not played");
}

void LV2PluginInstance::run(uint32_t frames) {
    DenormalsFlushed flushed;
    const RenderThreadScope rendering;  // the host's audio thread: what would post or lock is deferred
    if (!active_) {
        writeSilence(0, frames);
        return;
    }
    const AUEventSampleTime start = sampleTime_;
    const bool restored = restored_.load(std::memory_order_relaxed) && restored_.exchange(false);
    std::size_t waiting = scheduleControlChanges(start, restored);
    // The host's MIDI, walked in order: the unit takes a render's events through a bounded queue, so a run that
    // brings more than kEventsPerRender renders up to the frame of the next one whenever that many wait, and a
    // frame that kEventsOnOneFrame wait on passes those after them to the next frame. Each acts at its frame, or
    // as soon after it as the unit takes it, in order; what the run's last frame cannot take waits for the next
    // run. No render passes the host's frames.
    uint32_t rendered = 0;
    bool full = frames == 0;  // nothing more fits in this run
    const auto play = [&](uint32_t frame, const LV2MIDIMessage& message) {
        if (full) return false;
        frame = std::max(frame, rendered);
        if (waiting >= kEventsPerRender && frame > rendered) {
            renderFrames(rendered, frame);
            rendered = frame;
            waiting = 0;
        } else if (waiting >= kEventsOnOneFrame) {
            if (frame + 1 >= frames) {
                full = true;
                return false;
            }
            renderFrames(rendered, frame + 1);
            rendered = ++frame;
            waiting = 0;
        }
        unit_->scheduleMIDIEvent(start + AUEventSampleTime(frame), 0, message.length, message.bytes);
        ++waiting;
        return true;
    };
    // What earlier runs left comes first, from this run's first frame.
    while (!waitingMIDI_.empty() && play(0, waitingMIDI_.front())) waitingMIDI_.pop();
    forEachMIDIEvent(frames, [&](uint32_t frame, const LV2MIDIMessage& message) {
        if (!play(frame, message) && !waitingMIDI_.push(message)) lostMIDI_.fetch_add(1, std::memory_order_relaxed);
    });
    renderFrames(rendered, frames);
}

void LV2PluginInstance::renderFrames(uint32_t from, uint32_t to) {
    for (uint32_t done = from; done < to;) {
        const uint32_t slice = std::min(to - done, maximumFrames_);
        renderSlice(done, slice);
        done += slice;
    }
}

std::size_t LV2PluginInstance::scheduleControlChanges(AUEventSampleTime at, bool everyPort) {
    // Most runs change nothing: a tight pass over the ports finds the first that changed, if any, and the loop
    // that schedules (whose calls make every member be read again) starts there.
    const std::size_t count = controls_.size();
    const float* const* controls = controls_.data();
    const float* last = lastControlValues_.data();
    std::size_t first = 0;
    while (!everyPort && first < count &&
           (!controls[first] || std::bit_cast<uint32_t>(*controls[first]) == std::bit_cast<uint32_t>(last[first])))
        ++first;
    std::size_t scheduled = 0;
    for (std::size_t i = first; i < controls_.size(); ++i) {
        if (!controls_[i]) continue;
        const float value = *controls_[i];
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        if (!everyPort && bits == std::bit_cast<uint32_t>(lastControlValues_[i])) continue;
        lastControlValues_[i] = value;
        // The interface's own change coming back, however late: the unit holds it already, or a newer one the
        // interface wrote since. The host's own change is scheduled. After a restore the unit holds the state's
        // values, not the interface's: the port's value plays whatever it echoes.
        if (interfaceWrites_[i].handedBack(value) && !everyPort) continue;
        if (!std::isfinite(value)) continue;  // a broken value changes nothing
        const auto& port = parameters_[i];
        const float clamped = std::clamp(value, port.minimum, port.maximum);
        // A host that restores a state or a preset writes the ports the values the restore gave the unit: what the
        // parameter holds already is no change, and announcing it would hide the preset's name behind its values.
        if (const auto& parameter = portParameters_[i];
            parameter && std::bit_cast<uint32_t>(parameter->storedValue()) == std::bit_cast<uint32_t>(clamped))
            continue;
        unit_->scheduleParameter(at, 0, port.address, clamped);
        ++scheduled;
    }
    return scheduled;
}

template <typename Handle>
void LV2PluginInstance::forEachMIDIEvent(uint32_t frames, Handle&& handle) {
    if (!midiIn_ || midiIn_->atom.type != urids_.atomSequence) return;
    const int64_t last = frames > 0 ? int64_t(frames) - 1 : 0;
    // Times are frames unless the sequence says they are beats. Hosts commonly leave the unit unset, holding
    // whatever their buffer held before: refusing an unknown unit would drop every note such a host sends.
    // Beats, which would need a tempo the instance is not told, play at the start of the block.
    const bool inBeats = midiIn_->body.unit == urids_.atomBeatTime;
    const auto* body = reinterpret_cast<const uint8_t*>(&midiIn_->body);
    const uint8_t* end = body + midiIn_->atom.size;
    int64_t previous = 0;
    for (auto* event = lv2_atom_sequence_begin(&midiIn_->body);
         reinterpret_cast<const uint8_t*>(event) + sizeof(LV2_Atom_Event) <= end;
         event = lv2_atom_sequence_next(event)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(event + 1);
        if (bytes + event->body.size > end) break;  // an event running past the sequence ends it
        if (event->body.type != urids_.midiEvent) continue;
        LV2MIDIMessage message;
        if (!LV2MIDIMessage::read(bytes, event->body.size, message)) continue;
        // Times out of the block or out of order are pulled into it, in order.
        const int64_t frame =
            inBeats ? previous : std::clamp<int64_t>(event->time.frames, previous, last);
        previous = frame;
        handle(uint32_t(frame), message);
    }
}

void LV2PluginInstance::renderSlice(uint32_t offset, uint32_t frames) {
    AudioBufferList* list = bufferList_.list();
    float* targets[2];
    for (int c = 0; c < 2; ++c) {
        targets[c] = outputs_[c] ? outputs_[c] + offset : scratch_[c].data();
        list->mBuffers[c].mNumberChannels = 1;
        list->mBuffers[c].mDataByteSize = UInt32(frames * sizeof(float));
        list->mBuffers[c].mData = targets[c];
    }
    list->mNumberBuffers = 2;
    AudioTimeStamp timestamp;
    timestamp.mSampleTime = double(sampleTime_);
    timestamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = unit_->render(&flags, &timestamp, frames, 0, list, noInput_);
    sampleTime_ += frames;
    if (status != noErr) {
        lastFailure_ = status;
        ++failedRenders_;
        writeSilence(offset, frames);
        return;
    }
    // A unit may answer with buffers of its own.
    for (int c = 0; c < 2; ++c)
        if (list->mBuffers[c].mData != targets[c] && list->mBuffers[c].mData)
            std::memcpy(targets[c], list->mBuffers[c].mData, frames * sizeof(float));
}

void LV2PluginInstance::writeSilence(uint32_t offset, uint32_t frames) {
    for (auto* output : outputs_)
        if (output) std::fill(output + offset, output + offset + frames, 0.0f);
}

LV2_State_Status LV2PluginInstance::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    std::string text;
    try {
        LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
        text = unit_->fullState().dump();
    } catch (const std::exception& error) {
        SXLogTo(SXSettings::general(), OSLogType::error, "Could not save the plug-in's state:", error.what());
        return LV2_STATE_ERR_UNKNOWN;
    }
    return store(handle, urids_.fullState, text.c_str(), text.size() + 1, urids_.atomString,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status LV2PluginInstance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* preset = retrieve(handle, urids_.preset, &size, &type, &flags);
    if (preset) {
        const LV2_State_Status status = restorePreset(preset, size, type);
        if (status == LV2_STATE_SUCCESS) restored_ = true;
        return status;
    }

    const void* value = retrieve(handle, urids_.fullState, &size, &type, &flags);
    if (!value) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids_.atomString) return LV2_STATE_ERR_BAD_TYPE;
    if (size == 0 || size > kMaximumStateBytes) return LV2_STATE_ERR_UNKNOWN;
    const char* text = static_cast<const char*>(value);
    const auto state = nlohmann::json::parse(text, text + strnlen(text, size), nullptr, false);
    if (state.is_discarded() || !state.is_object()) return LV2_STATE_ERR_BAD_TYPE;
    try {
        {
            LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
            unit_->setFullState(state);
        }
        // A host's restore is over when the call returns: its next run() renders the restored state, and no
        // later re-apply replaces what the host writes to a control port meanwhile.
        if (auto* extension = dynamic_cast<SXAUv3ExtensionAudioUnit*>(unit_.get())) extension->performStateRestoreNow();
    } catch (const std::exception& error) {
        SXLogTo(SXSettings::general(), OSLogType::error, "Could not restore the plug-in's state:", error.what());
        return LV2_STATE_ERR_UNKNOWN;
    }
    restored_ = true;
    return LV2_STATE_SUCCESS;
}

LV2_State_Status LV2PluginInstance::restorePreset(const void* value, size_t size, uint32_t type) {
    if (definition_.loadPresetRecord) {
        // Such a unit finds a preset by what its record says, never by a number.
        if (type != urids_.atomString) return LV2_STATE_ERR_BAD_TYPE;
        if (size == 0 || size > kMaximumStateBytes) return LV2_STATE_ERR_UNKNOWN;
        const char* text = static_cast<const char*>(value);
        const auto record = nlohmann::json::parse(text, text + strnlen(text, size), nullptr, false);
        if (record.is_discarded()) return LV2_STATE_ERR_BAD_TYPE;
        try {
            LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
            return definition_.loadPresetRecord(*unit_, record) ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
        } catch (const std::exception& error) {
            SXLogTo(SXSettings::general(), OSLogType::error, "Could not load the preset:", error.what());
            return LV2_STATE_ERR_UNKNOWN;
        }
    }
    int64_t number = 0;
    if (type == urids_.atomInt && size == sizeof(int32_t)) number = *static_cast<const int32_t*>(value);
    else if (type == urids_.atomLong && size == sizeof(int64_t)) number = *static_cast<const int64_t*>(value);
    else return LV2_STATE_ERR_BAD_TYPE;
    LV2InstanceScope scope(sampleRate_, blockFrames_, framework_);
    for (const auto& preset : unit_->factoryPresets()) {
        if (preset && preset->number() == number) {
            try {
                unit_->setCurrentPreset(preset);
            } catch (const std::exception& error) {
                SXLogTo(SXSettings::general(), OSLogType::error, "Could not load the preset:", error.what());
                return LV2_STATE_ERR_UNKNOWN;
            }
            return LV2_STATE_SUCCESS;
        }
    }
    return LV2_STATE_ERR_NO_PROPERTY;
}
