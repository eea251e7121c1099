#include "AUAudioUnit.h"

#include "AUArrivalCount.h"
#include "AUEventTimeScope.h"

#include "AudioComponentRegistry.h"
#include "OSStatusError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

bool isImmediate(AUEventSampleTime t) {
    return t >= AUEventSampleTimeImmediate && t < AUEventSampleTimeImmediate + 0x100000000ll;
}

void writeSilence(AudioBufferList* output, AUAudioFrameCount frames) {
    if (!output) return;
    for (UInt32 i = 0; i < output->mNumberBuffers; ++i) {
        AudioBuffer& buffer = output->mBuffers[i];
        if (buffer.mData) std::memset(buffer.mData, 0, std::min<std::size_t>(buffer.mDataByteSize, frames * sizeof(float)));
    }
}

// Into events[0, count), which are in time order: `event` after those of its time, but before events[limit] and
// those after it. The array has room for one more.
void insertInTimeOrder(AURenderEvent* events, std::size_t& count, std::size_t limit, const AURenderEvent& event) {
    const AUEventSampleTime t = event.head.eventSampleTime;
    std::size_t at = limit;
    while (at > 0 && events[at - 1].head.eventSampleTime > t) --at;
    for (std::size_t i = count; i > at; --i) events[i] = events[i - 1];
    events[at] = event;
    ++count;
}

// Counts a render in for as long as it uses the unit's resources, unless a cycle hold covers it.
class RenderInProgress {
public:
    RenderInProgress(std::atomic<int>& count, bool held) : count_(held ? nullptr : &count) {
        if (count_) count_->fetch_add(1, std::memory_order_seq_cst);
    }
    ~RenderInProgress() {
        if (count_) count_->fetch_sub(1, std::memory_order_release);
    }
    RenderInProgress(const RenderInProgress&) = delete;
    RenderInProgress& operator=(const RenderInProgress&) = delete;

private:
    std::atomic<int>* count_;
};

}  // namespace

OSType AUFourCharCode(const std::string& text) {
    if (text.size() != 4) return 0;
    return (OSType(uint8_t(text[0])) << 24) | (OSType(uint8_t(text[1])) << 16) | (OSType(uint8_t(text[2])) << 8) |
           OSType(uint8_t(text[3]));
}

AUAudioUnit::AUAudioUnit(const AudioComponentDescription& componentDescription, AudioComponentInstantiationOptions,
                         std::size_t scheduledEventCapacity)
    : description_(componentDescription),
      queue_(scheduledEventCapacity),
      pendingPages_(kMaxEventsPerCycle * sizeof(AURenderEvent)),
      pending_(static_cast<AURenderEvent*>(pendingPages_.data())) {
    if (auto entry = AudioComponentRegistry::shared().find(componentDescription)) {
        componentName_ = entry->name;
        version_ = entry->version;
        auto colon = entry->name.find(": ");
        if (entry->manufacturerName) {
            manufacturerName_ = entry->manufacturerName;
            audioUnitName_ = entry->name;
            componentName_ = *entry->manufacturerName + ": " + entry->name;
        } else if (colon == std::string::npos) {
            audioUnitName_ = entry->name;
        } else {
            manufacturerName_ = entry->name.substr(0, colon);
            audioUnitName_ = entry->name.substr(colon + 2);
        }
    }
    emptyInputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input);
    emptyOutputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output);
    followRendering(parameterChangesSwitch_);
}

AUAudioUnit::~AUAudioUnit() = default;

void AUAudioUnit::registerSubclass(Factory factory, const AudioComponentDescription& description,
                                   const std::string& name, uint32_t version) {
    AudioComponentRegistry::shared().add({description, std::move(factory), name, version, std::nullopt, {}});
}

bool AUAudioUnit::isRegistered(const AudioComponentDescription& description) {
    return AudioComponentRegistry::shared().find(description).has_value();
}

void AUAudioUnit::instantiate(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                              const CompletionHandler& completionHandler) {
    std::shared_ptr<AUAudioUnit> unit;
    std::exception_ptr error;
    try {
        unit = instantiate(description, options);
    } catch (...) {
        error = std::current_exception();
    }
    if (completionHandler) completionHandler(std::move(unit), error);
}

