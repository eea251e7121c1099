// The app's MIDI settings while outside sources come and go on other threads: a source that comes up, plays, goes
// and comes back under its name, ticked and unticked in a pop-over that opens and closes meanwhile. The conductor
// follows the setup changes on the MIDI delivery thread while the main thread ticks, reloads and closes; run under
// the sanitizers, the test is there to find what such a race breaks.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Conductor.h"
#include "MIDIInput.h"
#include "MIDITestBackend.h"
#include "SXMIDI.h"
#include "StandalonePopUpMIDIController.h"
#include "StandaloneScene.h"
#include "SynthUIButton.h"
#include "UITableView.h"
#include "WaitFor.h"

namespace {

class MIDISourcesThreadStressTests : public StandaloneScene {
protected:
    void SetUp() override {
        StandaloneScene::SetUp();
        StandalonePopUpMIDIController::registerScene();
        backend = MIDITestBackend::install();
    }
    void TearDown() override {
        if (backend) backend->uninstall();
        StandaloneScene::TearDown();
    }

    std::shared_ptr<MIDITestBackend> backend;
};

TEST_F(MIDISourcesThreadStressTests, SourcesComingGoingAndTickedWhileThePopOverOpensAndCloses) {
    writeSettings({{"firstRun", false}});
    launchApp();
    const auto conductor = container->conductor();
    ASSERT_NE(conductor, nullptr);

    // The outside world: two keyboards whose programs start, play a note and end, again and again, each under its
    // name and unique ID as a restarted program's port keeps them. Each restart waits for the player to have opened
    // the settings once more, so that the two go on side by side; some wait for the app to have seen the change.
    constexpr int kRestarts = 200;
    std::atomic<int> restarts{0};
    std::atomic<int> openings{0};
    std::thread outside([&] {
        for (int i = 0; i < kRestarts; ++i) {
            const int seen = openings.load();
            const MIDIEndpointRef keys = backend->addSource("kbd:midi_out", 7301);
            const MIDIEndpointRef pads = i % 3 ? backend->addSource("pads:midi_out", 7302) : 0;
            if (i % 2) MIDITestBackend::waitUntilDelivered();
            backend->inject(keys, {{0, {0x90, 0x28, 0x64}}, {0, {0x80, 0x28, 0x00}}});
            if (!spinUntil([&] { return openings.load() != seen; })) {
                ADD_FAILURE() << "the player never opened the settings again after restart " << i;
                restarts.store(kRestarts);
                return;
            }
            backend->remove(keys);
            if (pads) backend->remove(pads);
            if (i % 4 == 0) MIDITestBackend::waitUntilDelivered();
            restarts.store(i + 1);
        }
    });

    // The player: opens the settings, ticks or unticks every row, and closes them, for as long as the sources churn.
    int ticks = 0;
    while (restarts.load() < kRestarts) {
        container->settingsButton()->callback()(1);
        drain();
        auto popUp = std::dynamic_pointer_cast<StandalonePopUpMIDIController>(container->presentedViewController());
        ASSERT_NE(popUp, nullptr);
        if (auto table = popUp->outlets().inputTable.lock()) {
            for (int row = 0; row < table->numberOfRows(0); ++row) {
                popUp->didSelectRow(*table, IndexPath(row, 0));
                drain();
                ++ticks;
            }
        }
        container->dismiss(false);
        drain();
        openings.fetch_add(1);
    }
    outside.join();
    MIDITestBackend::waitUntilDelivered();
    conductor->audioQueue()->sync([] {});
    drain();

    // Both sources are gone, and the conductor knows them as gone.
    EXPECT_GT(ticks, 0);
    const auto inputs = conductor->midiInputs();
    EXPECT_FALSE(inputs.empty());
    std::vector<std::string> names;
    for (const auto& input : inputs) names.push_back(input->name());
    EXPECT_LE(inputs.size(), 2u) << "one record for each source's name: " << ::testing::PrintToString(names);
    for (const auto& input : inputs) EXPECT_FALSE(input->isPresent()) << input->name();
}

}  // namespace
