/*
 * Runs one set of checks over a table of node kinds: reading, writing and observing a property by
 * its string key has to agree with calling the node's own setters. nodeKinds() tells how to build
 * each kind and which keys it publishes, setThroughSetter() turns a key into the matching setter
 * call, and publishedValues() takes a snapshot for comparison. Several tests drive a node and a
 * twin of the same kind by different routes and compare the snapshots. A new writable key
 * therefore needs an entry in the table and a line in setThroughSetter().
 */
#include "SXAmplitudeTracker.h"
#include "SXCompressor.h"
#include "SXDCBlock.h"
#include "SXDelay.h"
#include "SXDryWetMixer.h"
#include "SXLowPassFilter.h"
#include "SXMixer.h"
#include "SXPanner.h"
#include "SXReverb.h"
#include "SXReverb2.h"
#include "SXRhinoGuitarProcessor.h"

#include "NSException.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using SXNodeKeyPathTest = SonorixEngineFixture;

struct NodeKind {
    const char* name;
    // Builds a new node on each call, which is how a test gets twins that start out alike.
    std::function<std::shared_ptr<SXNode>()> make;
    // Compared as a whole with publishedKeys(), so the order counts as well as the names.
    std::vector<std::string> keys;
    std::vector<std::string> readOnly = {};  // published keys that are read and observed, never written

    bool writable(const std::string& key) const { return std::ranges::count(readOnly, key) == 0; }
};

// Kinds without a second key list have only writable keys. The state is not treated alike
// everywhere: isStarted can be written by key on the low-pass filter, for example, but is
// read-only on the amplitude tracker, the DC blocker and the panner.
std::vector<NodeKind> nodeKinds() {
    return {
        {"mixer", [] { return SXMixer::make(); }, {"volume", "pan"}},
        {"low-pass filter", [] { return SXLowPassFilter::make(); },
         {"cutoffFrequency", "resonance", "dryWetMix", "isStarted"}},
        {"compressor", [] { return SXCompressor::make(); },
         {"threshold", "headRoom", "attackDuration", "releaseDuration", "masterGain", "dryWetMix", "isStarted"}},
        {"platform reverb", [] { return SXReverb::make(); }, {"dryWetMix", "isStarted"}},
        {"second platform reverb", [] { return SXReverb2::make(); },
         {"dryWetMix", "gain", "minDelayTime", "maxDelayTime", "decayTimeAt0Hz", "decayTimeAtNyquist",
          "randomizeReflections", "isStarted"}},
        {"guitar amp", [] { return SXRhinoGuitarProcessor::make(); },
         {"rampDuration", "preGain", "postGain", "lowGain", "midGain", "highGain", "distortion"}},
        {"amplitude tracker", [] { return SXAmplitudeTracker::make(nullptr, 10, 1, nullptr); },
         {"threshold", "leftAmplitude", "rightAmplitude", "amplitude", "isStarted"},
         {"leftAmplitude", "rightAmplitude", "amplitude", "isStarted"}},
        {"DC blocker", [] { return SXDCBlock::make(); }, {"isStarted"}, {"isStarted"}},
        {"delay", [] { return SXDelay::make(); }, {"time", "feedback", "lowPassCutoff", "dryWetMix", "isStarted"}},
        {"panner", [] { return SXPanner::make(); }, {"rampDuration", "pan", "isStarted"}, {"isStarted"}},
        {"dry/wet mixer", [] { return SXDryWetMixer::make(); }, {"balance", "isStarted"}},
    };
}