std::shared_ptr<AUAudioUnit> AUAudioUnit::instantiate(const AudioComponentDescription& description,
                                                      AudioComponentInstantiationOptions options) {
    auto entry = AudioComponentRegistry::shared().find(description);
    if (!entry || !entry->factory)
        throw OSStatusError(kAudioUnitErr_FailedInitialization, "no audio unit registered for the description");
    auto unit = entry->factory(description, options);
    if (!unit) throw OSStatusError(kAudioUnitErr_FailedInitialization, "the audio unit could not be made");
    return unit;
}

std::string AUAudioUnit::debugDescription() const {
    char text[200];
    auto code = [](OSType c) {
        std::string s(4, ' ');
        for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((c >> (24 - 8 * i)) & 0xff);
        return s;
    };
    std::snprintf(text, sizeof text, "<AUAudioUnit %p: %s/%s/%s %s>", static_cast<const void*>(this),
                  code(description_.componentType).c_str(), code(description_.componentSubType).c_str(),
                  code(description_.componentManufacturer).c_str(), audioUnitName_.value_or("").c_str());
    return text;
}

std::shared_ptr<AUAudioUnitBusArray> AUAudioUnit::inputBusses() { return emptyInputs_; }
std::shared_ptr<AUAudioUnitBusArray> AUAudioUnit::outputBusses() { return emptyOutputs_; }

AUAudioUnit::RenderResourcesChange::RenderResourcesChange(AUAudioUnit& unit)
    : unit_(unit), outermost_(unit.resourceChanges_.fetch_add(1, std::memory_order_acq_rel) == 0) {
    if (!outermost_) return;
    // Either a render that starts now sees the unit closed, or this sees it counted in and waits for it.
    unit_.renderable_.store(false, std::memory_order_seq_cst);
    // A graph resting on what it last asked reads the count after its cycle's fence: either it sees this arrival
    // (and asks the unit, which it finds closed) or the wait below sees its cycle and waits out its rest.
    AUArrivalCount::noteArrival();
    unit_.waitOutRenders();
    // No render runs now: what waits for one is applied, and changes made meanwhile apply at once.
    unit_.switchFollowers(false);
}

void AUAudioUnit::waitOutRenders() {
    publishRestHolds();  // against a rest pass's fence: it sees the caller's store, or this sees its hold
    while (rendersInProgress_.load(std::memory_order_seq_cst) != 0 || restHeld_.load(std::memory_order_acquire))
        std::this_thread::yield();
    const std::lock_guard holdKept(renderCycleHoldChange_);
    if (const AURenderCycleHold* hold = renderCycleHold_.load(std::memory_order_relaxed)) hold->waitOut();
}

AUAudioUnit::RenderResourcesChange::~RenderResourcesChange() {
    if (outermost_) {
        // Changes queue for the render again before any render can start.
        if (unit_.renderResourcesAllocated() && unit_.engineRunning()) unit_.switchFollowers(true);
        unit_.renderable_.store(unit_.renderResourcesAllocated(), std::memory_order_seq_cst);
    }
    unit_.resourceChanges_.fetch_sub(1, std::memory_order_acq_rel);
}

void AUAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;  // a second allocation keeps what is held
    AUAudioFrameCount maxFrames = maximumFramesToRender();
    if (maxFrames == 0) throw OSStatusError(kAudioUnitErr_FailedInitialization, "maximumFramesToRender is 0");
    auto outputs = outputBusses();
    if (outputs)
        for (auto& bus : *outputs)
            if (bus->format().isEmpty()) throw OSStatusError(kAudioUnitErr_FormatNotSupported);
    allocatedMaximumFrames_ = maxFrames;
    internalBlock_ = internalRenderBlock();
    pendingCount_ = 0;
    lostChangesTree_ = parameterTree_;
    setRenderResourcesAllocated(true);
}

void AUAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    setRenderResourcesAllocated(false);
    internalBlock_ = nullptr;
}

void AUAudioUnit::setEngineRunning(bool running) {
    const RenderResourcesChange change(*this);
    engineRunning_.store(running, std::memory_order_release);
}

