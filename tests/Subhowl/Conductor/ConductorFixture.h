/*
 * Builds a conductor for each test, records the notifications sent while the test runs, and turns
 * the voice graph into sample vectors that can be measured. SetUp registers the observers before
 * it makes the conductor, so notices posted during construction are recorded too. A test that
 * wants sound calls startRendering once, then render, level or tailLevel; each of these moves the
 * engine's time on, so successive calls hear successive stretches of one performance. TearDown
 * undoes the setup, observers first.
 */
#pragma once

// A conductor on a fresh engine with three tuned waveforms (36, 48 and 60 Hz tones), the notifications it
// posts on the private centre, and an offline render of its voice graph.

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "Conductor.h"
#include "LocalNotificationCenter.h"
#include "PresetsListStore.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TunedWaveBundle.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ConductorFixture : public SonorixEngineFixture {
protected:
    struct Posted {
        std::string name;
        const void* object;
        Notification notification;
    };

    void SetUp() override {
        SonorixEngineFixture::SetUp();
        // The store is in place before the conductor is made and is cleared only after the
        // conductor has been released.
        PresetsListStore::setStandard(
            std::make_shared<PresetsListStore>(PersistenceDirectory::sharedContainer("group.test.conductor")));
        // 65.40639 Hz is the equal-tempered pitch of MIDI note 36 with A4 at 440 Hz: 440 * 2^((36
        // - 69) / 12).
        bundle = std::make_unique<TunedWaveBundle>(std::vector<TunedWaveBundle::Tone>{
            {"Sub A NOTE 36.wav", 65.40639, 1.0}, {"Sub B NOTE 36.wav", 65.40639, 1.0},
            {"Sub C NOTE 36.wav", 65.40639, 1.0}});
        std::vector<std::string> names{LocalNotificationCenter::keyPressedViaMIDI(),
                                       LocalNotificationCenter::keyReleasedViaMIDI(),
                                       LocalNotificationCenter::modWheelViaMIDI(),
                                       LocalNotificationCenter::pitchBendViaMIDI(),
                                       LocalNotificationCenter::presetLoaded(),
                                       LocalNotificationCenter::allNotesOffViaMIDI()};
        for (BaseParameter p : BaseParameter::allCases()) names.push_back(p.identifier());
        auto& center = LocalNotificationCenter::shared()->center();
        // The callback captures this fixture, so its token must be removed before the fixture goes
        // away. It records notices whoever posted them; postedOf sorts out the conductor's own.
        for (const auto& name : names)
            tokens.push_back(center.addObserver(name, nullptr, [this](const Notification& n) {
                std::lock_guard lock(postedMutex);
                posted.push_back({n.name, n.object, n});
            }));
        conductor = Conductor::make();
        conductor->setPresetsList(std::make_shared<PresetsList>(nullptr));
    }

    void TearDown() override {
        for (const auto& token : tokens) LocalNotificationCenter::shared()->center().removeObserver(token);
        // The empty block makes the teardown wait for work already queued, so that it runs while
        // the conductor still exists.
        if (conductor) conductor->audioQueue()->sync([] {});
        conductor.reset();
        bundle.reset();
        PresetsListStore::setStandard(nullptr);
        SonorixEngineFixture::TearDown();
    }

    // Notifications of this conductor, by name (all when empty), in posting order.
    std::vector<Posted> postedOf(const std::string& name = {}) {
        // Returns copies, so the result stays usable after clearPosted or further notices. It
        // compares the sender's address only and needs a live conductor once anything is recorded.
        std::lock_guard lock(postedMutex);
        std::vector<Posted> result;
        for (const auto& p : posted)
            if (p.object == conductor->notificationObject() && (name.empty() || p.name == name)) result.push_back(p);
        return result;
    }
    void clearPosted() {
        std::lock_guard lock(postedMutex);
        posted.clear();
    }

    void set(BaseParameter which, float value) { conductor->parameter(which)->param()->setValue(value); }
    float read(BaseParameter which) { return conductor->parameter(which)->param()->value(); }
    const std::vector<std::shared_ptr<SXSampler>>& samplers() { return conductor->subhowl()->core()->samplers(); }

    // Starts the engine offline with the voice graph as its output.
    void startRendering() {
        auto engine = SXManager::engine();
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, SXSettings::audioFormat(),
                                          kCallFrames);
        SXManager::setOutput(conductor->subhowl()->finalDCBlock());
        SXManager::start();
    }
    // Waits for the queued notes, then renders `seconds` of the left channel.
    std::vector<float> render(double seconds) {
        conductor->audioQueue()->sync([] {});
        auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kCallFrames);
        std::vector<float> left;
        const auto frames = std::size_t(seconds * SXSettings::sampleRate());
        // Renders whole calls, so the result may run past the request: at 48000 Hz, 0.1 s is 4800
        // frames, which takes ten calls and gives 5120 samples.
        while (left.size() < frames) {
            EXPECT_EQ(SXManager::engine()->renderOffline(kCallFrames, *buffer),
                      AVAudioEngineManualRenderingStatus::success);
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + kCallFrames);
        }
        return left;
    }
    double level(double seconds) {
        auto samples = render(seconds);
        return SignalAnalysis::rms(samples.data(), samples.size());
    }

    // The level of the last tenth of a second of `seconds` rendered.
    double tailLevel(double seconds) {
        auto samples = render(seconds);
        const std::size_t tail = std::size_t(0.1 * SXSettings::sampleRate());
        // The tail is counted back from the samples really rendered, rounding included. Ask for at
        // least 0.1 s, because the subtraction is unsigned.
        return SignalAnalysis::rms(SignalAnalysis::slice(samples, samples.size() - tail, tail));
    }

    static constexpr AVAudioFrameCount kCallFrames = 512;
    std::unique_ptr<TunedWaveBundle> bundle;
    std::shared_ptr<Conductor> conductor;
    std::vector<NotificationCenter::ObserverToken> tokens;
    // Guards posted, which observers may fill from another thread while the test reads it.
    std::mutex postedMutex;
    std::vector<Posted> posted;
};
