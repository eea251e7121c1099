#pragma once

#include "AUArrivalCount.h"
#include "AUAudioUnitBusArray.h"
#include "AUAudioUnitPreset.h"
#include "AULostEvents.h"
#include "AUParameterTree.h"
#include "AURenderCycleHold.h"
#include "AURenderEvent.h"
#include "AURenderingSwitch.h"
#include "AUScheduledEventQueue.h"
#include "AUTimedChangeQueue.h"
#include "CoreAudioTypes.h"
#include "ZeroedPages.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct OpaqueAudioComponentInstance;
// The C handle of a unit instance, for the C-style calls (MusicDeviceMIDIEvent, AudioUnitSetParameter).
using AudioUnit = OpaqueAudioComponentInstance*;
// A render notification: called before (flags with kAudioUnitRenderAction_PreRender) and after (with
// kAudioUnitRenderAction_PostRender) each render of the unit, on the render thread.
using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                      AudioBufferList* ioData);

// Base of every audio unit (version 3). A subclass:
//  - has a constructor (AudioComponentDescription, AudioComponentInstantiationOptions) that may throw;
//  - overrides inputBusses()/outputBusses() and internalRenderBlock() (and usually parameterTree and
//    allocateRenderResources(), calling the base first);
//  - registers itself with registerSubclass<T>(...) so that instantiate(...) can make it.
// Hosts call renderBlock(), which refuses an unallocated unit or too many frames and hands the internal
// block the events scheduled for this cycle, merged in time order.
//
// Render resources may change on one thread while another renders: every allocateRenderResources and
// deallocateRenderResources override opens a RenderResourcesChange first, so that a render sees the unit's
// resources whole or not at all (then it writes silence and reports the unit uninitialised). The render path
// takes no lock: it counts itself in and out, and the change waits for renders in progress. A unit rendered
// inside a cycle of the hold it was given (setRenderCycleHold) does not count itself: the cycle's one hold
// stands for it, and the change waits out that cycle instead.
class AUAudioUnit : public std::enable_shared_from_this<AUAudioUnit> {
public:
    using Factory = std::function<std::shared_ptr<AUAudioUnit>(const AudioComponentDescription&,
                                                               AudioComponentInstantiationOptions)>;
    using CompletionHandler = std::function<void(std::shared_ptr<AUAudioUnit>, std::exception_ptr)>;

    static constexpr AUAudioFrameCount kDefaultMaximumFramesToRender = 4096;
    // The most events one render cycle hands on; later ones wait for the next cycle.
    static constexpr std::size_t kMaxEventsPerCycle = 4096;
    // How many scheduled events wait between two render cycles. A unit a host or a sequencer drives gets
    // whatever a cycle of theirs brings; units inside an instrument ask for what they can receive.
    static constexpr std::size_t kHostScheduledEventCapacity = 4096;
    // Notes from the instrument's own cycle, a panic's (or a hold's release's) 128 note-offs from the main
    // thread, and parameter changes, with room to spare. (Note-offs that do not fit arrive all the same.)
    static constexpr std::size_t kNoteScheduledEventCapacity = 512;
    // Parameter changes and automation only: a cycle's worth of every parameter a unit has. (Changes made through
    // the tree go through a queue of their own: see scheduleParameterChange.)
    static constexpr std::size_t kParameterScheduledEventCapacity = 128;
    // The most queues of changes for the unit's render that follow whether it renders (see followRendering).
    static constexpr std::size_t kMaxRenderingFollowers = 4;

    explicit AUAudioUnit(const AudioComponentDescription& componentDescription,
                         AudioComponentInstantiationOptions options = 0,
                         std::size_t scheduledEventCapacity = kHostScheduledEventCapacity);
    virtual ~AUAudioUnit();
    AUAudioUnit(const AUAudioUnit&) = delete;
    AUAudioUnit& operator=(const AUAudioUnit&) = delete;