void AUAudioUnit::followRendering(AURenderingSwitch& follower) {
    for (std::size_t i = 0; i < followerCount_; ++i)
        if (followers_[i] == &follower) return;
    if (followerCount_ == followers_.size()) return;
    followers_[followerCount_++] = &follower;
    follower.setRendering(false);  // made before any render
}

void AUAudioUnit::switchFollowers(bool rendering) {
    for (std::size_t i = 0; i < followerCount_; ++i) followers_[i]->setRendering(rendering);
}

void AUAudioUnit::ParameterChangesSwitch::setRendering(bool rendering) {
    unit.parameterChanges_.setRendering(rendering, [this](const ParameterChange& change) {
        unit.applyParameterChange(change.parameter, change.address, change.value);
    });
}

void AUAudioUnit::setRenderCycleHold(std::shared_ptr<AURenderCycleHold> hold) {
    const std::lock_guard change(renderCycleHoldChange_);
    const AURenderCycleHold* old = renderCycleHold_.load(std::memory_order_relaxed);
    if (old == hold.get()) return;
    // Release: a render that finds the new hold also finds whatever a change finished before it was set.
    renderCycleHold_.store(hold.get(), std::memory_order_release);
    // A graph that rests on what it last asked does so only while every unit stands under its cycle's hold: the
    // arrival sends it back to asking (the fence below orders it as the store above).
    AUArrivalCount::noteArrival();
    // Either a cycle of the old hold that starts now finds it replaced (and the render counts itself), or this
    // sees the cycle running and waits for its end.
    publishRestHolds();
    if (old) old->waitOut();
    renderCycleHoldChanged(hold.get());
    renderCycleHoldOwner_ = std::move(hold);
}

AUInternalRenderBlock AUAudioUnit::internalRenderBlock() {
    return [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t,
              AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock&) -> OSStatus {
        for (UInt32 i = 0; i < out->mNumberBuffers; ++i)
            if (out->mBuffers[i].mData) std::memset(out->mBuffers[i].mData, 0, frames * sizeof(float));
        return noErr;
    };
}

AURenderBlock AUAudioUnit::renderBlock() {
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t bus,
                  AudioBufferList* out, const AURenderPullInputBlock& pull) {
        return renderWithEvents(rendersUnderThisThreadsCycle(), flags, ts, frames, bus, out, pull);
    };
}

OSStatus AUAudioUnit::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, AUAudioFrameCount frames,
                             int64_t bus, AudioBufferList* out, const AURenderPullInputBlock& pull) {
    return renderWithEvents(rendersUnderThisThreadsCycle(), flags, ts, frames, bus, out, pull);
}

bool AUAudioUnit::insertPending(const AURenderEvent& event) {
    if (pendingCount_ == kMaxEventsPerCycle) return false;
    insertInTimeOrder(pending_, pendingCount_, pendingCount_, event);
    return true;
}

void AUAudioUnit::takeScheduledEvents(AUEventSampleTime cycleStart) {
    // What the queue could not take was sent after what it held then. Taken before the queue is emptied, it goes
    // after every event the queue gives for this cycle's start (which a thread filling the queue while this runs
    // may send after it, but never before); a parameter's value is read once the queue is empty, the newest.
    std::size_t keptBegin = pendingCount_, keptEnd = pendingCount_;
    if (lostEvents_.due()) {
        while (keptBegin > 0 && pending_[keptBegin - 1].head.eventSampleTime > cycleStart) --keptBegin;
        const std::size_t before = pendingCount_;
        lostEvents_.take(lostChangesTree_.get(), cycleStart,
                         [this](const AURenderEvent& lost) { return insertPending(lost); });
        keptEnd = keptBegin + (pendingCount_ - before);
    }
    AURenderEvent event;
    while (pendingCount_ < kMaxEventsPerCycle && queue_.pop(event)) {
        AUEventSampleTime t = event.head.eventSampleTime;
        if (isImmediate(t)) t = cycleStart + (t - AUEventSampleTimeImmediate);
        event.head.eventSampleTime = t;
        if (keptEnd > keptBegin && t <= cycleStart) {
            insertInTimeOrder(pending_, pendingCount_, keptBegin++, event);
            ++keptEnd;
        } else {
            insertPending(event);
        }
    }
    if (keptEnd > keptBegin && lostChangesTree_)
        for (std::size_t i = keptBegin; i < keptEnd; ++i) {
            AUParameterEvent& kept = pending_[i].parameter;
            if (kept.eventType != AURenderEventType::Parameter) continue;
            bool found = false;
            lostChangesTree_->forEachParameter([&](AUParameter& parameter) {
                if (found || parameter.address() != kept.parameterAddress) return;
                kept.value = parameter.storedValue();
                found = true;
            });
        }
}

