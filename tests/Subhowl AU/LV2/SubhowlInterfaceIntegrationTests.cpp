// The instrument's interface inside a host's window, under Xvfb: loaded from the bundle's description, embedded
// in the test's parent window, bound to an instance that renders on another thread while idle runs at 30 Hz.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "RenderProbe.h"
#include "ScreenStyle.h"
#include "SignalAnalysis.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlURI.h"
#include "UIImage.h"
#include "XTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace {

class SubhowlInterfaceIntegrationTests : public XDisplayTest {
protected:
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
    void SetUp() override {
        XDisplayTest::SetUp();
        if (IsSkipped()) return;
        host = std::make_unique<LV2TestHost>(SX_SUBHOWL_BUNDLE, kSubhowlURI);
        ASSERT_NE(host->plugin(), nullptr);
        synth = std::make_unique<LV2TestInstance>(*host, 48000);
        ASSERT_TRUE(synth->valid());
        const int screen = DefaultScreen(client.display);
        parent = XCreateSimpleWindow(client.display, RootWindow(client.display, screen), 0, 0, 1024, 768, 0,
                                     WhitePixel(client.display, screen), WhitePixel(client.display, screen));
        XMapWindow(client.display, parent);
        XSync(client.display, False);
    }
    void TearDown() override {
        stopRendering();
        synth.reset();
        host.reset();
        if (parent) XDestroyWindow(client.display, parent);
        XSync(client.display, False);
    }

