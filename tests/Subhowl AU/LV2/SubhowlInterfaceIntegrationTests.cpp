// The instrument's interface inside a host's window, under Xvfb: loaded from the bundle's description, embedded
// in the test's parent window, bound to an instance that renders on another thread while idle runs at 30 Hz.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "RenderProbe.h"
#include "ScreenStyle.h"
#include "SignalAnalysis.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlPresetChecks.h"
#include "SubhowlURI.h"
#include "UIImage.h"
#include "WaitFor.h"
#include "XTestClient.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using RenderProbe::changedPixels;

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
    // Idle turns (`turn`) at a host's rate until `done` holds, for as long as a busy machine may take; whether it
    // held.
    static bool idleUntil(const std::function<void()>& turn, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            turn();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    }
    static bool idleUntil(LV2TestInterface& ui, const std::function<bool()>& done) {
        return idleUntil([&] { ui.idle(); }, done);
    }
    // The widget's picture once it shows what `shows` looks for and has stopped changing (a panel that slides in
    // has arrived): an interface draws in its idle turns, and what it drew reaches the server on its own
    // connection. None when it never did.
    std::shared_ptr<CGImage> pictureShowing(Window widget, const std::function<void()>& turn,
                                            const std::function<bool(const CGImage&)>& shows) {
        std::shared_ptr<CGImage> previous, shown;
        idleUntil(turn, [&] {
            auto picture = client.screenshot(widget);
            if (picture && previous && RenderProbe::samePixels(*previous, *picture) && shows(*picture)) shown = picture;
            previous = picture;
            return shown != nullptr;
        });
        return shown;
    }
    std::shared_ptr<CGImage> pictureShowing(LV2TestInterface& ui, const std::function<bool(const CGImage&)>& shows) {
        return pictureShowing(Window(ui.widget()), [&] { ui.idle(); }, shows);
    }
    // The interface drawn: the screens, not the window's empty ground.
    static bool drawn(const CGImage& picture) { return RenderProbe::showsScreens(picture); }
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
    // The interface drawn, then showing the presets screen (a click on the display): the screen's picture, none
    // when it never came.
    std::shared_ptr<CGImage> openPresetsScreen(LV2TestInterface& ui) {
        if (!ui.valid()) return nullptr;
        const auto main = pictureShowing(ui, drawn);
        if (!main) return nullptr;
        click(ui, 735, 32);
        return pictureShowing(ui, [&](const CGImage& picture) {
            return changedPixels(*main, picture, 0, 64, 1024, 440) > 5000;
        });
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
    const auto shot = pictureShowing(ui, drawn);
    ASSERT_NE(shot, nullptr) << "the screens' colours";
    EXPECT_EQ(shot->width(), 1024);
    EXPECT_EQ(shot->height(), 558);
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
    auto before = pictureShowing(ui, drawn);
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
        ASSERT_NE(before, nullptr);
        client.click(widget, step.x, step.y);
        XSync(client.display, False);
        const auto after = pictureShowing(ui, [&](const CGImage& picture) {
            return changedPixels(*before, picture, step.x0, step.y0, step.w, step.h) > 5000;
        });
        ASSERT_NE(after, nullptr) << "what the click shows";
        RenderProbe::writePNG(UIImage(after), (pictures() / step.picture).string());
        before = after;
    }
}

TEST_F(SubhowlInterfaceIntegrationTests, DraggingTheVolumeKnobChangesTheSoundAndTellsTheHost) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    const Window widget = Window(ui.widget());
    ASSERT_NE(pictureShowing(ui, drawn), nullptr);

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
    // The drag's last step told to the host, once the interface has handled the events.
    const float dragged = 0.777f - 0.75f;
    EXPECT_TRUE(idleUntil(ui, [&] {
        const auto sent = ui.writes();
        return !sent.empty() && std::abs(sent.back().value - dragged) <= 0.01f;
    }));
    const auto writes = ui.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().port, volumePort);
    EXPECT_NEAR(writes.back().value, dragged, 0.01f);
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