void AUAudioUnit::takeParameterChanges(AUEventSampleTime cycleStart, AUAudioFrameCount frames) {
    parameterChanges_.take(cycleStart, frames);
    if (AUEventSampleTime first = 0; !parameterChanges_.nextTime(first)) return;  // none came or waits
    // Those due in this cycle join its events in time order; later ones wait in the queue's store.
    const AUEventSampleTime end = cycleStart + AUEventSampleTime(frames);
    do {
        AUEventSampleTime time = 0;
        while (pendingCount_ < kMaxEventsPerCycle && parameterChanges_.nextTime(time) && time < end)
            parameterChanges_.applyNext([&](const ParameterChange& change, AUEventSampleTime at) {
                AURenderEvent event{};
                event.parameter.eventSampleTime = at;
                event.parameter.eventType = AURenderEventType::ParameterRamp;
                event.parameter.rampDurationSampleFrames = change.rampFrames;
                event.parameter.parameterAddress = change.address;
                event.parameter.value = change.value;
                insertPending(event);
            });
    } while (pendingCount_ < kMaxEventsPerCycle && parameterChanges_.takeMore());
}

OSStatus AUAudioUnit::renderWithEvents(bool held, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                                       AUAudioFrameCount frames, int64_t bus, AudioBufferList* out,
                                       const AURenderPullInputBlock& pull) {
    const RenderInProgress rendering(rendersInProgress_, held);
    if (!renderable_.load(std::memory_order_seq_cst) || !internalBlock_) {
        writeSilence(out, frames);
        return kAudioUnitErr_Uninitialized;
    }
    if (frames > allocatedMaximumFrames_) return kAudioUnitErr_TooManyFramesToProcess;
    // Read first: an exchange on every render of every unit costs a locked instruction for a rare request.
    if (resetRequested_.load(std::memory_order_relaxed) && resetRequested_.exchange(false, std::memory_order_acq_rel))
        pendingCount_ = 0;

    // Before the events are taken: what a pre-render notification schedules for now lands in this cycle.
    notifyRender(kAudioUnitRenderAction_PreRender, flags, ts, frames, bus, out);
    auto cycleStart = AUEventSampleTime(ts ? ts->mSampleTime : 0);
    takeScheduledEvents(cycleStart);
    takeParameterChanges(cycleStart, frames);

    // Events due before the end of this cycle (late ones included) go out now, linked in order.
    std::size_t due = 0;
    while (due < pendingCount_ && pending_[due].head.eventSampleTime < cycleStart + AUEventSampleTime(frames)) {
        pending_[due].head.next = nullptr;
        if (due > 0) pending_[due - 1].head.next = &pending_[due];
        ++due;
    }
    OSStatus status = internalBlock_(flags, ts, frames, bus, out, due ? &pending_[0] : nullptr, pull);
    if (due) {
        std::size_t rest = pendingCount_ - due;
        for (std::size_t i = 0; i < rest; ++i) pending_[i] = pending_[due + i];
        pendingCount_ = rest;
    }
    notifyRender(kAudioUnitRenderAction_PostRender, flags, ts, frames, bus, out);
    return status;
}

void AUAudioUnit::publishRestHolds() {
    // The store of each hold against the load of `renderable_` after it, as a change's store of `renderable_`
    // against its load of the hold.
    AURenderCycleHold::fence();
}

bool AUAudioUnit::mayRest(AUAudioFrameCount frames) {
    return renderable_.load(std::memory_order_acquire) && internalBlock_ && frames <= allocatedMaximumFrames_ &&
           pendingCount_ == 0 && queue_.looksEmpty() && !lostEvents_.due() && parameterChanges_.isIdle() &&
           !resetRequested_.load(std::memory_order_relaxed) &&
           renderNotifyCount_.load(std::memory_order_acquire) == 0 && kernelCanRest(frames);
}