    // The host's audio thread: blocks of 256 frames, about as often as they last.
    void startRendering() {
        rendering = true;
        renderer = std::thread([this] {
            while (rendering) {
                synth->runInPlace(256);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // The host's audio thread in a busy session: blocks of 64 frames, each moving one control port (in turn,
    // across its range), every fourth also carrying a note-on, a controller, the pitch wheel or a note-off.
    void startPlaying() {
        std::vector<float> minimum(synth->controls().size()), maximum(synth->controls().size());
        lilv_plugin_get_port_ranges_float(host->plugin(), minimum.data(), maximum.data(), nullptr);
        const std::size_t first = synth->portIndex("subhowlvolumeControl");
        rendering = true;
        renderer = std::thread([this, minimum, maximum, first] {
            auto& controls = synth->controls();
            for (unsigned block = 0; rendering; ++block) {
                const std::size_t port = first + block % (controls.size() - first);
                controls[port] = minimum[port] + (maximum[port] - minimum[port]) * float(block * 37 % 101) / 100;
                const auto note = uint8_t(36 + block / 16 % 12), seven = uint8_t(block % 128);
                switch (block % 16) {
                    case 0: synth->noteOn(0, note, 100); break;
                    case 4: synth->addMIDI(5, {0xB0, 1, seven}); break;
                    case 8: synth->addMIDI(9, {0xE0, 0, seven}); break;
                    case 12: synth->noteOff(30, note); break;
                    default: break;
                }
                synth->runInPlace(64);
                if (block % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stopRendering() {
        rendering = false;
        if (renderer.joinable()) renderer.join();
    }
    // The host's idle calls at 30 Hz for `seconds`; whether the interface stayed open throughout.
    static bool idleFor(LV2TestInterface& ui, double seconds) {
        bool open = true;
        for (int turn = 0; turn < int(seconds * 30); ++turn) {
            open = open && ui.idle() == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        return open;
    }
    // What the test just sent reaches the server, then a few idle turns handle it, as at a host's idle rate.
    void deliver(LV2TestInterface& ui) {
        XSync(client.display, False);
        for (int turn = 0; turn < 3; ++turn) {
            ui.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void click(LV2TestInterface& ui, int x, int y) {
        client.click(Window(ui.widget()), x, y);
        deliver(ui);
    }
    // The interface drawn, then showing the presets screen: a click on the display.
    void openPresetsScreen(LV2TestInterface& ui) {
        ASSERT_TRUE(ui.valid());
        ASSERT_TRUE(idleFor(ui, 0.5));
        click(ui, 735, 32);
        ASSERT_TRUE(idleFor(ui, 0.3));
    }
    // Pixels that differ between two pictures inside a rectangle.
    static int changedPixels(const CGImage& a, const CGImage& b, int x0, int y0, int width, int height) {
        int changed = 0;
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x)
                if (!RenderProbe::near(a.pixel(x, y), b.pixel(x, y), 0.02)) ++changed;
        return changed;
    }
    static std::filesystem::path pictures() {
        auto folder = std::filesystem::path(SX_TEST_BINARY_DIR) / "plugin";
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::unique_ptr<LV2TestHost> host;
    std::unique_ptr<LV2TestInstance> synth;
    Window parent = 0;
    std::thread renderer;
    std::atomic<bool> rendering{false};
};

TEST_F(SubhowlInterfaceIntegrationTests, ShowsTheMainContainerEmbeddedAtItsSizeWhileThePlugInRenders) {
    startRendering();
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.declared());
    ASSERT_TRUE(ui.valid());
    ASSERT_TRUE(ui.hasIdleInterface());
    EXPECT_EQ(ui.requestedSize(), (std::pair<int, int>{1024, 558}));
    EXPECT_TRUE(idleFor(ui, 1.5));

    // The interface's window is a child of the host's, of the container's size.
    Window root = 0, parentOfWidget = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(client.display, Window(ui.widget()), &root, &parentOfWidget, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parentOfWidget, parent);
    auto shot = client.screenshot(Window(ui.widget()));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width(), 1024);
    EXPECT_EQ(shot->height(), 558);
    // Drawn: the screens' many colours, not the window's empty black.
    std::set<uint32_t> colours;
    for (int y = 0; y < shot->height(); y += 16)
        for (int x = 0; x < shot->width(); x += 16) {
            const auto p = shot->pixel(x, y);
            colours.insert(uint32_t(p.red * 255) << 16 | uint32_t(p.green * 255) << 8 | uint32_t(p.blue * 255));
        }
    EXPECT_GT(colours.size(), 20u);
    RenderProbe::writePNG(UIImage(shot), (pictures() / "interface_main.png").string());

    // The keyboard is hidden and nothing of it is left: below the panels one row, the switches that set the
    // instrument's MIDI, each showing its caption; where the app has the octave stepper, Hold, Keys, Velocity and
    // Bluetooth, the ground.
    const CGColor ground = ScreenStyle::ground().cgColor();
    for (int x : {60, 180, 960})
        EXPECT_TRUE(RenderProbe::near(shot->pixel(x, 532), ground)) << "at " << x;
    for (int button = 0; button < 4; ++button)  // Wheels, MIDI, Learn, Panic
        EXPECT_GT(RenderProbe::brightPixels(*shot, 294 + button * 111, 518, 103, 28), 30) << "button " << button;
    for (int x = 0; x < 1024; x += 8) EXPECT_TRUE(RenderProbe::near(shot->pixel(x, 554), ground)) << "at " << x;
}

TEST_F(SubhowlInterfaceIntegrationTests, ClicksShowTheMoreAndPresetsPanelsAndTheMIDISettings) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    const Window widget = Window(ui.widget());
    ASSERT_TRUE(idleFor(ui, 0.5));
    struct Step {
        const char* picture;
        int x, y;                // where the click goes
        int x0, y0, w, h;        // what it changes
    };
    // The navigation's "More", the display (the presets), and the row's "MIDI" button.
    const Step steps[] = {{"interface_more.png", 294, 32, 0, 64, 1024, 440},
                          {"interface_presets.png", 735, 32, 0, 64, 1024, 440},
                          {"interface_midi_settings.png", 456, 532, 0, 0, 1024, 558}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.picture);
        const auto before = client.screenshot(widget);
        client.click(widget, step.x, step.y);
        XSync(client.display, False);
        ASSERT_TRUE(idleFor(ui, 0.5));
        const auto after = client.screenshot(widget);
        ASSERT_TRUE(before && after);
        EXPECT_GT(changedPixels(*before, *after, step.x0, step.y0, step.w, step.h), 5000);
        RenderProbe::writePNG(UIImage(after), (pictures() / step.picture).string());
    }
}

TEST_F(SubhowlInterfaceIntegrationTests, DraggingTheVolumeKnobChangesTheSoundAndTellsTheHost) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    const Window widget = Window(ui.widget());
    ASSERT_TRUE(idleFor(ui, 0.5));

    const uint32_t volumePort = synth->portIndex("subhowlvolumeControl");
    synth->noteOn(0, 36, 110);
    synth->render(24000);
    const double before = SignalAnalysis::rms(synth->render(24000));
    ASSERT_GT(before, 0.01);

    // Down by 150 points from the knob's centre: three quarters of its range.
    const int x = 180, y = 64 + 110;
    client.press(widget, x, y);
    deliver(ui);
    for (int step = 1; step <= 6; ++step) {
        client.drag(widget, x, y + 25 * step);
        deliver(ui);
    }
    client.release(widget, x, y + 150);
    deliver(ui);
    const auto writes = ui.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().port, volumePort);
    EXPECT_NEAR(writes.back().value, 0.777f - 0.75f, 0.01f);
    for (const auto& write : writes) EXPECT_EQ(write.port, volumePort);
    // A host keeps what the interface wrote in its port; the plug-in hears no change from that.
    synth->setControl("subhowlvolumeControl", writes.back().value);
    synth->render(24000);
    const double after = SignalAnalysis::rms(synth->render(24000));
    EXPECT_LT(after, before * 0.1);
    // Nothing more is written while nothing moves, and not the host's own value back.
    ASSERT_TRUE(idleFor(ui, 0.2));
    EXPECT_EQ(ui.writes().size(), writes.size());
}

TEST_F(SubhowlInterfaceIntegrationTests, AHostsControlChangeMovesTheKnobAndShowsOnTheDisplayWithoutAnEcho) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    const Window widget = Window(ui.widget());
    ASSERT_TRUE(idleFor(ui, 0.5));
    synth->render(512);
    ASSERT_TRUE(idleFor(ui, 0.2));
    const auto before = client.screenshot(widget);
    ASSERT_NE(before, nullptr);

    synth->setControl("subhowlvolumeControl", 0.1f);
    ui.portEvent(synth->portIndex("subhowlvolumeControl"), 0.1f);
    synth->render(512);
    // Within a few idle calls: the volume knob turned, the display names the change.
    std::shared_ptr<CGImage> after;
    bool moved = false;
    for (int turn = 0; turn < 6 && !moved; ++turn) {
        ui.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        after = client.screenshot(widget);
        moved = after && changedPixels(*before, *after, 136, 130, 88, 88) > 50;
    }
    EXPECT_TRUE(moved) << "the volume knob";
    ASSERT_NE(after, nullptr);
    EXPECT_GT(changedPixels(*before, *after, 572, 12, 326, 40), 50) << "the display label";
    // The knobs elsewhere stay.
    EXPECT_EQ(changedPixels(*before, *after, 296, 130, 88, 88), 0);
    RenderProbe::writePNG(UIImage(after), (pictures() / "interface_host_volume.png").string());
    ASSERT_TRUE(idleFor(ui, 0.2));
    EXPECT_TRUE(ui.writes().empty()) << "the host's own change was sent back";
}

// A host restores a preset, or a saved state, tells the interface each control port's new value, and hands the
// values to the plug-in through the ports at its next runs, as jalv does. The display names the preset and keeps
// naming it: the values handed back change nothing, and a state's own values are applied before its preset is
// named.
TEST_F(SubhowlInterfaceIntegrationTests, APresetChosenByTheHostShowsItsNameOnTheDisplay) {
    auto presets = host->presets();
    ASSERT_GE(presets.size(), 2u);
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    const Window widget = Window(ui.widget());
    ASSERT_TRUE(idleFor(ui, 0.5));
    // The host's restore, then its runs with the restored ports and its port events to the interface.
    auto restore = [&](const LilvState* state) {
        synth->restore(state);
        for (uint32_t port = synth->portIndex("subhowlvolumeControl"); port < synth->controls().size(); ++port)
            ui.portEvent(port, synth->controls()[port]);
        EXPECT_TRUE(idleFor(ui, 0.3));
        const auto named = client.screenshot(widget);
        for (int run = 0; run < 4; ++run) synth->render(256);
        EXPECT_TRUE(idleFor(ui, 0.3));
        return named;
    };
    auto sameDisplay = [&](const std::shared_ptr<CGImage>& a, const std::shared_ptr<CGImage>& b) {
        return a && b && changedPixels(*a, *b, 572, 12, 326, 40) == 0;
    };
    const auto plain = client.screenshot(widget);

    const auto classic = restore(presets[1]);
    const auto classicAfterRuns = client.screenshot(widget);
    ASSERT_TRUE(plain && classic && classicAfterRuns);
    EXPECT_GT(changedPixels(*plain, *classic, 572, 12, 326, 40), 50) << "the display names the preset";
    EXPECT_TRUE(sameDisplay(classic, classicAfterRuns)) << "the values handed back hid the preset's name";
    RenderProbe::writePNG(UIImage(classicAfterRuns), (pictures() / "interface_host_preset.png").string());

    LilvState* saved = synth->save();
    ASSERT_NE(saved, nullptr);
    restore(presets[0]);
    const auto other = client.screenshot(widget);
    ASSERT_NE(other, nullptr);
    EXPECT_GT(changedPixels(*classicAfterRuns, *other, 572, 12, 326, 40), 50) << "another preset, another name";

    restore(saved);
    const auto restored = client.screenshot(widget);
    EXPECT_TRUE(sameDisplay(classicAfterRuns, restored)) << "the restored state's preset is named";
    if (restored) RenderProbe::writePNG(UIImage(restored), (pictures() / "interface_host_state.png").string());
    lilv_state_free(saved);
    for (auto* state : presets) lilv_state_free(state);
}

// A new instance starts from the first preset of the list: its interface names it on the display and selects its
// row on the presets screen, just as when the host restores that preset.
TEST_F(SubhowlInterfaceIntegrationTests, ANewInstanceNamesThePresetItStartsFrom) {
    auto presets = host->presets();
    ASSERT_FALSE(presets.empty());
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_NO_FATAL_FAILURE(openPresetsScreen(ui));
    const Window widget = Window(ui.widget());
    const auto fresh = client.screenshot(widget);
    synth->restore(presets[0]);  // the bundle's first preset
    ASSERT_TRUE(idleFor(ui, 0.3));
    const auto restored = client.screenshot(widget);
    ASSERT_TRUE(fresh && restored);
    RenderProbe::writePNG(UIImage(fresh), (pictures() / "interface_first_start_presets.png").string());
    EXPECT_EQ(changedPixels(*fresh, *restored, 572, 12, 326, 40), 0) << "the display";
    EXPECT_EQ(changedPixels(*fresh, *restored, 0, 64, 1024, 440), 0) << "the presets screen";
    for (auto* state : presets) lilv_state_free(state);
}

// The interface opens naming the preset the host chose before, as it names one the host chooses while it is open.
TEST_F(SubhowlInterfaceIntegrationTests, OpensShowingTheCurrentPresetsName) {
    auto presets = host->presets();
    ASSERT_GE(presets.size(), 2u);
    std::shared_ptr<CGImage> plain, named;
    {
        LV2TestInterface ui(*host, *synth, parent);
        ASSERT_TRUE(ui.valid());
        ASSERT_TRUE(idleFor(ui, 0.5));
        plain = client.screenshot(Window(ui.widget()));
        synth->restore(presets[1]);
        ASSERT_TRUE(idleFor(ui, 0.5));
        named = client.screenshot(Window(ui.widget()));
    }
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    ASSERT_TRUE(idleFor(ui, 0.5));
    const auto opened = client.screenshot(Window(ui.widget()));
    ASSERT_TRUE(plain && named && opened);
    RenderProbe::writePNG(UIImage(opened), (pictures() / "interface_opened_with_preset.png").string());
    EXPECT_GT(changedPixels(*plain, *named, 572, 12, 326, 40), 50) << "a preset chosen while open";
    EXPECT_EQ(changedPixels(*named, *opened, 572, 12, 326, 40), 0) << "the display on opening";
    for (auto* state : presets) lilv_state_free(state);
}

// A preset loaded on the presets screen sets the parameters; the interface tells the host, which hands the values
// back through the ports at its next runs. They change nothing, so the display keeps the preset's name.
TEST_F(SubhowlInterfaceIntegrationTests, APresetLoadedOnThePresetsScreenKeepsItsNameWhenTheHostHandsTheValuesBack) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_NO_FATAL_FAILURE(openPresetsScreen(ui));
    const Window widget = Window(ui.widget());
    const auto before = client.screenshot(widget);
    click(ui, 172, 64 + 16 + 44 + 22);  // the second preset's row
    ASSERT_TRUE(idleFor(ui, 0.3));
    const auto named = client.screenshot(widget);
    ASSERT_TRUE(before && named);
    EXPECT_GT(changedPixels(*before, *named, 572, 12, 326, 40), 50) << "the display names the loaded preset";
    const auto writes = ui.writes();
    ASSERT_FALSE(writes.empty()) << "the host is told the preset's values";

    for (const auto& write : writes) synth->controls()[write.port] = write.value;
    for (int run = 0; run < 4; ++run) synth->render(256);
    ASSERT_TRUE(idleFor(ui, 0.3));
    const auto after = client.screenshot(widget);
    ASSERT_NE(after, nullptr);
    RenderProbe::writePNG(UIImage(after), (pictures() / "interface_preset_loaded.png").string());
    EXPECT_EQ(changedPixels(*named, *after, 572, 12, 326, 40), 0) << "the display still names the preset";
}

TEST_F(SubhowlInterfaceIntegrationTests, MIDILearnBindsTheTouchedKnobToTheHostsNextControllerWhichThenMovesKnobAndSound) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    const Window widget = Window(ui.widget());
    ASSERT_TRUE(idleFor(ui, 0.5));
    const uint32_t cutoffPort = synth->portIndex("subhowlcutoff");
    constexpr uint8_t kLearned = 21;  // bound to nothing before
    // The square of the cutoff knob on the more panel, with its learn overlay's border.
    const int knobX = 340 - 57, knobY = 64 + 110 - 57, knobSize = 114;
    const auto onMain = client.screenshot(widget);

    click(ui, 294, 32);   // "More"
    click(ui, 567, 532);  // "Learn"
    ASSERT_TRUE(idleFor(ui, 0.2));
    const auto learnOn = client.screenshot(widget);
    click(ui, 340, 64 + 110);  // the cutoff knob
    ASSERT_TRUE(idleFor(ui, 0.2));
    const auto waiting = client.screenshot(widget);
    ASSERT_TRUE(onMain && learnOn && waiting);
    RenderProbe::writePNG(UIImage(waiting), (pictures() / "interface_learn.png").string());
    EXPECT_GT(changedPixels(*onMain, *learnOn, 0, 64, 1024, 440), 1000) << "the more panel with learn overlays";
    EXPECT_GT(changedPixels(*learnOn, *waiting, knobX, knobY, knobSize, knobSize), 50)
        << "the touched knob's active look";
    EXPECT_GT(changedPixels(*learnOn, *waiting, 572, 12, 326, 40), 50) << "the display asks for a controller";
    EXPECT_TRUE(ui.writes().empty()) << "touching a knob in learn mode";

    // The host's next controller binds the knob; it moves nothing yet.
    synth->noteOn(0, 36, 110);
    synth->addMIDI(10, {0xB0, kLearned, 64});
    synth->render(24000);
    const double before = SignalAnalysis::rms(synth->render(24000));
    ASSERT_GT(before, 0.01);
    ASSERT_TRUE(idleFor(ui, 0.3));
    EXPECT_TRUE(ui.writes().empty());
    const auto bound = client.screenshot(widget);
    ASSERT_NE(bound, nullptr);

    // Later messages of that controller turn the cutoff down: knob, host and sound follow.
    synth->addMIDI(0, {0xB0, kLearned, 0});
    synth->render(512);
    ASSERT_TRUE(idleFor(ui, 0.3));
    const auto writes = ui.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().port, cutoffPort);
    EXPECT_NEAR(writes.back().value, 0.0f, 1e-6f);
    const auto moved = client.screenshot(widget);
    ASSERT_NE(moved, nullptr);
    EXPECT_GT(changedPixels(*bound, *moved, knobX, knobY, knobSize, knobSize), 50) << "the cutoff knob";
    EXPECT_EQ(changedPixels(*bound, *moved, 500 - 57, knobY, knobSize, knobSize), 0) << "the resonance knob";
    synth->setControl("subhowlcutoff", writes.back().value);  // a host keeps what the interface wrote
    synth->render(24000);
    EXPECT_LT(SignalAnalysis::rms(synth->render(24000)), before * 0.5);

    // Another controller moves nothing.
    synth->addMIDI(0, {0xB0, kLearned + 1, 127});
    synth->render(512);
    ASSERT_TRUE(idleFor(ui, 0.2));
    EXPECT_EQ(ui.writes().size(), writes.size());
}

// The first run's welcome has its button over the "MIDI" switch, which opens a pop-over at a touch: a press and
// release on the button that one idle turn takes from the X queue close the welcome and reach nothing beneath.
TEST_F(SubhowlInterfaceIntegrationTests, APressAndReleaseOnTheWelcomesButtonInOneTurnReachNothingBeneath) {
    SubhowlInterfaceHome::writeSettings(R"({"firstRun": true})");
    LV2TestInterface ui(*host, *synth, parent);
    SubhowlInterfaceHome::writeSettings(R"({"firstRun": false})");
    ASSERT_TRUE(ui.valid());
    const Window widget = Window(ui.widget());
    ASSERT_TRUE(idleFor(ui, 0.5));
    const auto welcome = client.screenshot(widget);

    client.press(widget, 470, 532);
    client.release(widget, 470, 532);
    XSync(client.display, False);
    ui.idle();
    ASSERT_TRUE(idleFor(ui, 0.3));
    const auto after = client.screenshot(widget);
    ASSERT_TRUE(welcome && after);
    RenderProbe::writePNG(UIImage(after), (pictures() / "interface_after_welcome.png").string());
    EXPECT_GT(changedPixels(*welcome, *after, 0, 64, 1024, 440), 100000) << "the welcome closed";
    // "MIDI" as unselected as "Learn", and no pop-over over the main panel's lower half.
    EXPECT_TRUE(RenderProbe::near(after->pixel(470, 520), after->pixel(580, 520)));
    EXPECT_TRUE(RenderProbe::near(after->pixel(512, 420), after->pixel(40, 420)));
}

TEST_F(SubhowlInterfaceIntegrationTests, TwoInstancesWithTheirInterfacesNeverShowEachOthersChanges) {
    LV2TestInstance other(*host, 48000);
    ASSERT_TRUE(other.valid());
    const int screen = DefaultScreen(client.display);
    const Window otherParent = XCreateSimpleWindow(client.display, RootWindow(client.display, screen), 0, 0, 1024,
                                                   768, 0, 0, 0);
    XMapWindow(client.display, otherParent);
    XSync(client.display, False);
    {
        LV2TestInterface first(*host, *synth, parent), second(*host, other, otherParent);
        ASSERT_TRUE(first.valid() && second.valid());
        auto idleBoth = [&](int turns) {
            for (int turn = 0; turn < turns; ++turn) {
                first.idle();
                second.idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        };
        // The server keeps no pixels of a covered window: each is raised and redrawn for its picture.
        auto picture = [&](Window window, LV2TestInterface& ui) {
            XRaiseWindow(client.display, window);
            XSync(client.display, False);
            idleBoth(5);
            return client.screenshot(Window(ui.widget()));
        };
        idleBoth(15);
        const auto firstBefore = picture(parent, first);
        const auto secondBefore = picture(otherParent, second);
        synth->setControl("subhowlvolumeControl", 0.1f);
        first.portEvent(synth->portIndex("subhowlvolumeControl"), 0.1f);
        synth->render(512);
        other.render(512);
        idleBoth(10);
        const auto secondAfter = picture(otherParent, second);
        const auto firstAfter = picture(parent, first);
        ASSERT_TRUE(firstBefore && secondBefore && firstAfter && secondAfter);
        EXPECT_GT(changedPixels(*firstBefore, *firstAfter, 136, 130, 88, 88), 50) << "its own knob";
        EXPECT_EQ(changedPixels(*secondBefore, *secondAfter, 136, 130, 88, 88), 0) << "the other's knob";
        EXPECT_EQ(changedPixels(*secondBefore, *secondAfter, 572, 12, 326, 40), 0) << "the other's display";
        EXPECT_TRUE(first.writes().empty());
        EXPECT_TRUE(second.writes().empty());
    }
    XDestroyWindow(client.display, otherParent);
    XSync(client.display, False);
}

TEST_F(SubhowlInterfaceIntegrationTests, OpensAgainAfterClosingAndAParentGoneFirstEndsItWithoutACrash) {
    startRendering();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        LV2TestInterface ui(*host, *synth, parent);
        ASSERT_TRUE(ui.valid());
        EXPECT_TRUE(idleFor(ui, 0.2));
    }
    // The host destroys its window before it cleans the interface up.
    auto ui = std::make_unique<LV2TestInterface>(*host, *synth, parent);
    ASSERT_TRUE(ui->valid());
    EXPECT_TRUE(idleFor(*ui, 0.2));
    XDestroyWindow(client.display, parent);
    XSync(client.display, False);
    parent = 0;
    for (int turn = 0; turn < 5 && ui->idle() == 0; ++turn) std::this_thread::sleep_for(std::chrono::milliseconds(33));
    EXPECT_EQ(ui->idle(), 1);  // its window went with the parent
    ui.reset();
    // The instance plays on.
    stopRendering();
    synth->noteOn(0, 36, 110);
    EXPECT_GT(SignalAnalysis::rms(synth->render(48000)), 0.001);
}

TEST_F(SubhowlInterfaceIntegrationTests, OpensAndClosesFiftyTimesWhileTheRenderThreadPlaysAndMovesParameters) {
    const uint32_t volumePort = synth->portIndex("subhowlvolumeControl");
    startPlaying();
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        LV2TestInterface ui(*host, *synth, parent);
        ASSERT_TRUE(ui.valid());
        ui.portEvent(volumePort, float(round % 10) / 10);
        for (int turn = 0; turn < 3; ++turn) {
            EXPECT_EQ(ui.idle(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    stopRendering();
    // The instance plays on at its defaults.
    lilv_plugin_get_port_ranges_float(host->plugin(), nullptr, nullptr, synth->controls().data());
    synth->noteOn(0, 36, 110);
    EXPECT_GT(SignalAnalysis::rms(synth->render(48000)), 0.001);
}

// The knobs of both panels and the interface's look-out for changes read parameters the render thread writes.
TEST_F(SubhowlInterfaceIntegrationTests, ReadsParametersWhileTheRenderThreadWritesThem) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    ASSERT_TRUE(idleFor(ui, 0.3));
    startPlaying();
    for (int panel = 0; panel < 4; ++panel) {
        click(ui, panel % 2 ? 294 : 202, 32);  // "More", "Main"
        for (int turn = 0; turn < 30; ++turn) {
            EXPECT_EQ(ui.idle(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    stopRendering();
    EXPECT_TRUE(idleFor(ui, 0.1));
}

}  // namespace