    // --- In-process component registry ---
    // Registers (or registers again, replacing) the factory of a description.
    static void registerSubclass(Factory factory, const AudioComponentDescription& description,
                                 const std::string& name, uint32_t version);
    template <typename T>
    static void registerSubclass(const AudioComponentDescription& description, const std::string& name,
                                 uint32_t version) {
        registerSubclass(
            [](const AudioComponentDescription& d, AudioComponentInstantiationOptions o) -> std::shared_ptr<AUAudioUnit> {
                return std::make_shared<T>(d, o);
            },
            description, name, version);
    }
    static bool isRegistered(const AudioComponentDescription& description);
    // Makes the registered unit; the completion runs before this returns. An unknown description, or a
    // constructor that throws, completes with no unit and the error (OSStatusError for unknown ones).
    static void instantiate(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                            const CompletionHandler& completionHandler);
    // Throwing form of the same.
    static std::shared_ptr<AUAudioUnit> instantiate(const AudioComponentDescription& description,
                                                    AudioComponentInstantiationOptions options = 0);

    // --- Identity ---
    const AudioComponentDescription& componentDescription() const { return description_; }
    // The registered name ("Maker: Name" gives "Name" here and "Maker" as manufacturerName).
    std::optional<std::string> audioUnitName() const { return audioUnitName_; }
    std::optional<std::string> manufacturerName() const { return manufacturerName_; }
    std::optional<std::string> componentName() const { return componentName_; }
    uint32_t componentVersion() const { return version_; }
    virtual std::string debugDescription() const;
    AudioUnit audioUnit() { return reinterpret_cast<AudioUnit>(this); }
    static AUAudioUnit* fromAudioUnit(AudioUnit unit) { return reinterpret_cast<AUAudioUnit*>(unit); }

    // --- Busses ---
    virtual std::shared_ptr<AUAudioUnitBusArray> inputBusses();
    virtual std::shared_ptr<AUAudioUnitBusArray> outputBusses();

    // --- Render resources ---
    // Holds renders off while render resources change. The outermost one on the stack closes the unit to
    // renders and waits for those in progress to finish; when it ends, renders resume if the unit is allocated.
    class RenderResourcesChange {
    public:
        explicit RenderResourcesChange(AUAudioUnit& unit);
        ~RenderResourcesChange();
        RenderResourcesChange(const RenderResourcesChange&) = delete;
        RenderResourcesChange& operator=(const RenderResourcesChange&) = delete;

    private:
        AUAudioUnit& unit_;
        bool outermost_;
    };

    // Base: checks the busses' formats and the frame limit, then marks the unit allocated and fetches the
    // internal render block. Subclasses call it first. Throws OSStatusError.
    virtual void allocateRenderResources();
    virtual void deallocateRenderResources();
    bool renderResourcesAllocated() const { return allocated_.load(std::memory_order_acquire); }
    AUAudioFrameCount maximumFramesToRender() const { return maximumFramesToRender_.load(std::memory_order_relaxed); }
    // Takes effect at the next allocation.
    void setMaximumFramesToRender(AUAudioFrameCount frames) {
        maximumFramesToRender_.store(frames);
        AUArrivalCount::noteArrival();
    }

    // Control thread: the hold of the cycles that render the unit (an engine's), or null. A render inside a
    // cycle of that hold leaves the unit's own count alone. Replacing a hold waits out the old one's cycle in
    // progress, so that no render it covered outlives the change.
    void setRenderCycleHold(std::shared_ptr<AURenderCycleHold> hold);
    // Control thread, after a sequentially consistent store that renders read: returns once no render that may
    // have missed it (counted in, resting, or inside a cycle of the unit's hold) is still running. On the thread
    // rendering the hold's cycle it does not wait for that cycle.
    void waitOutRenders();

