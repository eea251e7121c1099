// Every pop-over and sheet of the plug-in's interface over every panel, inside a host's window on the test's virtual
// display (Xvfb), clicked and keyed as a player does: each takes the clicks on it, and closes by Escape and by its own
// control with its picture gone, so that what the interface shows is what is there to click.
#include "BuildTreePaths.h"
#include "CGGeometry.h"
#include "LV2TestHost.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlURI.h"
#include "XTestClient.h"
#include "XWindowPixels.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class SubhowlInterfacePopOversIntegrationTests : public XDisplayTest {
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
        ui = std::make_unique<LV2TestInterface>(*host, *synth, parent);
        ASSERT_TRUE(ui->valid());
        widget = Window(ui->widget());
    }
    void TearDown() override {
        ui.reset();
        synth.reset();
        host.reset();
        if (parent) XDestroyWindow(client.display, parent);
        XSync(client.display, False);
    }

    // A few of the host's idle turns, at a host's rate.
    void turn() {
        ui->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What the test sent reaches the server, then the interface handles it in its idle turns.
    void deliver() {
        XSync(client.display, False);
        for (int turns = 0; turns < 3; ++turns) turn();
    }
    void click(CGPoint at) {
        client.click(widget, int(at.x), int(at.y));
        deliver();
    }
    void escape() {
        client.key(widget, XK_Escape);
        deliver();
    }
    std::vector<uint32_t> settled(const CGRect& area) {
        return XWindowPixels::settled(client, widget, area, [&] { turn(); });
    }

    std::unique_ptr<LV2TestHost> host;
    std::unique_ptr<LV2TestInstance> synth;
    std::unique_ptr<LV2TestInterface> ui;
    Window parent = 0;
    Window widget = 0;
};

// A panel, where its tab is, and whether it is the presets screen.
struct Panel {
    const char* name;
    CGPoint tab;
    bool presets = false;
};

// A pop-over or sheet: where the clicks that open it go (the later ones inside what the earlier opened), the
// rectangle it covers, where its own close control is, and how much lower it opens over the presets screen (which
// presents it itself).
struct Presented {
    const char* name;
    std::vector<CGPoint> opening;
    CGRect covered;
    CGPoint closeControl;
    CGFloat lowerOverPresets = 0;
};

TEST_F(SubhowlInterfacePopOversIntegrationTests, EachTakesItsClicksAndClosesByEscapeAndItsOwnControlWithNothingLeft) {
    const Panel panels[] = {
        {"Main", {201, 32}}, {"More", {293, 32}}, {"Samples", {385, 32}}, {"About", {478, 32}}, {"presets", {735, 32}, true},
    };
    const CGPoint midiButton{456, 532};
    const Presented presentations[] = {
        {"MIDI pop-over", {midiButton}, {128, 173, 657, 327}, {760, 197}},
        {"MIDI Tips sheet", {midiButton, {256, 372}}, {0, 0, 1024, 558}, {997, 26}},
        {"wheels pop-over", {{345, 532}}, {156, 163, 379, 337}, {509, 188}},
        {"save pop-over", {{981, 32}}, {335, 128, 353, 183}, {427, 270}, 64},
    };

    for (const Panel& panel : panels) {
        click(panel.tab);
        for (const Presented& presented : presentations) {
            for (const bool byEscape : {true, false}) {
                SCOPED_TRACE(std::string(presented.name) + " on the " + panel.name + " panel, closed by " +
                             (byEscape ? "Escape" : "its own control"));
                const CGFloat lower = panel.presets ? presented.lowerOverPresets : 0;
                const CGRect covered = presented.covered.offsetBy(0, lower);
                const auto before = settled(covered);
                for (const CGPoint at : presented.opening) click(at);
                const auto opened = settled(covered);
                ASSERT_GT(XWindowPixels::changed(before, opened), 1000u) << "it opened";

                // A click on it, over the panel, stays with it: it still shows (a text being edited may stop being
                // edited), and nothing opens over it.
                click({covered.minX() + 6, covered.minY() + 6});
                EXPECT_LT(XWindowPixels::changed(opened, settled(covered)), 100u) << "a click on it";

                if (byEscape) escape();
                else click({presented.closeControl.x, presented.closeControl.y + lower});
                EXPECT_TRUE(XWindowPixels::showsWhatItHolds(client, widget, covered, [&] { turn(); })) << "closed";
                EXPECT_GT(XWindowPixels::changed(opened, settled(covered)), 1000u) << "closed";
                // What it was opened from, if anything.
                for (std::size_t more = 1; more < presented.opening.size(); ++more) escape();
            }
        }
    }
}

}  // namespace
