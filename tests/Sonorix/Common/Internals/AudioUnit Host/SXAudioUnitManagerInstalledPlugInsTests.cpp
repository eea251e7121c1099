// The host on the machine's LV2 plug-ins (the fixture bundles of lv2-examples and mda-lv2, in a folder of the
// test's own): listed by the three requests, inserted into the chain, made by name and played through the engine,
// announced when a bundle arrives, refused when they need what the host does not offer.
#include "AudioUnitHostTestSupport.h"
#include "LV2FolderWatcher.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SXMixer.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace AudioUnitHostTest;

constexpr double kPlugInRate = 44100;

// "<type name> | <name> | <maker> | <codes> | <version> | <URI>", as the lists' helper program prints them.
std::string lineOf(const AVAudioUnitComponent& c) {
    auto code = [](OSType v) {
        std::string s(4, ' ');
        for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xff);
        return s;
    };
    const auto& d = c.audioComponentDescription();
    char version[16];
    std::snprintf(version, sizeof version, "%x", c.version());
    return c.typeName() + " | " + c.name() + " | " + c.manufacturerName() + " | " + code(d.componentType) + " " +
           code(d.componentSubType) + " " + code(d.componentManufacturer) + " | " + version + " | " + c.uri();
}

// The lines the lists' helper program (beside this test's) prints with these arguments, and its exit status.
std::pair<std::vector<std::string>, int> helperOutput(const std::string& arguments) {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string helper = std::filesystem::path(std::string(self, std::size_t(std::max<ssize_t>(length, 0))))
                                   .parent_path() / "list_audio_units";
    std::vector<std::string> lines;
    FILE* pipe = popen(("'" + helper + "' " + arguments).c_str(), "r");
    if (!pipe) return {lines, -1};
    std::array<char, 1024> line{};
    while (std::fgets(line.data(), int(line.size()), pipe)) {
        std::string text(line.data());
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    const int status = pclose(pipe);
    return {lines, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The installed components another process lists.
std::set<std::string> listedByAnotherProcess() {
    const auto [lines, status] = helperOutput("--installed");
    EXPECT_EQ(status, 0);
    return {lines.begin(), lines.end()};
}

// --help prints how to call the helper and lists nothing; an unknown option is refused with the same text.
TEST(ListAudioUnitsHelper, HelpPrintsItsUsage) {
    const auto [help, status] = helperOutput("--help");
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(help.empty());
    EXPECT_TRUE(help.front().starts_with("Usage: ")) << help.front();
    EXPECT_NE(help.front().find("[--installed]"), std::string::npos) << help.front();
    for (const auto& line : help) EXPECT_EQ(line.find("Folders searched"), std::string::npos) << line;
    const auto [refused, refusedStatus] = helperOutput("--wrong 2>&1");
    EXPECT_EQ(refusedStatus, 2);
    EXPECT_EQ(refused, help);
}

class SXAudioUnitManagerInstalledPlugIns : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        manager = SXAudioUnitManager::make();
    }
    void TearDown() override {
        manager->dispose();
        manager.reset();
        SonorixEngineFixture::TearDown();
    }

    SXAudioUnitManager::ComponentList request(void (SXAudioUnitManager::*run)(SXAudioUnitManager::ComponentsHandler)) {
        SXAudioUnitManager::ComponentList list;
        bool done = false;
        ((*manager).*run)([&](auto components) {
            list = std::move(components);
            done = true;
        });
        EXPECT_TRUE(waitOnMain([&] { return done; })) << "the list asked for never came";
        return list;
    }
    static SXAudioUnitManager::ComponentList installed(const SXAudioUnitManager::ComponentList& list) {
        SXAudioUnitManager::ComponentList only;
        for (auto& c : list)
            if (!c->uri().empty()) only.push_back(c);
        return only;
    }

    LV2TestFolder folder;
    std::shared_ptr<SXAudioUnitManager> manager;
};

TEST_F(SXAudioUnitManagerInstalledPlugIns, TheThreeRequestsListThemSortedByNameWithStableDescriptions) {
    for (const char* bundle : {"eg-amp.lv2", "eg-fifths.lv2", "eg-sampler.lv2", "mda.lv2"}) folder.link(bundle);
    auto effects = installed(request(&SXAudioUnitManager::requestEffects));
    auto instruments = installed(request(&SXAudioUnitManager::requestInstruments));
    auto processors = installed(request(&SXAudioUnitManager::requestMIDIProcessors));

    auto has = [](const SXAudioUnitManager::ComponentList& list, const std::string& name, const std::string& maker) {
        return std::any_of(list.begin(), list.end(),
                           [&](auto& c) { return c->name() == name && c->manufacturerName() == maker; });
    };
    EXPECT_TRUE(has(effects, "Simple Amplifier", "lv2plug.in"));
    EXPECT_TRUE(has(effects, "MDA Delay", "MDA LV2"));
    EXPECT_TRUE(has(effects, "MDA Overdrive", "MDA LV2"));
    EXPECT_TRUE(has(instruments, "MDA ePiano", "MDA LV2"));
    EXPECT_TRUE(has(instruments, "MDA JX10", "MDA LV2"));
    EXPECT_TRUE(has(instruments, "Exampler", "lv2plug.in"));
    ASSERT_EQ(processors.size(), 1u);
    EXPECT_EQ(processors[0]->name(), "Example Fifths");
    EXPECT_EQ(processors[0]->typeName(), AVAudioUnitTypeMIDIProcessor);
    for (const auto* list : {&effects, &instruments})
        EXPECT_TRUE(std::is_sorted(list->begin(), list->end(), [](auto& a, auto& b) { return a->name() < b->name(); }));
    for (auto& c : effects) EXPECT_EQ(c->typeName(), AVAudioUnitTypeEffect) << c->name();
    for (auto& c : instruments) EXPECT_EQ(c->typeName(), AVAudioUnitTypeMusicDevice) << c->name();

    // Another process, reading the same folders, describes every one of them alike.
    std::set<std::string> ours;
    for (const auto* list : {&effects, &instruments, &processors})
        for (auto& c : *list) ours.insert(lineOf(*c));
    EXPECT_EQ(listedByAnotherProcess(), ours);
}

TEST_F(SXAudioUnitManagerInstalledPlugIns, AnInstalledEffectInTheChainShapesTheToneAsItsGainParameterSays) {
    folder.link("eg-amp.lv2");
    ASSERT_EQ(SXSettings::audioFormat().sampleRate(), kPlugInRate);
    OfflineChainRig rig;
    const double dry = 0.5;
    auto tone = rig.source(float(dry), 1000);
    auto output = SXMixer::make();
    request(&SXAudioUnitManager::requestEffects);
    manager->connectEffects(tone, output);
    // Inserted before the engine runs: the chain's stereo format replaces the plug-in's mono one, which a running
    // offline engine would wait a render cycle for.
    auto amp = insertAndWait(*manager, "Simple Amplifier", 0);
    ASSERT_TRUE(amp);
    EXPECT_TRUE(logged("Simple Amplifier is a Mono effect. Please select a stereo version of it."));
    rig.play(output);
    auto gain = amp->auAudioUnit()->parameterTree()->parameterWithAddress(0);
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->displayName(), "Gain");
    rig.render(1024);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(rig.render(8192), 1000, kPlugInRate), dry, 0.01) << "0 dB";
    gain->setValue(-12.0f);
    rig.render(1024);
    const double quieter = SignalAnalysis::toneAmplitude(rig.render(8192), 1000, kPlugInRate);
    EXPECT_NEAR(SignalAnalysis::decibels(quieter / dry), -12.0, 0.2);
}