// What a write through the setter does to the node, written out for each published key.
void setThroughSetter(SXNode& node, const std::string& key, double v) {
    if (auto* m = dynamic_cast<SXMixer*>(&node)) {
        if (key == "volume") m->setVolume(v);
        if (key == "pan") m->setPan(v);
    } else if (auto* f = dynamic_cast<SXLowPassFilter*>(&node)) {
        if (key == "cutoffFrequency") f->setCutoffFrequency(v);
        if (key == "resonance") f->setResonance(v);
        if (key == "dryWetMix") f->setDryWetMix(v);
        // Any value but 0 starts the node. That includes negative numbers and NaN, since NaN
        // compares unequal to 0.
        if (key == "isStarted") v != 0 ? f->start() : f->stop();
    } else if (auto* c = dynamic_cast<SXCompressor*>(&node)) {
        if (key == "threshold") c->setThreshold(v);
        if (key == "headRoom") c->setHeadRoom(v);
        if (key == "attackDuration") c->setAttackDuration(v);
        if (key == "releaseDuration") c->setReleaseDuration(v);
        if (key == "masterGain") c->setMasterGain(v);
        if (key == "dryWetMix") c->setDryWetMix(v);
        if (key == "isStarted") v != 0 ? c->start() : c->stop();
    } else if (auto* r = dynamic_cast<SXReverb*>(&node)) {
        if (key == "dryWetMix") r->setDryWetMix(v);
        if (key == "isStarted") r->setIsStarted(v != 0);  // the platform reverbs' state is a plain flag
    } else if (auto* r2 = dynamic_cast<SXReverb2*>(&node)) {
        // The position of a key in SXReverb2::keys serves as its Parameter value, so the two must
        // stay in the same order.
        for (std::size_t p = 0; p < SXReverb2::ParameterCount; ++p)
            if (key == SXReverb2::keys[p]) r2->setValue(SXReverb2::Parameter(p), v);
        if (key == "isStarted") r2->setIsStarted(v != 0);
    } else if (auto* g = dynamic_cast<SXRhinoGuitarProcessor*>(&node)) {
        if (key == "rampDuration") g->setRampDuration(v);
        if (key == "preGain") g->setPreGain(v);
        if (key == "postGain") g->setPostGain(v);
        if (key == "lowGain") g->setLowGain(v);
        if (key == "midGain") g->setMidGain(v);
        if (key == "highGain") g->setHighGain(v);
        if (key == "distortion") g->setDistortion(v);
    } else if (auto* t = dynamic_cast<SXAmplitudeTracker*>(&node)) {
        if (key == "threshold") t->setThreshold(v);
        // This key is read-only by name, so start and stop are the route by which the observer
        // test changes it.
        if (key == "isStarted") v != 0 ? t->start() : t->stop();
    } else if (auto* d = dynamic_cast<SXDCBlock*>(&node)) {
        if (key == "isStarted") v != 0 ? d->start() : d->stop();
    } else if (auto* e = dynamic_cast<SXDelay*>(&node)) {
        if (key == "time") e->setTime(v);
        if (key == "feedback") e->setFeedback(v);
        if (key == "lowPassCutoff") e->setLowPassCutoff(v);
        if (key == "dryWetMix") e->setDryWetMix(v);
        if (key == "isStarted") v != 0 ? e->start() : e->stop();
    } else if (auto* p = dynamic_cast<SXPanner*>(&node)) {
        if (key == "rampDuration") p->setRampDuration(v);
        if (key == "pan") p->setPan(v);
        if (key == "isStarted") v != 0 ? p->start() : p->stop();
    } else if (auto* w = dynamic_cast<SXDryWetMixer*>(&node)) {
        if (key == "balance") w->setBalance(v);
        if (key == "isStarted") w->setIsStarted(v != 0);
    }
}

// Reads the keys in published order, with every value as a double, so the state flag can be
// compared in the same way as the numbers.
std::vector<double> publishedValues(const SXNode& node) {
    std::vector<double> values;
    for (const auto& key : node.publishedKeys()) values.push_back(node.value(key).doubleValue());
    return values;
}

// Each key written by key and through the setter on a twin, with values in range, past both ends and not a
// number: both nodes then read the same on every key (so side effects, such as stop's mix, match too).
TEST_F(SXNodeKeyPathTest, SettingByKeyActsAsTheSetter) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order matters for the state: through the setter 0.3 starts the node, 0 stops it, -1e6
    // starts it again, and the rest leave it running. Ending on 1 also replaces the NaN with an
    // ordinary number before the next key is tried.
    const double written[] = {0.3, 0, -1e6, 1e6, nan, 1};
    for (const auto& kind : nodeKinds()) {
        // The twins are kept for all keys of a kind, so they build up the same history, and a side
        // effect of one key can still be caught while a later one is tested.
        auto byKey = kind.make();
        auto bySetter = kind.make();
        EXPECT_EQ(byKey->publishedKeys(), kind.keys) << kind.name;
        for (const auto& key : kind.keys)
            for (double v : written) {
                if (!kind.writable(key)) {
                    // A refused write must leave no trace on any key, not just on the one named.
                    // The twin is skipped too, which keeps both histories equal.
                    const auto before = publishedValues(*byKey);
                    EXPECT_THROW(byKey->setValue(v, key), NSException) << kind.name << ": " << key;
                    EXPECT_EQ(publishedValues(*byKey), before) << kind.name << ": " << key;
                    continue;
                }
                byKey->setValue(v, key);
                setThroughSetter(*bySetter, key, v);
                const auto a = publishedValues(*byKey), b = publishedValues(*bySetter);
                // NaN never equals itself, so two NaNs are accepted explicitly; everything else
                // must match exactly.
                for (std::size_t i = 0; i < a.size(); ++i)
                    EXPECT_TRUE(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))
                        << kind.name << ": " << key << " := " << v << ", then " << kind.keys[i] << " reads " << a[i]
                        << " against " << b[i];
            }
    }
}

