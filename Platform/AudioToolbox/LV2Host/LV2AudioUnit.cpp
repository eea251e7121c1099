/*
 * Hosts one LV2 plug-in, through lilv, as an audio unit. The constructor looks the plug-in up,
 * refuses what it cannot serve, sorts the ports by kind and makes a first instance;
 * allocateRenderResources replaces that instance if the rate or largest block differs, then
 * connects and activates it. renderCycle pulls input, loads the controls, runs the plug-in in
 * spans cut at parameter events and copies the results out. controls_, one atomic float per port,
 * is shared by the parameter tree, the saved state and rendering. Instances are made, freed, saved
 * and restored under the world's lock.
 */
#include "LV2AudioUnit.h"

#include "AVAudioNode.h"
#include "LV2InstanceFeatures.h"
#include "LV2Log.h"
#include "LV2PortBuffers.h"
#include "LV2URIDMap.h"
#include "LV2Worker.h"
#include "LV2World.h"
#include "OSLog.h"
#include "OSStatusError.h"
#include "RenderThreadScope.h"

#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstring>

namespace {

using LV2PortKind = LV2PortInfo::Kind;

struct LV2UnitStateFree {
    void operator()(LilvState* state) const { lilv_state_free(state); }
};
using LV2UnitState = std::unique_ptr<LilvState, LV2UnitStateFree>;

[[noreturn]] void refuse(const std::string& message) {
    os_log_write(OSLog::defaultLog(), OSLogType::error, message);
    throw OSStatusError(kAudioUnitErr_FailedInitialization, message);
}

AudioUnitParameterUnit lv2ParameterUnit(const LV2PortInfo& port) {
    if (port.toggled) return kAudioUnitParameterUnit_Boolean;
    if (port.unit == LV2_UNITS__db) return kAudioUnitParameterUnit_Decibels;
    if (port.unit == LV2_UNITS__hz) return kAudioUnitParameterUnit_Hertz;
    if (port.unit == LV2_UNITS__s) return kAudioUnitParameterUnit_Seconds;
    if (port.unit == LV2_UNITS__pc) return kAudioUnitParameterUnit_Percent;
    if (port.unit == LV2_UNITS__semitone12TET) return kAudioUnitParameterUnit_RelativeSemiTones;
    if (port.unit == LV2_UNITS__cent) return kAudioUnitParameterUnit_Cents;
    if (port.unit == LV2_UNITS__midiNote) return kAudioUnitParameterUnit_MIDINoteNumber;
    return kAudioUnitParameterUnit_Generic;
}

const LV2PortInfo* lv2PortNamed(const LV2PluginInfo& info, const char* symbol) {
    for (const auto& port : info.ports)
        if (port.symbol == symbol) return &port;
    return nullptr;
}

}  // namespace