bool AUAudioUnit::enterRest(AUAudioFrameCount frames, const AURenderCycleHold* cycle) {
    if (!rendersUnder(cycle)) {
        holdForRest();
        publishRestHolds();
    }
    const bool rests = mayRest(frames);
    if (!rests) leaveRest(nullptr, frames);
    return rests;
}

void AUAudioUnit::leaveRest(const AudioTimeStamp* timestamp, AUAudioFrameCount frames) {
    if (timestamp) restKernelThrough(*timestamp, frames);
    restHeld_.store(false, std::memory_order_release);
}

void AUAudioUnit::notifyRender(AudioUnitRenderActionFlags phase, const AudioUnitRenderActionFlags* callerFlags,
                               const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, int64_t outputBusNumber,
                               AudioBufferList* outputData) {
    if (renderNotifyCount_.load(std::memory_order_acquire) == 0) return;
    const uint32_t epoch = renderNotifyEpoch_.load(std::memory_order_seq_cst) & 1u;
    renderNotifyReaders_[epoch].fetch_add(1, std::memory_order_seq_cst);
    for (auto& slot : renderNotifySlots_) {
        AURenderCallback proc = slot.proc.load(std::memory_order_seq_cst);
        if (!proc) continue;
        AudioUnitRenderActionFlags flags = (callerFlags ? *callerFlags : 0) | phase;
        proc(slot.refCon.load(std::memory_order_acquire), &flags, timestamp, UInt32(outputBusNumber), frameCount,
             outputData);
    }
    renderNotifyReaders_[epoch].fetch_sub(1, std::memory_order_release);
}

OSStatus AUAudioUnit::addRenderNotify(AURenderCallback proc, void* refCon) {
    if (!proc) return kAudio_ParamError;
    const std::lock_guard change(renderNotifyChange_);
    for (auto& slot : renderNotifySlots_) {
        if (slot.proc.load(std::memory_order_relaxed)) continue;
        slot.refCon.store(refCon, std::memory_order_release);
        slot.proc.store(proc, std::memory_order_seq_cst);
        renderNotifyCount_.fetch_add(1, std::memory_order_acq_rel);
        AUArrivalCount::noteArrival();
        return noErr;
    }
    return kAudio_ParamError;
}