// A quick drag under a host that hands the interface's writes to the port three idle turns late, and tells them
// back as port events three turns later still. The plug-in takes none of the late values for a change: the
// interface writes the drag's steps only, in order, the host's port ends on the last, and the knob shows what the
// plug-in holds (drawn as a fresh interface draws it).
TEST_F(SubhowlInterfaceIntegrationTests, AQuickDragEndsOnTheValueThatPlaysUnderAHostThatEchoesLate) {
    auto ui = std::make_unique<LV2TestInterface>(*host, *synth, parent);
    ASSERT_TRUE(ui->valid());
    ASSERT_NE(pictureShowing(*ui, drawn), nullptr);
    const uint32_t volumePort = synth->portIndex("subhowlvolumeControl");
    constexpr std::size_t kLag = 3;
    std::deque<std::pair<std::size_t, float>> toPort, toInterface;  // (turn due, value)
    std::size_t turn = 0, seen = 0;
    // One idle turn of the host: the interface's new writes queued, what is due handed on, a block rendered.
    auto hostTurn = [&] {
        ui->idle();
        const auto writes = ui->writes();
        for (; seen < writes.size(); ++seen) toPort.emplace_back(turn + kLag, writes[seen].value);
        for (; !toPort.empty() && toPort.front().first <= turn; toPort.pop_front()) {
            synth->controls()[volumePort] = toPort.front().second;
            toInterface.emplace_back(turn + kLag, toPort.front().second);
        }
        for (; !toInterface.empty() && toInterface.front().first <= turn; toInterface.pop_front())
            ui->portEvent(volumePort, toInterface.front().second);
        synth->runInPlace(256);
        ++turn;
    };
    const Window widget = Window(ui->widget());
    const int x = 180, y = 64 + 110;  // the volume knob's centre
    client.press(widget, x, y);
    XSync(client.display, False);
    hostTurn();
    for (int step = 1; step <= 10; ++step) {
        client.drag(widget, x, y + 4 * step);
        XSync(client.display, False);
        hostTurn();
    }
    client.release(widget, x, y + 40);
    XSync(client.display, False);
    // Until all is handed on and nothing more is written (a plug-in and an interface passing stale values back and
    // forth never get there).
    bool settled = false;
    for (int settle = 0; settle < 200 && !settled; ++settle) {
        const auto before = ui->writes().size();
        hostTurn();
        settled = settle >= 4 * int(kLag) && toPort.empty() && toInterface.empty() && ui->writes().size() == before;
    }
    EXPECT_TRUE(settled);

    const auto writes = ui->writes();
    ASSERT_GE(writes.size(), 2u);
    for (std::size_t i = 1; i < writes.size(); ++i)
        EXPECT_LT(writes[i].value, writes[i - 1].value) << "write " << i << " went back to an earlier value";
    EXPECT_EQ(synth->controls()[volumePort], writes.back().value);
    const auto shown = pictureShowing(widget, hostTurn, drawn);
    ASSERT_NE(shown, nullptr);
    ui.reset();
    LV2TestInterface fresh(*host, *synth, parent);
    ASSERT_TRUE(fresh.valid());
    const auto playing = pictureShowing(fresh, drawn);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(changedPixels(*shown, *playing, 136, 130, 88, 88), 0) << "the knob shows another value than plays";
}