LV2AudioUnit::LV2AudioUnit(std::shared_ptr<LV2World> world, const std::string& uri,
                           const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
    : AUAudioUnit(description, options), world_(std::move(world)) {
    const LV2PluginInfo* listed = world_ ? world_->find(description) : nullptr;
    if (!listed || listed->uri != uri) refuse("The LV2 plug-in " + uri + " is not listed");
    info_ = *listed;
    if (auto missing = LV2InstanceFeatures::missingFeature(info_))
        refuse("The LV2 plug-in " + uri + " requires the feature " + *missing + ", which this host does not offer");
    // LV2 lets a host leave only connectionOptional ports unconnected, so any other port of an
    // unknown kind ends the construction.
    for (const auto& port : info_.ports)
        if (port.kind == LV2PortKind::unknown && !port.connectionOptional)
            refuse("The LV2 plug-in " + uri + " has a port of a kind this host cannot connect: " + port.symbol);

    for (const auto& port : info_.ports) {
        if (port.kind == LV2PortKind::audioInput) audioInputPorts_.push_back(port.index);
        if (port.kind == LV2PortKind::audioOutput) audioOutputPorts_.push_back(port.index);
        if (port.kind == LV2PortKind::controlInput) controlInputPorts_.push_back(port.index);
        if (port.kind == LV2PortKind::controlOutput) controlOutputPorts_.push_back(port.index);
    }
    splitsAtParameters_ = !info_.lists(LV2_BUF_SIZE__coarseBlockLength);
    threadSafeRestore_ = info_.lists(LV2_STATE__threadSafeRestore);
    // The worker must exist before features_, which is given its address. It stays null for
    // plug-ins that use none, and later code tests for that.
    if (info_.hasWorkerInterface || info_.lists(LV2_WORKER__schedule)) worker_ = std::make_unique<LV2Worker>();
    log_ = std::make_unique<LV2Log>(info_.uri);
    features_ = std::make_unique<LV2InstanceFeatures>(info_, *log_, worker_.get());

    // Every port gets a slot, audio ones too, so a port index is the subscript without a lookup.
    controls_ = std::make_unique<std::atomic<float>[]>(info_.ports.size());
    for (const auto& port : info_.ports) controls_[port.index].store(port.defaultValue, std::memory_order_relaxed);

    const double rate = AVAudioNode::defaultFormat().sampleRate();
    auto bus = [rate](std::size_t channels) {
        auto b = AUAudioUnitBus::make(*AVAudioFormat::standardFormat(rate, uint32_t(channels)));
        b->setMaximumChannelCount(64);
        return b;
    };
    const auto audioIn = audioInputPorts_.size(), audioOut = audioOutputPorts_.size();
    inputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input);
    if (audioIn > 0) inputs_->replaceBusses({bus(audioIn)});
    // A plug-in without audio outputs still gets a two-channel bus, which renderCycle fills with
    // silence.
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, {bus(audioOut > 0 ? audioOut : 2)});
    setParameterTree(makeParameterTree());

    auto lock = world_->lock();
    instantiate(rate, maximumFramesToRender());
}

LV2AudioUnit::~LV2AudioUnit() {
    // The instance goes while buffers_, features_ and worker_, which it uses, still exist: members
    // are destroyed after this body.
    auto lock = world_->lock();
    freeInstance();
}

// The port index doubles as the parameter address, so the observer, the provider and renderCycle
// can all subscript controls_ with it. Control outputs are published too, but read-only.
std::shared_ptr<AUParameterTree> LV2AudioUnit::makeParameterTree() {
    std::vector<std::shared_ptr<AUParameterNode>> children;
    for (const auto& port : info_.ports) {
        if (port.kind != LV2PortKind::controlInput && port.kind != LV2PortKind::controlOutput) continue;
        AudioUnitParameterOptions flags = kAudioUnitParameterFlag_IsReadable;
        if (port.kind == LV2PortKind::controlInput) flags |= kAudioUnitParameterFlag_IsWritable;
        children.push_back(AUParameterTree::createParameter(port.symbol, port.name, port.index, port.minimum,
                                                            port.maximum, lv2ParameterUnit(port), std::nullopt, flags));
    }
    auto tree = AUParameterTree::createTree(std::move(children));
    std::atomic<float>* controls = controls_.get();  // the unit owns both the tree and the values
    tree->setImplementorValueObserver([controls](AUParameter* p, AUValue value) {
        if (p->flags() & kAudioUnitParameterFlag_IsWritable) controls[p->address()].store(value, std::memory_order_relaxed);
    });
    tree->setImplementorValueProvider(
        [controls](AUParameter* p) { return controls[p->address()].load(std::memory_order_relaxed); });
    return tree;
}

