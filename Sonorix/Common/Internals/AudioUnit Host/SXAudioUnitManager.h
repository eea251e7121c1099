#pragma once

#include "AVAudioUnit.h"
#include "AVAudioUnitComponent.h"
#include "DispatchQueue.h"
#include "Notification.h"
#include "SXAudioUnitManagerDelegate.h"
#include "SXAudioUnitManagerNotification.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SXNode;

// The framework's host of the Audio Units the registry offers: three lists of components (effects,
// instruments, MIDI processors), each behind its own serial queue; an insert chain of a fixed number of slots,
// each empty or holding one effect unit, wired in slot order between an input node and an output node; and a
// delegate told what happens.
//
//   auto manager = SXAudioUnitManager::make();
//   manager->setDelegate(delegate);
//   manager->requestEffects([&](auto effects) { ... });        // main queue, later
//   manager->connectEffects(source, destination);
//   manager->insertAudioUnit("SXMoogLadder", 0);
//   manager->dispose();
//
// Threads: the chain, the input, the output and the format choice are guarded by one lock, and the chain work
// of unit creations that complete later runs on the main queue under that lock, so a slot is never written from
// two threads at once. Delegate calls are made with no lock held, except the removals a chain update makes.
class SXAudioUnitManager : public std::enable_shared_from_this<SXAudioUnitManager> {
public:
    using Notification = SXAudioUnitManagerNotification;
    using ComponentList = std::vector<std::shared_ptr<AVAudioUnitComponent>>;
    using ComponentsHandler = std::function<void(ComponentList)>;
    using EffectHandler = std::function<void(std::shared_ptr<AVAudioUnit>)>;
    using InstrumentHandler = std::function<void(std::shared_ptr<AVAudioUnitMIDIInstrument>)>;
    using Chain = std::vector<std::shared_ptr<AVAudioUnit>>;

    static constexpr int defaultInserts = 6;

    // Six empty slots.
    static std::shared_ptr<SXAudioUnitManager> make();
    // That many empty slots (zero or more).
    static std::shared_ptr<SXAudioUnitManager> make(int inserts);
    // Writes its message. The two component observations go with it, so that no later notification calls it.
    virtual ~SXAudioUnitManager();
    SXAudioUnitManager(const SXAudioUnitManager&) = delete;
    SXAudioUnitManager& operator=(const SXAudioUnitManager&) = delete;

    // --- Model ---
    virtual std::shared_ptr<SXAudioUnitManagerDelegate> delegate() const;
    // Held weakly; a delegate starts the component observations (again, when written again), none stops them.
    virtual void setDelegate(const std::shared_ptr<SXAudioUnitManagerDelegate>& delegate);
    virtual std::shared_ptr<SXNode> input() const;
    virtual void setInput(std::shared_ptr<SXNode> input);
    virtual std::shared_ptr<SXNode> output() const;
    virtual void setOutput(std::shared_ptr<SXNode> output);
    virtual bool useSystemAVFormat() const;
    virtual void setUseSystemAVFormat(bool value);

    // The slots as stored, empty ones included.
    virtual Chain effectsChain() const;
    // The chain update: each slot whose new unit differs gets a fresh unit of that unit's component; the
    // chain is connected once every slot has settled.
    virtual void setEffectsChain(const Chain& newValue);
    virtual int effectsCount() const;
    // The longest tail of the occupied slots' units (seconds); 0 with none.
    virtual double tailTime() const;

    virtual ComponentList availableEffects() const;
    virtual void setAvailableEffects(ComponentList list);
    virtual ComponentList availableInstruments() const;
    virtual void setAvailableInstruments(ComponentList list);
    virtual ComponentList availableMIDIProcessors() const;
    virtual void setAvailableMIDIProcessors(ComponentList list);

    // --- Component observations ---
    virtual void componentRegistrationObservor(const ::Notification& notification);
    virtual void componentInstanceObservor(const ::Notification& notification);

    // --- Requests and creations ---
    // Fill a list from the registry; the delegate, then the completion, are told on the main queue.
    virtual void requestEffects(ComponentsHandler completionHandler = nullptr);
    virtual void requestInstruments(ComponentsHandler completionHandler = nullptr);
    virtual void requestMIDIProcessors(ComponentsHandler completionHandler = nullptr);
    // A new unit of the named component (effects fall back to the internal effects); the completion is
    // called exactly once, with the unit or none. An empty completion is ignored.
    virtual void createEffect(const std::string& name, EffectHandler completionHandler);
    virtual void createInstrument(const std::string& name, InstrumentHandler completionHandler);
    virtual void createMIDIProcessor(const std::string& name, EffectHandler completionHandler);

