/*
 * Keeps the state of an Audio Unit host and passes the platform's component notifications on to
 * its delegate. The chain, its end nodes and the format choice share one mutex, each component
 * list has its own queue, and the delegate and the folder watch have a mutex each. Getters hand
 * out copies or strong references, so callers go on working without any lock held. Setting a
 * delegate starts the observations; clearing it, which dispose does as its last step, or
 * destroying the manager ends them.
 */
#include "SXAudioUnitManager.h"

#include "AVAudioUnitComponentManager.h"
#include "AudioComponentRegistry.h"
#include "NotificationCenter.h"
#include "SXLog.h"
#include "SXNode.h"

#include <algorithm>
#include <cstdio>

const char* const SXAudioUnitManager::emptyEffectsMessage =
    "You must call requestEffects before using this function. availableEffects is empty";

std::string SXAudioUnitManager::notFoundMessage(const std::string& name) {
    return "Error: Unable to find " + name + " in availableEffects.";
}

std::shared_ptr<SXAudioUnitManager> SXAudioUnitManager::make() { return make(defaultInserts); }

std::shared_ptr<SXAudioUnitManager> SXAudioUnitManager::make(int inserts) {
    // The constructor is protected, which rules out std::make_shared. Shared ownership is
    // required, because a component request calls shared_from_this to keep the manager alive.
    return std::shared_ptr<SXAudioUnitManager>(new SXAudioUnitManager(inserts));
}

// A negative count is raised to zero before the cast, which would otherwise turn it into a huge
// size: -1 gives no slots, 6 gives six null ones.
SXAudioUnitManager::SXAudioUnitManager(int inserts)
    : availableEffectsAccessQueue_(DispatchQueue::make("SXAudioUnitManager.availableEffectsAccessQueue")),
      availableInstrumentsAccessQueue_(DispatchQueue::make("SXAudioUnitManager.availableInstrumentsAccessQueue")),
      availableMIDIProcessorsAccessQueue_(DispatchQueue::make("SXAudioUnitManager.availableMIDIProcessorsAccessQueue")),
      effectsChain_(std::size_t(std::max(inserts, 0))) {
    // The names are made once, already in code-point order, so no construction sorts them while another
    // thread reads them.
    (void)internalAudioUnits();
}

// Although endObservingComponents is virtual, the version of this class runs here, since any
// derived part is already gone.
SXAudioUnitManager::~SXAudioUnitManager() {
    SXLog("* { SXAudioUnitManager }");
    // Without this a notification posted later would call a manager that no longer exists.
    endObservingComponents();
}

// --- Model ---

std::shared_ptr<SXAudioUnitManagerDelegate> SXAudioUnitManager::delegate() const {
    std::lock_guard lock(delegateMutex_);
    // The strong reference keeps the delegate alive for the length of the caller's use; it is null
    // once the delegate has been destroyed elsewhere.
    return delegate_.lock();
}

void SXAudioUnitManager::setDelegate(const std::shared_ptr<SXAudioUnitManagerDelegate>& delegate) {
    {
        // The lock covers the assignment only. The mutex is not recursive, and the observers take
        // it again through delegate().
        std::lock_guard lock(delegateMutex_);
        delegate_ = delegate;
    }
    if (delegate)
        beginObservingComponents();
    else
        endObservingComponents();
}

std::shared_ptr<SXNode> SXAudioUnitManager::input() const {
    std::lock_guard lock(chainMutex_);
    return input_;
}

void SXAudioUnitManager::setInput(std::shared_ptr<SXNode> input) {
    std::lock_guard lock(chainMutex_);
    input_ = std::move(input);
}

std::shared_ptr<SXNode> SXAudioUnitManager::output() const {
    std::lock_guard lock(chainMutex_);
    return output_;
}

void SXAudioUnitManager::setOutput(std::shared_ptr<SXNode> output) {
    std::lock_guard lock(chainMutex_);
    output_ = std::move(output);
}

bool SXAudioUnitManager::useSystemAVFormat() const {
    std::lock_guard lock(chainMutex_);
    return useSystemAVFormat_;
}

void SXAudioUnitManager::setUseSystemAVFormat(bool value) {
    std::lock_guard lock(chainMutex_);
    useSystemAVFormat_ = value;
}

SXAudioUnitManager::Chain SXAudioUnitManager::effectsChain() const {
    std::lock_guard lock(chainMutex_);
    return effectsChain_;
}

// Empty slots are dropped and the order is kept, so a position in the result is not a slot index:
// slots {A, none, B} give {A, B}, with B at 1 instead of 2.
SXAudioUnitManager::Chain SXAudioUnitManager::occupiedEffects() const {
    std::lock_guard lock(chainMutex_);
    Chain units;
    std::copy_if(effectsChain_.begin(), effectsChain_.end(), std::back_inserter(units),
                 [](const auto& unit) { return bool(unit); });
    return units;
}

int SXAudioUnitManager::effectsCount() const { return int(occupiedEffects().size()); }

double SXAudioUnitManager::tailTime() const {
    double longest = 0;
    // The units are asked from a copy of the chain, without its lock. The longest tail counts, not
    // the sum: 0.5 and 2.0 seconds give 2.0.
    for (const auto& unit : occupiedEffects()) longest = std::max(longest, unit->auAudioUnit()->tailTime());
    return longest;
}