// The caller holds the world's lock and has freed any previous instance, since instance_ is
// overwritten. Block lengths go into the features first because the plug-in may read them while it
// is being made.
void LV2AudioUnit::instantiate(double sampleRate, AUAudioFrameCount maximumFrames) {
    const LilvPlugin* plugin = world_->plugin(info_.uri);
    if (!plugin) refuse("The LV2 plug-in " + info_.uri + " is not listed");
    features_->setBlockLengths(float(sampleRate), maximumFrames, LV2PortBuffers::kSequenceBytes);
    instance_ = lilv_plugin_instantiate(plugin, sampleRate, features_->forInstantiation());
    if (!instance_) refuse("The LV2 plug-in " + info_.uri + " could not be instantiated");
    instanceRate_ = sampleRate;
    instanceFrames_ = maximumFrames;
    // Ports are connected before anything may run: the plug-in's default state may want them.
    buffers_ = std::make_unique<LV2PortBuffers>(info_, maximumFrames, inputs_->count() ? (*inputs_)[0]->format().channelCount() : 0);
    buffers_->connect(instance_);
    // The worker calls into the plug-in through its handle, so it can start only once the instance
    // exists.
    if (worker_)
        worker_->start(static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface)),
                       lilv_instance_get_handle(instance_));
    if (info_.lists(LV2_STATE__loadDefaultState)) {
        LilvNode* uri = lilv_new_uri(world_->world(), info_.uri.c_str());
        LV2UnitState state(lilv_state_new_from_world(world_->world(), LV2URIDMap::shared().mapFeature(), uri));
        lilv_node_free(uri);
        // Without a port setter only the plug-in's own properties are restored, so controls_ keeps
        // its values.
        if (state) lilv_state_restore(state.get(), instance_, nullptr, nullptr, 0, features_->forRestore());
    }
}

// Needs the world's lock; does nothing without an instance. The worker is stopped before the
// instance is freed, as its jobs call into that instance.
void LV2AudioUnit::freeInstance() {
    if (!instance_) return;
    // What the worker still holds reaches the plug-in also when it is not active: it may be memory to free.
    if (active_) deactivate();
    else if (worker_) worker_->finish();
    if (worker_) worker_->stop();
    lilv_instance_free(instance_);
    instance_ = nullptr;
}

void LV2AudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = (*outputs_)[0]->format();
    const AUAudioFrameCount maximumFrames = maximumFramesToRender();
    AUAudioUnit::allocateRenderResources();
    // A failure past this point undoes the base class's allocation before it is passed on, so the
    // unit does not claim resources it lacks.
    try {
        auto lock = world_->lock();
        const uint32_t inputChannels = inputs_->count() ? (*inputs_)[0]->format().channelCount() : 0;
        // An instance made at 44100 for a bus now at 48000 is replaced: its state is taken as text
        // while it lives and given to the new instance, so the plug-in's settings survive.
        if (format.sampleRate() != instanceRate_ || maximumFrames != instanceFrames_) {
            // The plug-in learns its rate and largest block only when it is made: it is made anew, as it was.
            const std::string state = instance_ ? savedState() : std::string();
            freeInstance();
            instantiate(format.sampleRate(), maximumFrames);
            if (!state.empty()) restore(state);
        }
        // Made anew even when the instance is kept, because the input channel count may have
        // changed; the ports must point at the new buffers before the plug-in runs.
        buffers_ = std::make_unique<LV2PortBuffers>(info_, maximumFrames, inputChannels);
        buffers_->connect(instance_);
        midiOutput_ = MIDIOutputEventBlock();
        lilv_instance_activate(instance_);
        active_ = true;
    } catch (...) {
        AUAudioUnit::deallocateRenderResources();
        throw;
    }
}

void LV2AudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    deactivate();
    AUAudioUnit::deallocateRenderResources();
}

// LV2 asks activate to clear whatever a plug-in remembers of past audio, so switching it off and
// on empties delay lines and the like without making a new instance.
void LV2AudioUnit::reset() {
    AUAudioUnit::reset();
    const RenderResourcesChange change(*this);
    if (!active_) return;
    deactivate();
    lilv_instance_activate(instance_);
    active_ = true;
}

void LV2AudioUnit::deactivate() {
    if (!active_) return;
    if (worker_) worker_->finish();
    lilv_instance_deactivate(instance_);
    active_ = false;
}