TEST_F(SubhowlInterfaceIntegrationTests, AHostsControlChangeMovesTheKnobAndShowsOnTheDisplayWithoutAnEcho) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    synth->render(512);
    const auto before = pictureShowing(ui, drawn);
    ASSERT_NE(before, nullptr);

    synth->setControl("subhowlvolumeControl", 0.1f);
    ui.portEvent(synth->portIndex("subhowlvolumeControl"), 0.1f);
    synth->render(512);
    // In the next idle calls: the volume knob turned, the display names the change.
    const auto after = pictureShowing(ui, [&](const CGImage& picture) {
        return changedPixels(*before, picture, 136, 130, 88, 88) > 50 &&
               changedPixels(*before, picture, 572, 12, 326, 40) > 50;
    });
    ASSERT_NE(after, nullptr) << "the volume knob turned and the display label changed";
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
    const auto plain = pictureShowing(ui, drawn);
    ASSERT_NE(plain, nullptr);
    // The host's restore and its port events to the interface, until the display shows `named`; then its runs with
    // the restored ports, and the display once it has settled. Whatever the runs announce is handed to the screens
    // by the interface's next idle turn (its drain posts what the render thread left and runs what that queues), the
    // first that the picture takes.
    auto restore = [&](const LilvState* state, const std::function<bool(const CGImage&)>& named) {
        synth->restore(state);
        for (uint32_t port = synth->portIndex("subhowlvolumeControl"); port < synth->controls().size(); ++port)
            ui.portEvent(port, synth->controls()[port]);
        auto shown = pictureShowing(ui, named);
        for (int run = 0; run < 4; ++run) synth->render(256);
        return std::pair{shown, pictureShowing(ui, drawn)};
    };
    auto displayDiffers = [](const std::shared_ptr<CGImage>& from) {
        return [from](const CGImage& picture) { return changedPixels(*from, picture, 572, 12, 326, 40) > 50; };
    };
    auto displayAs = [](const std::shared_ptr<CGImage>& as) {
        return [as](const CGImage& picture) { return changedPixels(*as, picture, 572, 12, 326, 40) == 0; };
    };

    const auto [classic, classicAfterRuns] = restore(presets[1], displayDiffers(plain));
    ASSERT_NE(classic, nullptr) << "the display names the preset";
    ASSERT_NE(classicAfterRuns, nullptr);
    EXPECT_TRUE(displayAs(classic)(*classicAfterRuns)) << "the values handed back hid the preset's name";
    RenderProbe::writePNG(UIImage(classicAfterRuns), (pictures() / "interface_host_preset.png").string());

    LilvState* saved = synth->save();
    ASSERT_NE(saved, nullptr);
    const auto other = restore(presets[0], displayDiffers(classicAfterRuns)).first;
    EXPECT_NE(other, nullptr) << "another preset, another name";

    const auto restored = restore(saved, displayAs(classicAfterRuns)).second;
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(displayAs(classicAfterRuns)(*restored)) << "the restored state's preset is named";
    RenderProbe::writePNG(UIImage(restored), (pictures() / "interface_host_state.png").string());
    lilv_state_free(saved);
    for (auto* state : presets) lilv_state_free(state);
}

// A new instance starts from the first preset of the list: its interface names it on the display and selects its
// row on the presets screen, just as when the host restores that preset.
TEST_F(SubhowlInterfaceIntegrationTests, ANewInstanceNamesThePresetItStartsFrom) {
    auto presets = host->presets();
    ASSERT_FALSE(presets.empty());
    LV2TestInterface ui(*host, *synth, parent);
    const auto fresh = openPresetsScreen(ui);
    ASSERT_NE(fresh, nullptr) << "the presets screen";
    synth->restore(presets[0]);  // the bundle's first preset
    // The restore is over when the call returns; what it announced reaches the screens at the next idle turn, the
    // first that the picture takes.
    const auto restored = pictureShowing(ui, drawn);
    ASSERT_NE(restored, nullptr);
    RenderProbe::writePNG(UIImage(fresh), (pictures() / "interface_first_start_presets.png").string());
    EXPECT_EQ(changedPixels(*fresh, *restored, 572, 12, 326, 40), 0) << "the display";
    EXPECT_EQ(changedPixels(*fresh, *restored, 0, 64, 1024, 440), 0) << "the presets screen";
    for (auto* state : presets) lilv_state_free(state);
}