TEST_F(SXAudioUnitManagerInstalledPlugIns, AnInstrumentMadeByNamePlaysAMIDINoteThroughTheEngineAtItsPitch) {
    folder.link("mda.lv2");
    OfflineChainRig rig;
    request(&SXAudioUnitManager::requestInstruments);
    std::atomic<bool> done{false};
    std::shared_ptr<AVAudioUnitMIDIInstrument> piano;
    manager->createInstrument("MDA ePiano", [&](auto unit) {
        piano = unit;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); })) << "the instrument was never made";
    ASSERT_TRUE(piano);
    auto node = std::make_shared<SXNode>(piano, true);
    rig.play(node);
    EXPECT_TRUE(SignalAnalysis::isSilent(rig.render(4096)));
    piano->startNote(69, 100, 0);
    auto played = rig.render(16384);
    EXPECT_GT(SignalAnalysis::rms(played), 0.01);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(played, kPlugInRate, 100, 2000), 440.0, 440.0 * 0.01);
    piano->startNote(81, 100, 0);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(rig.render(16384), kPlugInRate, 700, 2000), 880.0, 880.0 * 0.01);
}

// A bundle installed as an installer does it (copied beside the folder, then moved in whole), taken away the same way
// and installed again: each move is announced once, and the next request lists what the folder then holds. Each
// announcement notes whether the bundle was there when it came, so that no check waits for silence: a second
// announcement of one move comes before the announcement of the next, which needs the watcher's quiet time.
TEST_F(SXAudioUnitManagerInstalledPlugIns, ABundleMovedInOrOutIsAnnouncedOnceAndTheNextRequestListsWhatTheFolderHolds) {
    class BundleWatch : public RecordingDelegate {
    public:
        explicit BundleWatch(std::filesystem::path bundle) : bundle_(std::move(bundle)) {}
        void handleAudioUnitManagerNotification(const SXAudioUnitManagerNotification& n, SXAudioUnitManager& m) override {
            if (n.kind == SXAudioUnitManagerNotification::Kind::changed) {
                std::error_code error;
                const bool present = std::filesystem::exists(bundle_, error);
                std::lock_guard lock(mutex_);
                present_.push_back(present);
            }
            RecordingDelegate::handleAudioUnitManagerNotification(n, m);
        }
        // Whether the bundle was in the folder at each announcement, from the first that found it there on.
        std::vector<bool> sinceItFirstCame() const {
            std::lock_guard lock(mutex_);
            auto first = std::find(present_.begin(), present_.end(), true);
            return {first, present_.end()};
        }

    private:
        std::filesystem::path bundle_;
        mutable std::mutex mutex_;
        std::vector<bool> present_;
    };
    auto delegate = std::make_shared<BundleWatch>(std::filesystem::path(folder.path()) / "mda.lv2");
    manager->setDelegate(delegate);
    auto hasDelay = [](const SXAudioUnitManager::ComponentList& list) {
        return std::any_of(list.begin(), list.end(), [](auto& c) { return c->name() == "MDA Delay"; });
    };
    ASSERT_TRUE(installed(request(&SXAudioUnitManager::requestEffects)).empty());

    folder.moveIn("mda.lv2");
    ASSERT_TRUE(waitFor([&] { return !delegate->sinceItFirstCame().empty(); })) << "the bundle moved in was never announced";
    EXPECT_TRUE(logged("* Audio Units available changed *"));
    EXPECT_TRUE(hasDelay(installed(request(&SXAudioUnitManager::requestEffects))));

    folder.moveOut("mda.lv2");
    ASSERT_TRUE(waitFor([&] { return delegate->sinceItFirstCame().size() >= 2; })) << "the bundle moved out was never announced";
    EXPECT_EQ(delegate->sinceItFirstCame(), (std::vector<bool>{true, false})) << "a move was announced more than once";
    EXPECT_TRUE(installed(request(&SXAudioUnitManager::requestEffects)).empty());

    folder.moveIn("mda.lv2");
    ASSERT_TRUE(waitFor([&] { return delegate->sinceItFirstCame().size() >= 3; })) << "the bundle moved back in was never announced";
    EXPECT_EQ(delegate->sinceItFirstCame(), (std::vector<bool>{true, false, true})) << "a move was announced more than once";
    EXPECT_TRUE(hasDelay(installed(request(&SXAudioUnitManager::requestEffects))));
}