// The plug-in reports latency in frames on a control output, as last stored by renderCycle: 480 at
// 48000 Hz gives 0.01 seconds. The first such port counts.
double LV2AudioUnit::latency() const {
    for (const auto& port : info_.ports)
        if (port.reportsLatency && port.kind == LV2PortKind::controlOutput && instanceRate_ > 0)
            return double(controls_[port.index].load(std::memory_order_relaxed)) / instanceRate_;
    return 0;
}

AUInternalRenderBlock LV2AudioUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* output, const AURenderEvent* events, const AURenderPullInputBlock& pull) {
        return renderCycle(flags, timestamp, frames, output, events, pull);
    };
}

// Needs allocated render resources, since buffers_ and instance_ are used unchecked. An early
// return leaves the plug-in unrun for the cycle.
OSStatus LV2AudioUnit::renderCycle(AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                                   AUAudioFrameCount frames, AudioBufferList* output, const AURenderEvent* events,
                                   const AURenderPullInputBlock& pull) noexcept {
    const RenderThreadScope rendering;  // what the plug-in logs now waits for the main queue
    if (!output) return kAudio_ParamError;
    LV2PortBuffers& buffers = *buffers_;
    frames = std::min(frames, buffers.maximumFrames());
    AudioBufferList* input = buffers.input();
    const bool hasInput = inputs_->count() > 0;
    if (hasInput) {
        if (!pull) return kAudioUnitErr_NoConnection;
        buffers.prepareInput(frames);
        AudioUnitRenderActionFlags inputFlags = 0;
        if (const OSStatus status = pull(&inputFlags, timestamp, frames, 0, input); status != noErr) return status;
    }
    if (worker_) worker_->deliverResponses();

    // The plug-in's inputs: the controls as last set, the channels pulled (a mono plug-in hears their mix).
    for (uint32_t port : controlInputPorts_) buffers.control(port) = controls_[port].load(std::memory_order_relaxed);
    const UInt32 channels = hasInput ? input->mNumberBuffers : 0;
    for (std::size_t i = 0; i < audioInputPorts_.size(); ++i) {
        float* into = buffers.audio(audioInputPorts_[i]);
        if (channels == 0) {
            std::fill(into, into + frames, 0.0f);
        } else if (audioInputPorts_.size() == 1 && channels > 1) {
            // Scaling by the channel count keeps the mix within the range of its sources: 0.4 and
            // 0.8 add up to 1.2, and half of that is 0.6.
            const float scale = 1.0f / float(channels);
            const auto* first = static_cast<const float*>(input->mBuffers[0].mData);
            for (AUAudioFrameCount f = 0; f < frames; ++f) into[f] = first[f];
            for (UInt32 c = 1; c < channels; ++c) {
                const auto* from = static_cast<const float*>(input->mBuffers[c].mData);
                for (AUAudioFrameCount f = 0; f < frames; ++f) into[f] += from[f];
            }
            for (AUAudioFrameCount f = 0; f < frames; ++f) into[f] *= scale;
        } else {
            // With fewer channels than ports the last channel is repeated: mono into two ports
            // gives min(1, 0) = 0, so both hear channel 0.
            const auto* from = static_cast<const float*>(input->mBuffers[std::min<std::size_t>(i, channels - 1)].mData);
            std::copy(from, from + frames, into);
        }
    }

    // Bypass hands the input on without running the plug-in; a unit with no input bus has nothing
    // to hand on and still runs.
    if (shouldBypassEffect() && hasInput) {
        for (UInt32 c = 0; c < output->mNumberBuffers; ++c) {
            const auto* from = static_cast<const float*>(input->mBuffers[std::min(c, channels - 1)].mData);
            if (!output->mBuffers[c].mData) output->mBuffers[c].mData = input->mBuffers[std::min(c, channels - 1)].mData;
            else std::memcpy(output->mBuffers[c].mData, from, frames * sizeof(float));
        }
        return noErr;
    }

    // MIDI lands in the span it falls in; a parameter event ends the span (unless the plug-in wants its blocks
    // whole, when it takes effect from the cycle's start).
    const auto cycleStart = AUEventSampleTime(timestamp ? timestamp->mSampleTime : 0);
    AUAudioFrameCount from = 0;
    buffers.prepareSequences();
    for (const AURenderEvent* event = events; event; event = event->head.next) {
        // Absolute event times become offsets in the cycle. With a start of 1000 and 512 frames,
        // an event at 1100 lands at 100, one at 900 on the current span's start and one at 1600 on
        // 512. The lower bound keeps the subtraction of from below from wrapping.
        const auto at = AUAudioFrameCount(
            std::clamp<AUEventSampleTime>(event->head.eventSampleTime - cycleStart, AUEventSampleTime(from), frames));
        if (event->head.eventType == AURenderEventType::MIDI) {
            // Offsets are relative to the span: with from at 100, a note at 164 goes in at 64.
            // Events at or past the cycle's end are not added.
            if (at < frames) buffers.addMIDI(at - from, event->MIDI.data, event->MIDI.length);
            continue;
        }
        if (event->head.eventType != AURenderEventType::Parameter &&
            event->head.eventType != AURenderEventType::ParameterRamp)
            continue;
        const AUParameterAddress address = event->parameter.parameterAddress;
        if (address >= info_.ports.size() || info_.ports[address].kind != LV2PortKind::controlInput) continue;
        // For 512 frames with changes at 100 and 300, the plug-in runs 0 to 100, 100 to 300 and
        // 300 to 512. Two changes at one frame make no empty run between them, since at then
        // equals from.
        if (splitsAtParameters_ && at > from) {
            runSpan(cycleStart, from, at);
            from = at;
            buffers.prepareSequences();
        }
        // The port value serves the spans that follow. The copy in controls_ shows it to the
        // parameter tree and keeps it for the next cycle, which reloads the ports from there. A
        // ramp is applied as a jump to its value.
        buffers.control(uint32_t(address)) = event->parameter.value;
        controls_[address].store(event->parameter.value, std::memory_order_relaxed);
    }
    runSpan(cycleStart, from, frames);
    // runSpan moves the audio ports along the buffers and reconnects them only for a start above
    // 0, so they go back here or the next cycle would begin in the wrong place.
    if (from > 0) buffers.connectAudioAt(instance_, 0);
    if (worker_) worker_->endRun();

    for (uint32_t port : controlOutputPorts_) controls_[port].store(buffers.control(port), std::memory_order_relaxed);
    // The bus's channels from the plug-in's outputs: extra channels repeat the last output.
    for (UInt32 c = 0; c < output->mNumberBuffers; ++c) {
        AudioBuffer& buffer = output->mBuffers[c];
        if (audioOutputPorts_.empty()) {
            if (buffer.mData) std::memset(buffer.mData, 0, frames * sizeof(float));
            continue;
        }
        float* from = buffers.audio(audioOutputPorts_[std::min<std::size_t>(c, audioOutputPorts_.size() - 1)]);
        if (!buffer.mData) {
            // An output without memory of its own is pointed at the plug-in's buffer, which the
            // next cycle overwrites.
            buffer.mData = from;
            buffer.mDataByteSize = frames * uint32_t(sizeof(float));
        } else {
            std::memcpy(buffer.mData, from, frames * sizeof(float));
        }
    }
    return noErr;
}