// A preset made on the presets screen is offered to hosts at once: a host started afterwards lists it with the
// presets it finds for the user, and restoring it plays its values and names it.
TEST_F(SubhowlInterfaceIntegrationTests, APresetMadeInThePlugInIsListedByAHostStartedAfterwards) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_NE(openPresetsScreen(ui), nullptr) << "the presets screen";
    const auto lv2 = SubhowlInterfaceHome::path() / ".lv2";
    click(ui, 696, 458);  // "New"
    ASSERT_TRUE(idleUntil(ui, [&] { return std::filesystem::exists(lv2 / "subhowl-presets.lv2/manifest.ttl"); }))
        << "nothing offered to hosts";

    // The host's folders: the user's, where the instrument is installed too.
    std::filesystem::create_directory_symlink(std::filesystem::path(SX_SUBHOWL_BUNDLE).parent_path(),
                                              lv2 / "subhowl.lv2");
    ::setenv("LV2_PATH", lv2.c_str(), 1);
    LV2TestHost later(nullptr, kSubhowlURI);
    ::unsetenv("LV2_PATH");
    ASSERT_NE(later.plugin(), nullptr);
    const std::string userPresets = later.pluginURI() + "#user-";
    bool listed = false;
    for (LilvState* preset : later.presets()) {
        const std::string uri = lilv_node_as_uri(lilv_state_get_uri(preset));
        if (uri.starts_with(userPresets) && std::string(lilv_state_get_label(preset)) == "SubBass Init") {
            listed = true;
            LV2TestInstance played(later, 48000);
            played.restore(preset);
            // A new preset's own values: every parameter's default.
            expectPlaysAndNames(played, {{"uid", uri.substr(userPresets.size())}, {"name", "SubBass Init"}});
        }
        lilv_state_free(preset);
    }
    EXPECT_TRUE(listed);
}

// Notes typed into the presets screen's description, the caret moved by clicks and by the keys of a desktop text
// box, are stored into the preset playing when the host closes the interface without Done.
TEST_F(SubhowlInterfaceIntegrationTests, NotesTypedAreStoredWhenTheHostClosesTheInterfaceWithoutDone) {
    const auto stored = SubhowlInterfaceHome::path() / ".local/share/subhowl/Shared/group.org.subhowl.shared" /
                        "subSubhowl.json";
    const auto documents = SubhowlInterfaceHome::path() / ".local/share/subhowl/Documents/subSubhowl.json";
    // What the other tests of this process stored stays theirs.
    std::map<std::filesystem::path, std::optional<std::string>> before;
    for (const auto& file : {stored, documents}) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        before[file] = in ? std::optional(text.str()) : std::nullopt;
    }
    {
        LV2TestInterface ui(*host, *synth, parent);
        ASSERT_NE(openPresetsScreen(ui), nullptr) << "the presets screen";
        const Window widget = Window(ui.widget());
        click(ui, 800, 200);  // in the description
        for (int line = 0; line < 12; ++line) client.key(widget, XK_Down);
        client.type(widget, U" low end.");
        for (int line = 0; line < 12; ++line) client.key(widget, XK_Up);
        client.type(widget, U"mine, ");
        deliver(ui);
    }
    std::ifstream in(stored);
    std::stringstream text;
    text << in.rdbuf();
    const auto list = nlohmann::json::parse(text.str(), nullptr, false);
    for (const auto& [file, content] : before) {
        if (content) std::ofstream(file, std::ios::trunc) << *content;
        else std::filesystem::remove(file);
    }
    ASSERT_TRUE(list.is_array()) << "the stored list";
    const auto typed = std::find_if(list.begin(), list.end(), [](const nlohmann::json& preset) {
        const std::string notes = preset.value("infoText", "");
        return notes.starts_with("mine, ") && notes.ends_with(" low end.");
    });
    EXPECT_NE(typed, list.end()) << "the notes as typed, stored into their preset";
}