    // --- Rendering ---
    // The subclass's render code. Base: silence.
    virtual AUInternalRenderBlock internalRenderBlock();
    // The block hosts call. Refuses an unallocated unit (-10867) and more frames than allocated for (-10874).
    AURenderBlock renderBlock();
    // The same as a direct call, for hosts that hold the unit.
    OSStatus render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                    AUAudioFrameCount frameCount, int64_t outputBusNumber, AudioBufferList* outputData,
                    const AURenderPullInputBlock& pullInputBlock);
    // The same, for a caller that renders a cycle of `cycle` on this thread (or null when it renders none), so
    // that the render need not look the thread's cycle up.
    OSStatus renderUnder(const AURenderCycleHold* cycle, AudioUnitRenderActionFlags* actionFlags,
                         const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, int64_t outputBusNumber,
                         AudioBufferList* outputData, const AURenderPullInputBlock& pullInputBlock) {
        return renderWithEvents(rendersUnder(cycle), actionFlags, timestamp, frameCount, outputBusNumber, outputData,
                                pullInputBlock);
    }

    // --- Resting (render thread) ---
    // A graph whose every node rendered lasting silence may rest the next cycle instead of rendering it: it asks
    // each unit whether a cycle of silence in, with no events, would give silence out and change nothing the unit
    // cannot bring forward by itself, and if every unit says so, has each bring its cycle forward. A unit that is
    // not allocated, or has events waiting, a reset asked for or render notifications to call, must render.
    //
    // A resting unit holds its resources as a render would: a change of resources waits until it lets go. The
    // hold is a plain flag, not a count: a graph rests a few dozen units every cycle and a locked
    // read-modify-write on each would cost more than the rest saves. The graph holds every unit it means to rest
    // (holdForRest), makes all the holds visible with one fence (publishRestHolds), then asks each (mayRest);
    // every held unit is let go by leaveRest, whatever the answers. One render thread rests a unit at a time.
    // A unit that renders under the cycle hold the calling thread is rendering a cycle of (rendersUnder) is held by
    // that cycle already, published by its fence: the rest pass need neither hold it nor publish for it.
    void holdForRest() { restHeld_.store(true, std::memory_order_relaxed); }
    bool rendersUnder(const AURenderCycleHold* cycle) const {
        return cycle && renderCycleHold_.load(std::memory_order_acquire) == cycle;
    }
    // Whether the calling thread renders a cycle of the unit's hold (the thread is asked only when there is one).
    bool rendersUnderThisThreadsCycle() const {
        const AURenderCycleHold* hold = renderCycleHold_.load(std::memory_order_acquire);
        return hold && hold->renderedByThisThread();
    }
    static void publishRestHolds();
    // Held and published: whether the unit may rest through a cycle of that many frames. Changes nothing.
    bool mayRest(AUAudioFrameCount frameCount);
    // The three above for one unit, in a cycle of `cycle` on this thread (or null); when the unit may not rest it
    // is let go at once.
    bool enterRest(AUAudioFrameCount frameCount, const AURenderCycleHold* cycle);
    // A held unit: with a timestamp (every unit may rest), the unit moves its cycle on; without one (some unit
    // must render), nothing changes. Then the unit is let go.
    void leaveRest(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount);
    // A unit under the hold of the cycle this thread renders, found free to rest by mayRest with nothing arrived
    // since (see AUArrivalCount): moves its cycle on as leaveRest does, without being asked or held again.
    void restOnUnder(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) {
        restKernelOn(timestamp, frameCount);
    }
    // After a rest in which mayRest said yes: whether moving the unit on through silence does anything, so that a
    // graph resting on its last answers may leave it alone. The answer stands until something arrives: whatever
    // could turn it notes its arrival (see AUArrivalCount). Base: it may.
    virtual bool movesWhileResting() { return true; }
    // Whether the unit calls its pull block on a thread of its own (an offline render on its caller's thread)
    // besides the render thread. A graph holding such a unit never rests: the silence of what lies upstream is
    // then not the render thread's to read.
    virtual bool pullsOnOtherThreads() const { return false; }
    // Off the render thread, before a graph frees a pull block it handed to this unit's render block: a unit that
    // kept a copy drops it here, as the copy would reach into freed memory. Base: keeps none.
    virtual void pullInputBlockEnding(const AURenderPullInputBlock& /*block*/) {}

    // --- Scheduling (any thread, lock-free) ---
    // A parameter change as a ramp event of the given length, at a sample time or at
    // AUEventSampleTimeImmediate + offset into the next cycle.
    AUScheduleParameterBlock scheduleParameterBlock();
    // A MIDI message of up to three bytes, timed the same way. Longer messages are refused.
    AUScheduleMIDIEventBlock scheduleMIDIEventBlock();
    // Both answer false when the queue is full and the event dropped (counted). A dropped message that ends notes
    // is kept all the same (see AULostEvents) and reaches the next render cycle after the events queued before it.
    bool scheduleParameter(AUEventSampleTime time, AUAudioFrameCount rampFrames, AUParameterAddress address,
                           AUValue value);
    // A unit whose kernel takes its MIDI as it takes every other timed change may hand it there instead, so that
    // the two keep their order whether or not the unit renders.
    virtual bool scheduleMIDIEvent(AUEventSampleTime time, uint8_t cable, int64_t length, const uint8_t* bytes);
    // A change of a parameter of the unit's tree, as a ramp from the next cycle's start or from the frame of the
    // thread's AUEventTimeScope. It follows the rules of every timed change (AUTimedChangeQueue): the render hands it
    // on as a parameter event at its frame, in time order with the unit's other events; while the unit does not
    // render, applyParameterChange takes it at once; nothing is lost to a full queue.
    void scheduleParameterChange(AUParameter& parameter, AUAudioFrameCount rampFrames, AUValue value);
    std::size_t droppedScheduledEventCount() const { return queue_.droppedCount(); }
    std::size_t scheduledEventCapacity() const { return queue_.capacity(); }

    // --- Render notifications (AudioUnitAddRenderNotify / AudioUnitRemoveRenderNotify) ---
    // The most notifications a unit holds at once.
    static constexpr std::size_t kMaxRenderNotifications = 16;
    // Control thread. -50 for a null function or when the unit holds kMaxRenderNotifications already.
    OSStatus addRenderNotify(AURenderCallback proc, void* refCon);
    // Control thread. Removes the first notification of that function and reference (-50 when there is none)
    // and returns only once no render that may still call it is in progress, so that what the reference points
    // to may go as soon as this returns.
    OSStatus removeRenderNotify(AURenderCallback proc, void* refCon);

    // --- Parameters ---
    virtual std::shared_ptr<AUParameterTree> parameterTree() const { return parameterTree_; }
    virtual void setParameterTree(std::shared_ptr<AUParameterTree> tree) { parameterTree_ = std::move(tree); }
    // AudioUnitSetParameter / AudioUnitGetParameter land here. Base: the tree's parameter at that address.
    // Callable from any thread; built-in units keep their values in atomics.
    virtual OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);
    virtual OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue* value);

    // --- Behaviour ---
    virtual bool shouldBypassEffect() const { return bypass_.load(std::memory_order_relaxed); }
    virtual void setShouldBypassEffect(bool bypass) {
        bypass_.store(bypass, std::memory_order_relaxed);
        AUArrivalCount::noteArrival();
    }
    virtual bool canProcessInPlace() const { return false; }
    virtual double tailTime() const { return 0; }
    virtual double latency() const { return 0; }
    // Clears the unit's rendering state (base: drops events waiting for later cycles).
    virtual void reset();

    // --- Presets and state (property lists as JSON) ---
    virtual std::vector<std::shared_ptr<AUAudioUnitPreset>> factoryPresets() const { return {}; }
    virtual std::shared_ptr<AUAudioUnitPreset> currentPreset() const { return currentPreset_; }
    virtual void setCurrentPreset(std::shared_ptr<AUAudioUnitPreset> preset) { currentPreset_ = std::move(preset); }
    // Base: the component codes, version and the parameters' values by address ("data").
    virtual nlohmann::json fullState() const;
    // Base: restores the parameter values of a state made by fullState(); ignores anything it doesn't know.
    virtual void setFullState(const nlohmann::json& state);

    // --- Host context (held for the unit; the stand-in host never calls them) ---
    using AUHostMusicalContextBlock = std::function<bool(double*, double*, int64_t*, double*, int64_t*, double*)>;
    using AUHostTransportStateBlock = std::function<bool(uint32_t*, double*, double*, double*)>;
    using AUMIDIOutputEventBlock = std::function<OSStatus(AUEventSampleTime, uint8_t, int64_t, const uint8_t*)>;
    AUHostMusicalContextBlock musicalContextBlock() const { return musicalContextBlock_; }
    void setMusicalContextBlock(AUHostMusicalContextBlock b) { musicalContextBlock_ = std::move(b); }
    AUHostTransportStateBlock transportStateBlock() const { return transportStateBlock_; }
    void setTransportStateBlock(AUHostTransportStateBlock b) { transportStateBlock_ = std::move(b); }
    AUMIDIOutputEventBlock MIDIOutputEventBlock() const { return midiOutputEventBlock_; }
    void setMIDIOutputEventBlock(AUMIDIOutputEventBlock b) { midiOutputEventBlock_ = std::move(b); }
    // Indices of the configurations the unit's interface supports. Base: all.
    virtual std::vector<std::size_t> supportedViewConfigurations(
        const std::vector<AUAudioUnitViewConfiguration>& configurations) const;

    // --- Whether the unit renders ---
    // The unit renders while its render resources are allocated and the engine that renders it runs (a unit that no
    // engine renders, as a host's, counts its engine as running). What takes changes for its render follows it.
    bool engineRunning() const { return engineRunning_.load(std::memory_order_acquire); }
    // Control thread, while the engine renders none of its units: it is starting or has stopped.
    void setEngineRunning(bool running);