TEST_F(SXAudioUnitManagerInstalledPlugIns, AnEffectNeedingAFeatureTheHostLacksIsListedButItsCreationGivesNoneAndSaysWhy) {
    const auto bundle = folder.copy("eg-amp.lv2");
    const std::string anchor = "lv2:optionalFeature lv2:hardRTCapable ;";
    std::string turtle = LV2TestFolder::read(bundle / "amp.ttl");
    ASSERT_NE(turtle.find(anchor), std::string::npos);
    turtle.replace(turtle.find(anchor), anchor.size(),
                   anchor + " lv2:requiredFeature <http://example.org/features#unobtainable> ;");
    LV2TestFolder::write(bundle / "amp.ttl", turtle);

    ASSERT_EQ(installed(request(&SXAudioUnitManager::requestEffects)).size(), 1u);
    std::atomic<int> calls{0};
    std::shared_ptr<AVAudioUnit> made;
    manager->createEffect("Simple Amplifier", [&](auto unit) {
        made = unit;
        ++calls;
    });
    ASSERT_TRUE(waitFor([&] { return calls.load() == 1; })) << "the effect's creation never called back";
    EXPECT_FALSE(made);
    EXPECT_TRUE(logged("Unable to create audioUnit"));
    EXPECT_TRUE(logged("requires the feature http://example.org/features#unobtainable"));
}