// The interface opens naming the preset the host chose before, as it names one the host chooses while it is open.
TEST_F(SubhowlInterfaceIntegrationTests, OpensShowingTheCurrentPresetsName) {
    auto presets = host->presets();
    ASSERT_GE(presets.size(), 2u);
    std::shared_ptr<CGImage> plain, named;
    {
        LV2TestInterface ui(*host, *synth, parent);
        ASSERT_TRUE(ui.valid());
        plain = pictureShowing(ui, drawn);
        ASSERT_NE(plain, nullptr);
        synth->restore(presets[1]);
        named = pictureShowing(ui, [&](const CGImage& picture) {
            return changedPixels(*plain, picture, 572, 12, 326, 40) > 50;
        });
        ASSERT_NE(named, nullptr) << "a preset chosen while open";
    }
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    auto opened = pictureShowing(ui, [&](const CGImage& picture) {
        return drawn(picture) && changedPixels(*named, picture, 572, 12, 326, 40) == 0;
    });
    EXPECT_NE(opened, nullptr) << "the display on opening";
    if (!opened) opened = client.screenshot(Window(ui.widget()));
    ASSERT_NE(opened, nullptr);
    RenderProbe::writePNG(UIImage(opened), (pictures() / "interface_opened_with_preset.png").string());
    for (auto* state : presets) lilv_state_free(state);
}

// A preset loaded on the presets screen sets the parameters; the interface tells the host, which hands the values
// back through the ports at its next runs. They change nothing, so the display keeps the preset's name.
TEST_F(SubhowlInterfaceIntegrationTests, APresetLoadedOnThePresetsScreenKeepsItsNameWhenTheHostHandsTheValuesBack) {
    LV2TestInterface ui(*host, *synth, parent);
    const auto before = openPresetsScreen(ui);
    ASSERT_NE(before, nullptr) << "the presets screen";
    click(ui, 172, 64 + 16 + 44 + 22);  // the second preset's row
    const auto named = pictureShowing(ui, [&](const CGImage& picture) {
        return changedPixels(*before, picture, 572, 12, 326, 40) > 50;
    });
    ASSERT_NE(named, nullptr) << "the display names the loaded preset";
    EXPECT_TRUE(idleUntil(ui, [&] { return !ui.writes().empty(); })) << "the host is told the preset's values";
    const auto writes = ui.writes();

    for (const auto& write : writes) synth->controls()[write.port] = write.value;
    for (int run = 0; run < 4; ++run) synth->render(256);
    ASSERT_TRUE(idleFor(ui, 0.3));
    const auto after = pictureShowing(ui, drawn);
    ASSERT_NE(after, nullptr);
    RenderProbe::writePNG(UIImage(after), (pictures() / "interface_preset_loaded.png").string());
    EXPECT_EQ(changedPixels(*named, *after, 572, 12, 326, 40), 0) << "the display still names the preset";
}