    // --- Insert chain ---
    virtual void insertAudioUnit(const std::string& name, int index);
    virtual void removeEffect(int index, bool reconnectChain);
    virtual void removeEffects();
    // Does nothing.
    virtual void resetEffects();
    // Resets the unit of every occupied slot.
    virtual void reset();
    // A node given replaces the input (first) or the output (last); then wires input, occupied slots, output.
    virtual void connectEffects(const std::shared_ptr<SXNode>& firstNode = nullptr,
                                const std::shared_ptr<SXNode>& lastNode = nullptr);
    // Empties the chain, the lists of effects and instruments, the nodes and the delegate; no slots remain.
    virtual void dispose();

    // --- Class-level: component queries, instantiation, internal effects ---
    // The components, sorted by name (stable), handed to the completion on the main queue.
    static void effectComponents(ComponentsHandler completionHandler);
    static void instrumentComponents(ComponentsHandler completionHandler);
    static void midiProcessorComponents(ComponentsHandler completionHandler);
    // A unit loaded out of process: the completion (when not empty) runs later on the platform's thread; errors
    // give none.
    static void createEffectAudioUnit(const AudioComponentDescription& description, EffectHandler completionHandler);
    static void createInstrumentAudioUnit(const AudioComponentDescription& description,
                                          InstrumentHandler completionHandler);
    static void createMIDIProcessorAudioUnit(const AudioComponentDescription& description,
                                             EffectHandler completionHandler);
    static const std::vector<std::string>& internalAudioUnits();
    static std::shared_ptr<AVAudioUnit> createInternalEffect(const std::string& name);
    static bool canLoadInProcess(const AudioComponentDescription& componentDescription);

protected:
    explicit SXAudioUnitManager(int inserts);

    virtual void beginObservingComponents();
    virtual void endObservingComponents();
    virtual Chain occupiedEffects() const;

private:
    struct ChainUpdate;
    // The messages of an insert or an effect creation that finds no effect list, or no effect of the name.
    static const char* const emptyEffectsMessage;
    static std::string notFoundMessage(const std::string& name);
    // Main queue: stores the unit an insert made and connects the chain; the slot must still exist.
    void storeInsertedUnit(const std::shared_ptr<AVAudioUnit>& unit, int index);
    // Main queue: settles a slot of a chain update with the unit made for it (or empties it).
    void settleChainSlot(const std::shared_ptr<ChainUpdate>& update, int index, const std::shared_ptr<AVAudioUnit>& unit);
    // With the chain lock held.
    void detachFromEngine(const std::shared_ptr<AVAudioUnit>& unit);
    void tellDelegateAddedLater(int index);
    void requestComponents(void (*query)(ComponentsHandler), ComponentList SXAudioUnitManager::*list,
                           const std::shared_ptr<DispatchQueue>& queue,
                           Notification (*notification)(ComponentList), ComponentsHandler completionHandler);
    ComponentList readList(const ComponentList& list, const std::shared_ptr<DispatchQueue>& queue) const;
    void writeList(ComponentList& list, const std::shared_ptr<DispatchQueue>& queue, ComponentList value);

    mutable std::mutex delegateMutex_;
    std::weak_ptr<SXAudioUnitManagerDelegate> delegate_;

    mutable std::recursive_mutex chainMutex_;
    std::shared_ptr<SXNode> input_;
    std::shared_ptr<SXNode> output_;
    bool useSystemAVFormat_ = false;

    std::shared_ptr<DispatchQueue> availableEffectsAccessQueue_;
    ComponentList availableEffects_;
    std::shared_ptr<DispatchQueue> availableInstrumentsAccessQueue_;
    ComponentList availableInstruments_;
    std::shared_ptr<DispatchQueue> availableMIDIProcessorsAccessQueue_;
    ComponentList availableMIDIProcessors_;

    Chain effectsChain_;

    // Held while the components are observed: the installed plug-ins' folders are watched meanwhile.
    std::mutex watchMutex_;
    std::shared_ptr<void> installedComponentsWatch_;
};