// An empty span is skipped; the last one is empty when a parameter event was clamped to the
// cycle's end. MIDI from the plug-in is timed from the span: with a cycle start of 1000, a span at
// 100 and frame 20, it goes out at 1120.
void LV2AudioUnit::runSpan(AUEventSampleTime cycleStart, AUAudioFrameCount from, AUAudioFrameCount to) noexcept {
    if (to <= from) return;
    if (from > 0) buffers_->connectAudioAt(instance_, from);
    lilv_instance_run(instance_, to - from);
    if (midiOutput_)
        buffers_->forEachMIDIOutput([&](uint32_t frame, const uint8_t* bytes, uint32_t length) {
            midiOutput_(cycleStart + from + frame, 0, length, bytes);
        });
}

// The caller holds the world's lock. lilv gathers the plug-in's own properties and asks portValue
// for the ports, which answers for control inputs alone. An empty string means there is nothing to
// save, and fullState then leaves the key out.
std::string LV2AudioUnit::savedState() const {
    if (!instance_) return {};
    auto& urids = LV2URIDMap::shared();
    const LilvPlugin* plugin = world_->plugin(info_.uri);
    auto portValue = [](const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
        auto* unit = static_cast<const LV2AudioUnit*>(self);
        const LV2PortInfo* port = lv2PortNamed(unit->info_, symbol);
        if (!port || port->kind != LV2PortKind::controlInput) return nullptr;
        // lilv receives a pointer to the value, so it has to outlive the callback; an ordinary
        // local would be gone by then.
        static thread_local float value;
        value = unit->controls_[port->index].load(std::memory_order_relaxed);
        *size = sizeof(float);
        *type = LV2URIDMap::shared().map(LV2_ATOM__Float);
        return &value;
    };
    LV2UnitState state(lilv_state_new_from_instance(plugin, instance_, urids.mapFeature(), nullptr, nullptr, nullptr,
                                                    nullptr, portValue, const_cast<LV2AudioUnit*>(this),
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_->forSave()));
    if (!state) return {};
    char* text = lilv_state_to_string(world_->world(), urids.mapFeature(), urids.unmapFeature(), state.get(),
                                      "urn:sonorix:lv2-state", nullptr);
    std::string turtle = text ? text : "";
    lilv_free(text);
    return turtle;
}