TEST_F(SubhowlInterfaceIntegrationTests, MIDILearnBindsTheTouchedKnobToTheHostsNextControllerWhichThenMovesKnobAndSound) {
    LV2TestInterface ui(*host, *synth, parent);
    ASSERT_TRUE(ui.valid());
    const uint32_t cutoffPort = synth->portIndex("subhowlcutoff");
    constexpr uint8_t kLearned = 21;  // bound to nothing before
    // The square of the cutoff knob on the more panel, with its learn overlay's border.
    const int knobX = 340 - 57, knobY = 64 + 110 - 57, knobSize = 114;
    const auto onMain = pictureShowing(ui, drawn);
    ASSERT_NE(onMain, nullptr);

    click(ui, 294, 32);   // "More"
    click(ui, 567, 532);  // "Learn"
    const auto learnOn = pictureShowing(ui, [&](const CGImage& picture) {
        return changedPixels(*onMain, picture, 0, 64, 1024, 440) > 1000;
    });
    ASSERT_NE(learnOn, nullptr) << "the more panel with learn overlays";
    click(ui, 340, 64 + 110);  // the cutoff knob
    const auto waiting = pictureShowing(ui, [&](const CGImage& picture) {
        return changedPixels(*learnOn, picture, knobX, knobY, knobSize, knobSize) > 50 &&
               changedPixels(*learnOn, picture, 572, 12, 326, 40) > 50;
    });
    ASSERT_NE(waiting, nullptr) << "the touched knob's active look, and the display asking for a controller";
    RenderProbe::writePNG(UIImage(waiting), (pictures() / "interface_learn.png").string());
    EXPECT_TRUE(ui.writes().empty()) << "touching a knob in learn mode";

    // The host's next controller binds the knob; it moves nothing yet.
    synth->noteOn(0, 36, 110);
    synth->addMIDI(10, {0xB0, kLearned, 64});
    synth->render(24000);
    const double before = SignalAnalysis::rms(synth->render(24000));
    ASSERT_GT(before, 0.01);
    ASSERT_TRUE(idleFor(ui, 0.3));
    EXPECT_TRUE(ui.writes().empty());
    const auto bound = pictureShowing(ui, drawn);
    ASSERT_NE(bound, nullptr);

    // Later messages of that controller turn the cutoff down: knob, host and sound follow.
    synth->addMIDI(0, {0xB0, kLearned, 0});
    synth->render(512);
    EXPECT_TRUE(idleUntil(ui, [&] { return !ui.writes().empty(); })) << "the host is told";
    const auto writes = ui.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().port, cutoffPort);
    EXPECT_NEAR(writes.back().value, 0.0f, 1e-6f);
    const auto moved = pictureShowing(ui, [&](const CGImage& picture) {
        return changedPixels(*bound, picture, knobX, knobY, knobSize, knobSize) > 50;
    });
    ASSERT_NE(moved, nullptr) << "the cutoff knob";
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
    const auto welcome = pictureShowing(ui, drawn);
    ASSERT_NE(welcome, nullptr);
    RenderProbe::writePNG(UIImage(welcome), (pictures() / "interface_welcome.png").string());

    client.press(widget, 470, 532);
    client.release(widget, 470, 532);
    XSync(client.display, False);
    const auto after = pictureShowing(ui, [&](const CGImage& picture) {
        return changedPixels(*welcome, picture, 0, 64, 1024, 440) > 100000;
    });
    ASSERT_NE(after, nullptr) << "the welcome closed";
    RenderProbe::writePNG(UIImage(after), (pictures() / "interface_after_welcome.png").string());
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
        auto idleBoth = [&] {
            first.idle();
            second.idle();
        };
        // The server keeps no pixels of a covered window: each is raised and redrawn for its picture.
        auto picture = [&](Window window, LV2TestInterface& ui, const std::function<bool(const CGImage&)>& shows) {
            XRaiseWindow(client.display, window);
            XSync(client.display, False);
            return pictureShowing(Window(ui.widget()), idleBoth, shows);
        };
        const auto firstBefore = picture(parent, first, drawn);
        const auto secondBefore = picture(otherParent, second, drawn);
        ASSERT_TRUE(firstBefore && secondBefore);
        synth->setControl("subhowlvolumeControl", 0.1f);
        first.portEvent(synth->portIndex("subhowlvolumeControl"), 0.1f);
        synth->render(512);
        other.render(512);
        const auto secondAfter = picture(otherParent, second, drawn);
        const auto firstAfter = picture(parent, first, [&](const CGImage& shot) {
            return changedPixels(*firstBefore, shot, 136, 130, 88, 88) > 50;
        });
        ASSERT_NE(firstAfter, nullptr) << "its own knob";
        ASSERT_NE(secondAfter, nullptr);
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
    // Its window went with the parent, as the interface finds in its next idle turns.
    EXPECT_TRUE(waitFor([&] { return ui->idle() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(ui->idle(), 1);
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
