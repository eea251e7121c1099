// A host may set parameters on its render thread while the screens read them through the tree's value provider
// on another, and the screens set them while the engine renders. Built to be run under ThreadSanitizer too
// (-DSX_TSAN=ON), which reports any node property or kernel setting that is written and read without
// synchronisation; in a plain build they check the values and the sound stay sound.

#include "ConductorFixture.h"
#include "FilePersistence.h"
#include "SXSamplerDSP.h"
#include "TemporaryHome.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using P = BaseParameter;

class ConductorThreadingTest : public ConductorFixture {};

// Fractions of each parameter's range the writer steps through, ending on a value inside the range.
const std::vector<float> kFractions{0.0f, 1.0f, 0.25f, 0.9f, 0.5f, 0.1f, 0.7f};

float valueAt(const AUParameter& param, float fraction) {
    return param.minValue() + fraction * (param.maxValue() - param.minValue());
}

TEST_F(ConductorThreadingTest, ParametersSetOnOneThreadReadSoundlyOnAnother) {
    const auto parameters = conductor->parameters();
    constexpr int kRounds = 60;
    constexpr long kOverlappingPasses = 3;
    std::atomic<bool> writing{true};
    std::atomic<long> passesWhileWriting{0};
    std::atomic<bool> allInRange{true};

    std::thread reader([&] {
        // Reads at least one full pass, then keeps reading until the writer is done.
        bool firstPass = true;
        while (firstPass || writing.load(std::memory_order_acquire)) {
            firstPass = false;
            for (const auto& parameter : parameters) {
                const auto& param = *parameter->param();
                const float value = param.value();
                const float slack = 1e-3f * (param.maxValue() - param.minValue());
                if (!std::isfinite(value) || value < param.minValue() - slack || value > param.maxValue() + slack)
                    allInRange.store(false, std::memory_order_relaxed);
            }
            if (writing.load(std::memory_order_acquire)) passesWhileWriting.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::thread writer([&] {
        // Goes on until the reader has overlapped it for a few passes, however the threads are scheduled.
        for (int round = 0; round < kRounds || passesWhileWriting.load(std::memory_order_relaxed) < kOverlappingPasses;
             ++round) {
            for (float fraction : kFractions)
                for (const auto& parameter : parameters)
                    parameter->param()->setValue(valueAt(*parameter->param(), fraction));
            clearPosted();  // the fixture keeps every notification; keep the list short
        }
        writing.store(false, std::memory_order_release);
    });

    writer.join();
    reader.join();
    EXPECT_TRUE(allInRange.load()) << "a value read while another thread wrote was not finite or out of range";

    // Once both are done, every parameter reads as it does after its last value is set again on this thread:
    // no write was lost or half made.
    for (const auto& parameter : parameters) {
        SCOPED_TRACE(parameter->baseParameter().identifier());
        const auto& param = parameter->param();
        const float afterThreads = param->value();
        param->setValue(valueAt(*param, kFractions.back()));
        EXPECT_EQ(param->value(), afterThreads);
    }
}

// The screens turn knobs on the main thread while the engine renders the instrument on its own, here for a
// second of wall time with a note held. Under ThreadSanitizer (make test-tsan) any setting a kernel reads while
// another thread writes it is reported. In every build the rendering goes on, finite, and once the knobs stop,
// each sampler's core ends with the values set last (none lost between the threads).
TEST_F(ConductorThreadingTest, KnobsTurnWhileTheInstrumentRenders) {
    startRendering();
    conductor->noteOn(36, 110, 0);
    conductor->audioQueue()->sync([] {});
    const auto parameters = conductor->parameters();
    std::atomic<bool> rendering{true};
    std::atomic<long> calls{0}, failedCalls{0}, unfiniteSamples{0};

    std::thread renderer([&] {
        auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kCallFrames);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            if (SXManager::engine()->renderOffline(kCallFrames, *buffer) != AVAudioEngineManualRenderingStatus::success)
                failedCalls.fetch_add(1, std::memory_order_relaxed);
            for (AVAudioChannelCount c = 0; c < buffer->format().channelCount(); ++c)
                for (AVAudioFrameCount f = 0; f < kCallFrames; ++f)
                    if (!std::isfinite(buffer->floatChannelData()[c][f])) unfiniteSamples.fetch_add(1);
            calls.fetch_add(1, std::memory_order_relaxed);
        }
        rendering.store(false, std::memory_order_release);
    });

    // Goes on until the renderer is done, and at least through one call of it.
    for (std::size_t round = 0; rendering.load(std::memory_order_acquire) || calls.load() == 0; ++round) {
        const float fraction = kFractions[round % kFractions.size()];
        for (const auto& parameter : parameters) parameter->param()->setValue(valueAt(*parameter->param(), fraction));
        clearPosted();
    }
    renderer.join();
    EXPECT_EQ(failedCalls.load(), 0);
    EXPECT_EQ(unfiniteSamples.load(), 0);

    using namespace SonorixCore;
    struct Setting {
        AUParameterAddress address;
        float (*inCore)(const SXCoreSampler&);
    };
    const Setting settings[] = {
        {masterVolumeAddress, [](const SXCoreSampler& c) { return c.masterVolume(); }},
        {vibratoDepthAddress, [](const SXCoreSampler& c) { return c.vibratoDepth(); }},
        {filterCutoffAddress, [](const SXCoreSampler& c) { return c.cutoffMultiple(); }},
        {attackDurationAddress, [](const SXCoreSampler& c) { return c.getADSRAttackDurationSeconds(); }},
        {decayDurationAddress, [](const SXCoreSampler& c) { return c.getADSRDecayDurationSeconds(); }},
        {sustainLevelAddress, [](const SXCoreSampler& c) { return c.getADSRSustainFraction(); }},
        {releaseDurationAddress, [](const SXCoreSampler& c) { return c.getADSRReleaseDurationSeconds(); }},
        {filterEnableAddress, [](const SXCoreSampler& c) { return c.isFilterEnabled() ? 1.0f : 0.0f; }},
        {isLegatoAddress, [](const SXCoreSampler& c) { return c.isLegato() ? 1.0f : 0.0f; }},
    };
    render(0.5);  // the last requests applied, the last glides landed
    for (const auto& sampler : samplers()) {
        auto& kernel = static_cast<SXSamplerDSP&>(*sampler->internalAU()->dsp());
        for (const auto& setting : settings)
            EXPECT_NEAR(setting.inCore(kernel.core()), kernel.getParameter(setting.address), 1e-4) << setting.address;
    }
}

// Controllers arrive on the MIDI thread while the screens learn a binding and the settings apply theirs on
// the main thread.
TEST_F(ConductorThreadingTest, ControllersOnTheMIDIThreadWhileLearnAndTheSettingsReplaceBindings) {
    const auto parameters = conductor->parameters();
    constexpr int kRounds = 200;
    constexpr long kOverlappingMessages = 2000;
    std::atomic<bool> learning{true};
    std::atomic<long> messagesWhileLearning{0};

    std::thread midi([&] {
        for (int i = 0; learning.load(std::memory_order_acquire); ++i) {
            conductor->receivedMIDIController(uint8_t(20 + i % 4), uint8_t(i % 128), 0, std::nullopt, 0);
            messagesWhileLearning.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int round = 0; round < kRounds || messagesWhileLearning.load() < kOverlappingMessages; ++round) {
        parameters[std::size_t(round) % parameters.size()]->setMidiControllers({uint8_t(20 + round % 4)});
        auto definitions = conductor->collectMIDICCDefinitions();
        for (auto& definition : definitions) definition.ccs = {uint8_t(20 + (round + 1) % 4), 100};
        conductor->applyMIDICCDefinitions(definitions);
        clearPosted();
    }
    learning.store(false, std::memory_order_release);
    midi.join();

    // The bindings last applied hold: one controller moves every parameter, another none.
    conductor->applyMIDICCDefinitions({{"subhowlcutoff", {21}}, {"subhowlresonance", {21}}});
    for (const auto& parameter : parameters)
        if (parameter->baseParameter() != P::cutoff && parameter->baseParameter() != P::resonance)
            parameter->setMidiControllers({});
    set(P::cutoff, 0.5f);
    set(P::resonance, 0.5f);
    const float volume = read(P::volume);
    conductor->receivedMIDIController(21, 127, 0, std::nullopt, 0);
    EXPECT_NEAR(read(P::cutoff), 1.0f, 1e-6);
    EXPECT_NEAR(read(P::resonance), 1.0f, 1e-6);
    EXPECT_EQ(read(P::volume), volume);
}

// The preset list belongs to the main thread, which replaces it when it follows a save made elsewhere, while
// program changes keep coming from the MIDI thread. Under ThreadSanitizer a read of the list off the main thread
// shows; in a plain build the program last sent loads from the list as last followed.
TEST_F(ConductorThreadingTest, ProgramChangesFromTheMIDIThreadWhileSavesFromAnotherProcessAreFollowed) {
    const TemporaryHome home("conductor-programs");
    const auto shared = PersistenceDirectory::sharedContainer("group.test.programs");
    PresetsList::Presets first;
    for (const char* name : {"A", "B", "C", "D"}) {
        first.push_back(SubhowlPreset::make(name));
        first.back()->setPosition(std::int64_t(first.size() - 1));
    }
    FilePersistence::save(PresetsList::encode(first), shared, PresetsList::fileName);
    const auto store = std::make_shared<PresetsListStore>(shared);
    auto here = PresetsList::make(store), elsewhere = PresetsList::make(store);
    conductor->setPresetsList(here);

    constexpr int kSaves = 10;
    constexpr long kOverlappingChanges = 100;
    constexpr long kChangesASave = 5;
    std::atomic<bool> following{true};
    // The changes sent, and how many the MIDI thread may have sent so far: a few for each save, so that the main
    // thread keeps up. Relaxed, as they must order nothing else between the threads.
    std::atomic<long> changesWhileFollowing{0}, allowed{kChangesASave};
    std::thread midi([&] {
        for (int i = 0; following.load(std::memory_order_relaxed);) {
            if (changesWhileFollowing.load(std::memory_order_relaxed) >= allowed.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
                continue;
            }
            conductor->receivedMIDIProgramChange(uint8_t(i++ % 128), 0, std::nullopt, 0);
            changesWhileFollowing.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int save = 0; save < kSaves || changesWhileFollowing.load() < kOverlappingChanges; ++save) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the MIDI thread sent " << changesWhileFollowing.load() << " of the "
                          << kOverlappingChanges << " changes waited for";
            break;
        }
        allowed.fetch_add(kChangesASave, std::memory_order_relaxed);
        auto working = elsewhere->sortedPresets();
        working.push_back(SubhowlPreset::make("Saved elsewhere " + std::to_string(save)));
        for (std::size_t i = 0; i < working.size(); ++i) working[i]->setPosition(std::int64_t(i));
        ASSERT_TRUE(elsewhere->saveMerged(working, shared, PersistenceDirectory::documents()).stored);
        EXPECT_TRUE(here->followStoredList(FilePersistence::retrieveData(PresetsList::fileName, shared)));
        DispatchQueue::main().drain();
    }
    following.store(false, std::memory_order_relaxed);
    midi.join();
    DispatchQueue::main().drain();

    conductor->receivedMIDIProgramChange(4, 0, std::nullopt, 0);
    DispatchQueue::main().drain();
    ASSERT_NE(conductor->currentPreset(), nullptr);
    EXPECT_EQ(conductor->currentPreset()->name(), "Saved elsewhere 0");
}

}  // namespace