SXAudioUnitManager::ComponentList SXAudioUnitManager::readList(const ComponentList& list,
                                                               const std::shared_ptr<DispatchQueue>& queue) const {
    // Passing the list by reference reads nothing yet; the copy is made inside the block, on the
    // queue that also carries the writes.
    return queue->sync([&] { return list; });
}

void SXAudioUnitManager::writeList(ComponentList& list, const std::shared_ptr<DispatchQueue>& queue,
                                   ComponentList value) {
    // Capturing the locals by reference works because sync returns only after the block has run.
    queue->sync([&] { list = std::move(value); });
}

SXAudioUnitManager::ComponentList SXAudioUnitManager::availableEffects() const {
    return readList(availableEffects_, availableEffectsAccessQueue_);
}
void SXAudioUnitManager::setAvailableEffects(ComponentList list) {
    writeList(availableEffects_, availableEffectsAccessQueue_, std::move(list));
}
SXAudioUnitManager::ComponentList SXAudioUnitManager::availableInstruments() const {
    return readList(availableInstruments_, availableInstrumentsAccessQueue_);
}
void SXAudioUnitManager::setAvailableInstruments(ComponentList list) {
    writeList(availableInstruments_, availableInstrumentsAccessQueue_, std::move(list));
}
SXAudioUnitManager::ComponentList SXAudioUnitManager::availableMIDIProcessors() const {
    return readList(availableMIDIProcessors_, availableMIDIProcessorsAccessQueue_);
}
void SXAudioUnitManager::setAvailableMIDIProcessors(ComponentList list) {
    writeList(availableMIDIProcessors_, availableMIDIProcessorsAccessQueue_, std::move(list));
}

// --- Component observations ---

void SXAudioUnitManager::beginObservingComponents() {
    auto& center = NotificationCenter::defaultCenter();
    // The observer pointer and the name form the pair that endObservingComponents removes by. The
    // closure holds a bare this, so observing does not keep the manager alive.
    center.addObserver(this, kAudioComponentRegistrationsChangedNotification, nullptr,
                       [this](const ::Notification& n) { componentRegistrationObservor(n); });
    center.addObserver(this, kAudioComponentInstanceInvalidationNotification, nullptr,
                       [this](const ::Notification& n) { componentInstanceObservor(n); });
    // Installed plug-ins coming and going are announced only while someone watches their folders.
    auto watch = AVAudioUnitComponentManager::shared().watchInstalledComponents();
    // The new watch is already held when the assignment lets go of an earlier one, so setting a
    // second delegate leaves no moment without a watch.
    std::lock_guard lock(watchMutex_);
    installedComponentsWatch_ = std::move(watch);
}

void SXAudioUnitManager::endObservingComponents() {
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, kAudioComponentRegistrationsChangedNotification);
    center.removeObserver(this, kAudioComponentInstanceInvalidationNotification);
    std::shared_ptr<void> watch;
    {
        std::lock_guard lock(watchMutex_);
        // The move leaves the member null, so a further call, such as the destructor's after
        // dispose, has no watch left to release.
        watch = std::move(installedComponentsWatch_);
    }
    // Released outside the lock: the last watch ends the watcher's thread.
}

// The stored lists are not refreshed here; a delegate that wants the new components has to request
// them again.
void SXAudioUnitManager::componentRegistrationObservor(const ::Notification&) {
    SXLog("* Audio Units available changed *");
    if (auto d = delegate()) d->handleAudioUnitManagerNotification(Notification::changed(), *this);
}

void SXAudioUnitManager::componentInstanceObservor(const ::Notification& notification) {
    std::shared_ptr<AUAudioUnit> crashed;
    // The entry may be absent or hold a null unit. In both cases crashed stays null, the log
    // describes the notification instead, and the delegate is still told.
    if (auto unit = notification.value<std::shared_ptr<AUAudioUnit>>(kAudioComponentInstanceInvalidationUnitKey))
        crashed = *unit;
    std::string text;
    if (crashed) {
        text = crashed->debugDescription();
    } else {
        char sender[32];
        std::snprintf(sender, sizeof sender, "%p", notification.object);
        text = "<Notification name = " + notification.name + ", object = " + sender + ">";
    }
    SXLog("* Audio Unit Crashed: " + text);
    // The chain is left as it is: a crashed unit stays in its slot.
    if (auto d = delegate()) d->handleAudioUnitManagerNotification(Notification::crashed(crashed), *this);
}

// --- Disposal ---

void SXAudioUnitManager::dispose() {
    SXLog("disposing SXAudioUnitManager");
    // This has to come before the slots are cleared below, while there are still indices to empty
    // and a delegate to hear of it.
    removeEffects();
    // Through their queues, so that a request storing at the same moment cannot tear them.
    setAvailableEffects({});
    setAvailableInstruments({});
    {
        std::lock_guard lock(chainMutex_);
        // This removes the slots themselves, not just their units, so the chain's size drops to
        // zero whatever count make was given.
        effectsChain_.clear();
        input_ = nullptr;
        output_ = nullptr;
    }
    // Clearing the delegate also ends the observations and gives up the folder watch.
    setDelegate(nullptr);
}