// Text that yields no state leaves the unit as it was. Port values go into controls_ and reach the
// plug-in at the next cycle, while its own properties go to the instance directly.
void LV2AudioUnit::restore(const std::string& turtle) {
    auto& urids = LV2URIDMap::shared();
    LV2UnitState state(lilv_state_new_from_string(world_->world(), urids.mapFeature(), turtle.c_str()));
    if (!state) return;
    auto setPortValue = [](const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto* unit = static_cast<LV2AudioUnit*>(self);
        const LV2PortInfo* port = lv2PortNamed(unit->info_, symbol);
        // A saved value is used only if its port still exists as a control input and it is a
        // single float; otherwise that control keeps its current value.
        if (!port || port->kind != LV2PortKind::controlInput || size != sizeof(float) ||
            type != LV2URIDMap::shared().map(LV2_ATOM__Float))
            return;
        float v;
        std::memcpy(&v, value, sizeof v);
        unit->controls_[port->index].store(v, std::memory_order_relaxed);
    };
    lilv_state_restore(state.get(), instance_, setPortValue, this, 0, features_->forRestore());
}

nlohmann::json LV2AudioUnit::fullState() const {
    nlohmann::json state = AUAudioUnit::fullState();
    auto lock = world_->lock();
    if (std::string turtle = savedState(); !turtle.empty()) state["lv2State"] = turtle;
    return state;
}

void LV2AudioUnit::setFullState(const nlohmann::json& state) {
    AUAudioUnit::setFullState(state);
    if (!state.is_object()) return;
    auto turtle = state.find("lv2State");
    if (turtle == state.end() || !turtle->is_string()) return;
    // A plug-in that cannot restore while it renders is restored between two cycles.
    std::optional<RenderResourcesChange> hold;
    // hold is taken before the lock and, being declared first, released after it.
    // allocateRenderResources takes the two in the same order, and reversing one of them could
    // leave both waiting on each other.
    if (!threadSafeRestore_) hold.emplace(*this);
    auto lock = world_->lock();
    if (instance_) restore(turtle->get<std::string>());
}