OSStatus AUAudioUnit::removeRenderNotify(AURenderCallback proc, void* refCon) {
    const std::lock_guard change(renderNotifyChange_);
    for (auto& slot : renderNotifySlots_) {
        if (!proc || slot.proc.load(std::memory_order_relaxed) != proc ||
            slot.refCon.load(std::memory_order_relaxed) != refCon)
            continue;
        slot.proc.store(nullptr, std::memory_order_seq_cst);
        // Two turns of the epoch: the renders counted in under either one have finished once both counts drain.
        for (int turn = 0; turn < 2; ++turn) {
            const uint32_t old = renderNotifyEpoch_.fetch_add(1, std::memory_order_seq_cst) & 1u;
            while (renderNotifyReaders_[old].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
        }
        slot.refCon.store(nullptr, std::memory_order_relaxed);
        renderNotifyCount_.fetch_sub(1, std::memory_order_acq_rel);
        return noErr;
    }
    return kAudio_ParamError;
}

bool AUAudioUnit::scheduleParameter(AUEventSampleTime time, AUAudioFrameCount rampFrames, AUParameterAddress address,
                                    AUValue value) {
    AURenderEvent event{};
    event.parameter.eventSampleTime = time;
    event.parameter.eventType = AURenderEventType::ParameterRamp;
    event.parameter.rampDurationSampleFrames = rampFrames;
    event.parameter.parameterAddress = address;
    event.parameter.value = value;
    return queue_.push(event);
}

void AUAudioUnit::scheduleParameterChange(AUParameter& parameter, AUAudioFrameCount rampFrames, AUValue value) {
    submitParameterChange(&parameter, parameter.address(), rampFrames, value);
}

void AUAudioUnit::submitParameterChange(AUParameter* parameter, AUParameterAddress address,
                                        AUAudioFrameCount rampFrames, AUValue value, bool anyThread) {
    // Outside a time scope: at the next cycle's first frame, after the events scheduled for it, as a scheduled change.
    const auto sampleTime = AUEventTimeScope::current().value_or(AUEventSampleTimeImmediate);
    const ParameterChange change{parameter, address, value, rampFrames};
    const auto apply = [this](const ParameterChange& c) { applyParameterChange(c.parameter, c.address, c.value); };
    if (anyThread)
        parameterChanges_.submitValue(sampleTime, change, address, apply);
    else
        parameterChanges_.submit(sampleTime, change, apply);
}

void AUAudioUnit::applyParameterChange(AUParameter* parameter, AUParameterAddress address, AUValue value) {
    // Nothing renders to ramp through: the value from the first cycle that renders, kept whatever the queue holds.
    if (!scheduleParameter(AUEventSampleTimeImmediate, 0, address, value) && parameter)
        lostEvents_.keepParameterChange(*parameter);
}

bool AUAudioUnit::scheduleMIDIEvent(AUEventSampleTime time, uint8_t cable, int64_t length, const uint8_t* bytes) {
    if (length <= 0 || length > 3 || !bytes) return false;
    AURenderEvent event{};
    event.MIDI.eventSampleTime = time;
    event.MIDI.eventType = bytes[0] == 0xF0 ? AURenderEventType::MIDISysEx : AURenderEventType::MIDI;
    event.MIDI.length = uint16_t(length);
    event.MIDI.cable = cable;
    std::memcpy(event.MIDI.data, bytes, std::size_t(length));
    if (queue_.push(event)) return true;
    lostEvents_.keepNoteEnd(bytes, std::size_t(length));
    return false;
}

AUScheduleParameterBlock AUAudioUnit::scheduleParameterBlock() {
    return [this](AUEventSampleTime t, AUAudioFrameCount ramp, AUParameterAddress address, AUValue value) {
        scheduleParameter(t, ramp, address, value);
    };
}

AUScheduleMIDIEventBlock AUAudioUnit::scheduleMIDIEventBlock() {
    return [this](AUEventSampleTime t, uint8_t cable, int64_t length, const uint8_t* bytes) {
        scheduleMIDIEvent(t, cable, length, bytes);
    };
}

OSStatus AUAudioUnit::setParameter(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                   AudioUnitParameterValue value, UInt32) {
    auto tree = parameterTree();
    auto param = tree ? tree->parameterWithAddress(id) : nullptr;
    if (!param) return kAudioUnitErr_InvalidParameter;
    param->setValue(value);
    return noErr;
}

OSStatus AUAudioUnit::getParameter(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                   AudioUnitParameterValue* value) {
    auto tree = parameterTree();
    auto param = tree ? tree->parameterWithAddress(id) : nullptr;
    if (!param) return kAudioUnitErr_InvalidParameter;
    if (value) *value = param->value();
    return noErr;
}

void AUAudioUnit::reset() {
    resetRequested_.store(true, std::memory_order_release);
    AUArrivalCount::noteArrival();
}

nlohmann::json AUAudioUnit::fullState() const {
    nlohmann::json state = {{"type", description_.componentType},
                            {"subtype", description_.componentSubType},
                            {"manufacturer", description_.componentManufacturer},
                            {"version", version_}};
    nlohmann::json data = nlohmann::json::object();
    if (auto tree = parameterTree())
        for (auto& param : tree->allParameters()) data[std::to_string(param->address())] = param->value();
    state["data"] = data;
    return state;
}

void AUAudioUnit::setFullState(const nlohmann::json& state) {
    if (!state.is_object()) return;
    auto data = state.find("data");
    auto tree = parameterTree();
    if (data == state.end() || !data->is_object() || !tree) return;
    for (auto& [key, value] : data->items()) {
        if (!value.is_number()) continue;
        char* end = nullptr;
        unsigned long long address = std::strtoull(key.c_str(), &end, 10);
        if (key.empty() || *end != '\0') continue;
        if (auto param = tree->parameterWithAddress(address)) param->setValue(value.get<AUValue>());
    }
}

std::vector<std::size_t> AUAudioUnit::supportedViewConfigurations(
    const std::vector<AUAudioUnitViewConfiguration>& configurations) const {
    std::vector<std::size_t> all(configurations.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}