protected:
    void setRenderResourcesAllocated(bool allocated) { allocated_.store(allocated, std::memory_order_release); }
    // In the subclass's constructor, or while its renders are closed (in a RenderResourcesChange): a queue of changes
    // for the unit's render (its kernel's hand-off) that is switched to rendering when the unit's renders open and
    // away from it, what waits applied, when they close. At most kMaxRenderingFollowers; again changes nothing.
    void followRendering(AURenderingSwitch& follower);
    // A tree parameter change made while the unit does not render (scheduleParameterChange), with no render to ramp
    // through: a unit that can, takes the value at once. Base: kept as an event for the first cycle that renders.
    virtual void applyParameterChange(AUParameter* parameter, AUParameterAddress address, AUValue value);
    // The same path for a change not made through the tree (AudioUnitSetParameter on a built-in unit). A unit
    // whose applyParameterChange may run on any thread while it renders (a value its render reads) says so
    // (`anyThread`): an untimed change with nothing waiting ahead of it is then applied at once.
    void submitParameterChange(AUParameter* parameter, AUParameterAddress address, AUAudioFrameCount rampFrames,
                               AUValue value, bool anyThread = false);
    // Control thread, from setRenderCycleHold: the unit now stands under `hold` (the old one's cycle in progress
    // waited out), and the old one stays until this returns. For a unit whose kernel also holds something of its
    // own through the cycles that render it. Base: nothing.
    virtual void renderCycleHoldChanged(const AURenderCycleHold* /*hold*/) {}
    // The subclass's part of mayRest, with its resources in use: whether its kernel needs the cycle
    // rendered. Changes nothing. Base: it does.
    virtual bool kernelCanRest(AUAudioFrameCount /*frameCount*/) { return false; }
    // The subclass's part of leaveRest: moves on what runs free through silence (clocks, oscillators, ramps)
    // exactly as rendering the cycle's silence would, without taking requests or events. Base: nothing runs.
    virtual void restKernelThrough(const AudioTimeStamp& /*timestamp*/, AUAudioFrameCount /*frameCount*/) {}
    // The same for restOnUnder: what restKernelThrough looked at before it moved the unit on is as it was when the
    // unit was last asked, so a subclass may leave those looks out. Base: restKernelThrough.
    virtual void restKernelOn(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) {
        restKernelThrough(timestamp, frameCount);
    }

