#pragma once

// What the Audio Unit host's tests share: a few effect, instrument and MIDI-processor components of their own in
// the registry, a delegate that records what it is told and on which thread, and waiting on the main queue.

#include "AVAudioUnitComponent.h"
#include "AUAudioUnitBus.h"
#include "DispatchQueue.h"
#include "LV2TestFolder.h"
#include "SXAudioUnitManager.h"
#include "TestAudioUnits.h"
#include "Thread.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioUnitHostTest {

// The registry lists the LV2 plug-ins installed on the machine: the host's tests see only those a test puts in a
// folder of its own (LV2TestFolder), so what a machine has installed never changes a list they read.
inline ::testing::Environment* const emptyLV2Folder = ::testing::AddGlobalTestEnvironment(new LV2EmptyFolderEnvironment);

constexpr OSType manufacturer = fourCharCode("Hsts");

inline AudioComponentDescription describe(OSType type, const char (&subType)[5]) {
    return {type, fourCharCode(subType), manufacturer, 0, 0};
}

// A pass-through effect that counts its resets.
class CountingEffect : public TestAudioUnits::PassThroughUnit {
public:
    using PassThroughUnit::PassThroughUnit;
    void reset() override {
        ++resets;
        PassThroughUnit::reset();
    }
    std::atomic<int> resets{0};
};

inline AudioComponentDescription echoDescription() { return describe(kAudioUnitType_Effect, "echo"); }
inline AudioComponentDescription monoDescription() { return describe(kAudioUnitType_Effect, "mono"); }
inline AudioComponentDescription synthDescription() { return describe(kAudioUnitType_MusicDevice, "synt"); }
inline AudioComponentDescription arpDescription() { return describe(kAudioUnitType_MIDIProcessor, "arpg"); }

// "Host: Echo" (stereo effect), "Host: Mono Echo" (mono input), "Host: Synth" (instrument), "Host: Arp" (MIDI).
inline void registerComponents() {
    auto counting = [](const AudioComponentDescription& d, AudioComponentInstantiationOptions o) {
        return std::static_pointer_cast<AUAudioUnit>(std::make_shared<CountingEffect>(d, o));
    };
    AUAudioUnit::registerSubclass(counting, echoDescription(), "Host: Echo", 1);
    AUAudioUnit::registerSubclass(
        [counting](const AudioComponentDescription& d, AudioComponentInstantiationOptions o) {
            auto unit = counting(d, o);
            (*unit->inputBusses())[0]->setFormat(*AVAudioFormat::standardFormat(44100, 1));
            return unit;
        },
        monoDescription(), "Host: Mono Echo", 1);
    AUAudioUnit::registerSubclass(
        [](const AudioComponentDescription& d, AudioComponentInstantiationOptions o) {
            return std::static_pointer_cast<AUAudioUnit>(std::make_shared<TestAudioUnits::RecorderUnit>(d, o));
        },
        synthDescription(), "Host: Synth", 1);
    AUAudioUnit::registerSubclass(counting, arpDescription(), "Host: Arp", 1);
}

inline bool waitOnMain(const std::function<bool()>& done) { return DispatchQueue::main().runUntil(done, 10.0); }

// Runs work(0) and work(1) on two threads while the main queue runs what they queue, then lets it run on a
// little for what their last steps queued.
template <typename Work>
void runOnTwoThreadsBesideTheMainQueue(Work work) {
    std::atomic<int> running{2};
    auto each = [&](int first) {
        work(first);
        --running;
    };
    std::thread a(each, 0), b(each, 1);
    EXPECT_TRUE(waitOnMain([&] { return running == 0; })) << "the two threads' work never ended";
    a.join();
    b.join();
    DispatchQueue::main().runUntil([] { return false; }, 0.5);
}

// Inserts and waits on the main queue until the slot holds a unit other than the one it had.
inline std::shared_ptr<AVAudioUnit> insertAndWait(SXAudioUnitManager& manager, const std::string& name, int index) {
    auto before = manager.effectsChain().at(std::size_t(index));
    manager.insertAudioUnit(name, index);
    std::shared_ptr<AVAudioUnit> now;
    EXPECT_TRUE(waitOnMain([&] {
        now = manager.effectsChain().at(std::size_t(index));
        return now && now != before;
    })) << name;
    return now;
}

class RecordingDelegate : public SXAudioUnitManagerDelegate {
public:
    struct Event {
        std::string what;  // the notification's kind, "added" or "removed"
        int index = -1;
        SXAudioUnitManager::ComponentList components;
        std::shared_ptr<AUAudioUnit> audioUnit;
        bool onMainThread = false;
    };

    void handleAudioUnitManagerNotification(const SXAudioUnitManagerNotification& n, SXAudioUnitManager&) override {
        static const char* const names[] = {"effectsAvailable", "instrumentsAvailable", "midiProcessorsAvailable",
                                            "crashed", "changed"};
        record({names[int(n.kind)], -1, n.components, n.audioUnit, Thread::isMainThread()});
    }
    void audioUnitManagerDidAddEffectAtIndex(SXAudioUnitManager&, int index) override {
        record({"added", index, {}, nullptr, Thread::isMainThread()});
    }
    void audioUnitManagerDidRemoveEffectAtIndex(SXAudioUnitManager&, int index) override {
        record({"removed", index, {}, nullptr, Thread::isMainThread()});
    }

    // The events but "changed", which every node made anywhere in the process causes by registering its unit.
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        std::vector<Event> list;
        for (auto& e : events_)
            if (e.what != "changed") list.push_back(e);
        return list;
    }
    int count(const std::string& what) const {
        std::lock_guard lock(mutex_);
        return int(std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.what == what; }));
    }

private:
    void record(Event e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace AudioUnitHostTest