TEST_F(SXAudioUnitManagerInstalledPlugIns, ThreadsInsertingAndRemovingInstalledEffectsWhileAThirdRendersStayClean) {
    folder.link("eg-amp.lv2");
    folder.link("mda.lv2");
    registerComponent<TestGainGenerator>();
    std::shared_ptr<AVAudioUnit> generator;
    AVAudioUnit::instantiate(componentDescriptionOf<TestGainGenerator>(), 0, [&](auto u, std::exception_ptr) { generator = u; });
    auto tone = std::make_shared<SXNode>(generator, false);
    auto output = SXMixer::make();
    SXManager::setOutput(output);
    request(&SXAudioUnitManager::requestEffects);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    manager->connectEffects(tone, output);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());

    std::atomic<bool> finished{false};
    std::atomic<bool> finite{true};
    std::atomic<int> rendered{0};
    std::thread renderer([&] {
        while (!finished) {
            loop.renderOnce();
            for (float v : loop.left) finite = finite && std::isfinite(v);
            ++rendered;
        }
    });
    std::atomic<int> inserted{0};
    runOnTwoThreadsBesideTheMainQueue([&](int first) {
        static const char* const names[] = {"Simple Amplifier", "MDA Delay", "MDA Overdrive"};
        for (int round = 0; round < 10; ++round) {
            for (int slot = first; slot < 6; slot += 2) {
                manager->insertAudioUnit(names[(round + slot) % 3], slot);
                ++inserted;
                if (round % 3 == 2) manager->removeEffect(slot, round % 2 == 0);
            }
        }
    });
    manager->connectEffects();
    // The installed effects are made on a worker thread and stored from the main queue, the last ones while the
    // renderer goes on; it renders on through the chain they end in (a whole block begun after the last).
    EXPECT_TRUE(waitOnMain([&] { return delegate->count("added") == inserted; })) << "not every installed effect was added to the chain";
    const int renderedBefore = rendered;
    EXPECT_TRUE(waitOnMain([&] { return rendered >= renderedBefore + 2; })) << "the renderer did not go on through the chain";
    finished = true;
    renderer.join();
    EXPECT_TRUE(finite);
}

}  // namespace