private:
    // `held`: the calling thread renders a cycle of the unit's cycle hold, which stands for the unit's own count.
    OSStatus renderWithEvents(bool held, AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                              AUAudioFrameCount frameCount, int64_t outputBusNumber, AudioBufferList* outputData,
                              const AURenderPullInputBlock& pullInputBlock);
    void takeScheduledEvents(AUEventSampleTime cycleStart);
    // Into the events waiting, in time order after those of the same time; false when they fill every slot.
    bool insertPending(const AURenderEvent& event);
    // Render thread: calls every installed notification with the caller's flags and `phase` added.
    void notifyRender(AudioUnitRenderActionFlags phase, const AudioUnitRenderActionFlags* callerFlags,
                      const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, int64_t outputBusNumber,
                      AudioBufferList* outputData);

    AudioComponentDescription description_;
    std::optional<std::string> audioUnitName_, manufacturerName_, componentName_;
    uint32_t version_ = 0;
    std::shared_ptr<AUParameterTree> parameterTree_;
    std::shared_ptr<AUAudioUnitBusArray> emptyInputs_, emptyOutputs_;
    std::shared_ptr<AUAudioUnitPreset> currentPreset_;
    std::atomic<bool> allocated_{false};
    // Whether renders may use the resources, and how many are using them now (see RenderResourcesChange).
    std::atomic<bool> renderable_{false};
    std::atomic<int> rendersInProgress_{0};
    std::atomic<bool> restHeld_{false};  // a graph's rest pass uses the resources (see holdForRest)
    // The cycle hold renders may stand under instead of counting themselves; its owner and the lock that keeps
    // it from changing while a change of resources waits it out (control threads only).
    std::atomic<const AURenderCycleHold*> renderCycleHold_{nullptr};
    std::shared_ptr<AURenderCycleHold> renderCycleHoldOwner_;
    std::mutex renderCycleHoldChange_;
    std::atomic<int> resourceChanges_{0};
    std::atomic<bool> bypass_{false};
    std::atomic<AUAudioFrameCount> maximumFramesToRender_{kDefaultMaximumFramesToRender};
    AUAudioFrameCount allocatedMaximumFrames_ = 0;
    AUInternalRenderBlock internalBlock_;
    AUHostMusicalContextBlock musicalContextBlock_;
    AUHostTransportStateBlock transportStateBlock_;
    AUMIDIOutputEventBlock midiOutputEventBlock_;

    // Render-thread state: events taken from the queue, kept in time order until their cycle.
    AUScheduledEventQueue queue_;
    // kMaxEventsPerCycle events in pages of their own: pages no cycle has used cost no resident memory.
    ZeroedPages pendingPages_;
    AURenderEvent* pending_;
    std::size_t pendingCount_ = 0;
    std::atomic<bool> resetRequested_{false};
    // What the queue could not take, and the tree (kept from allocation on) whose marked parameters are re-read.
    AULostEvents lostEvents_;
    std::shared_ptr<AUParameterTree> lostChangesTree_;

    // Changes of the tree's parameters (and a built-in unit's), handed on as parameter events at their frames.
    struct ParameterChange {
        AUParameter* parameter;
        AUParameterAddress address;
        AUValue value;
        AUAudioFrameCount rampFrames;
    };
    struct ParameterChangesSwitch final : AURenderingSwitch {
        explicit ParameterChangesSwitch(AUAudioUnit& unit) : unit(unit) {}
        void setRendering(bool rendering) override;
        AUAudioUnit& unit;
    };
    void takeParameterChanges(AUEventSampleTime cycleStart, AUAudioFrameCount frameCount);
    AUTimedChangeQueue<ParameterChange> parameterChanges_{kParameterScheduledEventCapacity};
    ParameterChangesSwitch parameterChangesSwitch_{*this};
    std::array<AURenderingSwitch*, kMaxRenderingFollowers> followers_{};
    std::size_t followerCount_ = 0;
    std::atomic<bool> engineRunning_{true};
    void switchFollowers(bool rendering);

    // Render notifications: fixed slots, so that the render thread reads them without allocating or locking.
    // A notification calling in progress counts itself in under the current grace epoch; a removal clears its
    // slot and then waits for both epochs' counts to drain in turn, so a render that read the slot before it
    // was cleared has finished by then, and none that starts later can see it.
    struct RenderNotifySlot {
        std::atomic<AURenderCallback> proc{nullptr};
        std::atomic<void*> refCon{nullptr};
    };
    std::array<RenderNotifySlot, kMaxRenderNotifications> renderNotifySlots_;
    std::atomic<std::size_t> renderNotifyCount_{0};
    std::atomic<uint32_t> renderNotifyEpoch_{0};
    std::array<std::atomic<int>, 2> renderNotifyReaders_{};
    std::mutex renderNotifyChange_;  // control side only: one addition or removal at a time
};

// Convenience: a four-character code from text ("aufx"); text of another length gives 0.
OSType AUFourCharCode(const std::string& text);