// One observer call per write, by key or through the setter, carrying what the getter then reads (a state
// published read-only is heard as stop and start change it); stopping a filter changes its mix and its state, one
// call each.
TEST_F(SXNodeKeyPathTest, ObserversHearEachWriteOnce) {
    for (const auto& kind : nodeKinds()) {
        auto node = kind.make();
        for (const auto& key : kind.keys) {
            // The tracker's amplitudes are read-only and have no setter line, so this test can't
            // change them and passes over them.
            const bool changedByStartAndStop = key == "isStarted";
            if (!kind.writable(key) && !changedByStartAndStop) continue;
            // Declared before the observation so that it is destroyed after it, as the callback
            // writes into this list.
            std::vector<double> heard;
            auto observation = node->observe(key, [&](const NSNumber& v) { heard.push_back(v.doubleValue()); });
            // The first write goes by key where that is allowed and the second always through the
            // setter, so a writable key is heard over both routes.
            if (kind.writable(key))
                node->setValue(0.0, key);
            else
                setThroughSetter(*node, key, 0.0);
            setThroughSetter(*node, key, 1.0);
            // Stops the test on a wrong count, because back() on an empty list would be undefined.
            ASSERT_EQ(heard.size(), 2u) << kind.name << ": " << key;
            // Compared with the getter rather than with 1, since a node may hold a different value
            // from the one written.
            EXPECT_EQ(heard.back(), node->value(key).doubleValue()) << kind.name << ": " << key;
        }
    }
    auto filter = SXLowPassFilter::make();
    filter->setDryWetMix(0.4);
    int mixCalls = 0, stateCalls = 0;
    // Counts only the calls that report a mix of 0, just as the next observer counts only those
    // that report the stopped state.
    auto mix = filter->observe("dryWetMix", [&](const NSNumber& v) { mixCalls += v.doubleValue() == 0; });
    auto state = filter->observe("isStarted", [&](const NSNumber& v) { stateCalls += !v.boolValue(); });
    filter->stop();
    filter->stop();  // already stopped: nothing is written
    EXPECT_EQ(mixCalls, 1);
    EXPECT_EQ(stateCalls, 1);
    filter->start();
    // stop took the mix from 0.4 to 0 and start brings 0.4 back. The second stop must not have
    // remembered the 0 in its place.
    EXPECT_EQ(filter->value("dryWetMix").doubleValue(), 0.4);
}

// One thread writes every writable key by key while another reads every key: the values cross as whole values,
// with no data race (run under ThreadSanitizer), and once the writer is done the node reads as a twin written the
// same way on one thread.
TEST_F(SXNodeKeyPathTest, PublishedPropertiesAreReadAndSetFromAnyThread) {
    constexpr int kPasses = 100;
    const auto writeAll = [](const NodeKind& kind, SXNode& node, int pass) {
        // Even passes write 0.75 and odd ones 0.25, so the values keep changing. Neither is 0, so
        // a writable state is only ever switched on here.
        for (const auto& key : kind.keys)
            if (kind.writable(key)) node.setValue(pass % 2 ? 0.25 : 0.75, key);
    };
    for (const auto& kind : nodeKinds()) {
        auto node = kind.make();
        std::thread writer([&] {
            for (int pass = 0; pass < kPasses; ++pass) writeAll(kind, *node, pass);
        });
        // The values read are dropped; this loop is there to overlap with the writer.
        for (int pass = 0; pass < kPasses; ++pass) publishedValues(*node);
        // Must come before the comparison, which needs the final values, and before the thread
        // object is destroyed, since destroying a running std::thread ends the program.
        writer.join();
        auto twin = kind.make();
        // The last two passes, 98 and 99, stand in for all hundred: they write 0.75 and then 0.25
        // to every writable key, just as the writer finished.
        writeAll(kind, *twin, kPasses - 2);
        writeAll(kind, *twin, kPasses - 1);
        EXPECT_EQ(publishedValues(*node), publishedValues(*twin)) << kind.name;
    }
}

TEST_F(SXNodeKeyPathTest, AnUnknownKeyRaisesThePlatformException) {
    for (const auto& kind : nodeKinds()) {
        auto node = kind.make();
        const auto before = publishedValues(*node);
        // The key resembles real ones such as cutoffFrequency and lowPassCutoff, so a loose match
        // on part of a name would be noticed.
        EXPECT_THROW(node->setValue(0.5, "cutoff"), NSException) << kind.name;
        EXPECT_THROW(node->value("lastKnownMix"), NSException) << kind.name;  // a plain member is not published
        EXPECT_EQ(publishedValues(*node), before) << kind.name;
    }
}

}  // namespace
