/*
 * Plays a page's controls through a real X window: a test client sends mouse input, the window
 * host passes it on, and the controls' callbacks write words into one shared list. Comparing that
 * list with an expected sequence checks order as well as content. The input arrives
 * asynchronously, so the test pumps the host until a condition holds, and it empties the list
 * before moving on to the next control.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LiveViewPage.h"
#include "SonorixUIFixture.h"
#include "UIWindowHost.h"
#include "XTestClient.h"

using namespace SonorixUI;

namespace {

// Writes into a list it holds by reference, so that list must outlive the recorder. Note 72 is
// written as "on 72" and "off 72".
class Recorder : public SXKeyboardDelegate {
public:
    explicit Recorder(std::vector<std::string>& events) : events_(events) {}
    void noteOn(uint8_t note) override { events_.push_back("on " + std::to_string(note)); }
    void noteOff(uint8_t note) override { events_.push_back("off " + std::to_string(note)); }

private:
    std::vector<std::string>& events_;
};

}  // namespace

// The live view page in an X window, played with the mouse through the window host.
class SXLiveViewIntegrationTests : public XDisplayTest {
protected:
    // The stylist is shared, so it is reset before as well as after a test; a theme set by one
    // test would otherwise show in the next.
    void SetUp() override {
        XDisplayTest::SetUp();
        resetStylist();
    }
    void TearDown() override { resetStylist(); }

    // A point of a view as the X window's coordinates.
    static std::pair<int, int> x(const UIView& view, CGPoint p) {
        const CGPoint w = LiveViewPage::at(view, p);
        return {int(w.x), int(w.y)};
    }

    std::vector<std::string> events;
};

TEST_F(SXLiveViewIntegrationTests, AButtonASliderAndTwoKeysPlayedWithTheMouse) {
    LiveViewPage page;
    page.window->makeKeyAndVisible();
    auto button = page.buttons[0];
    button->setCallback([this](SXButton&) { events.push_back("press"); });
    button->setReleaseCallback([this](SXButton&) { events.push_back("release"); });
    auto slider = page.sliders[0];
    slider->setCallback([this](double) { events.push_back("value"); });
    slider->setTouchBeganCallback([this] { events.push_back("began"); });
    slider->setTouchEndedCallback([this] { events.push_back("ended"); });
    auto recorder = std::make_shared<Recorder>(events);
    page.keyboard->setDelegate(recorder);

    auto host = UIWindowHost::open(page.window, {.title = "Sonorix UI", .parent = std::nullopt, .display = ""});
    const Window xid = host->nativeWindow();
    // Mouse input needs a window that is on screen, so nothing is sent before the host reports it
    // mapped.
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); })) << "the window never showed";

    auto [bx, by] = x(*button, {button->bounds().midX(), button->bounds().midY()});
    client.click(xid, bx, by);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return events.size() == 2; })) << "the button's press and release never came";
    EXPECT_EQ(events, (std::vector<std::string>{"press", "release"}));

    events.clear();
    const double before = slider->value();
    auto [sx, sy] = x(*slider, {20, 35});
    auto [ex, ey] = x(*slider, {170, 35});
    client.press(xid, sx, sy);
    client.drag(xid, ex, ey);
    client.release(xid, ex, ey);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return !events.empty() && events.back() == "ended"; })) << "the slider's drag never ended";
    // The press already sets a value, before the drag is reported as begun; the move sets the
    // second one.
    EXPECT_EQ(events, (std::vector<std::string>{"value", "began", "value", "ended"}));
    EXPECT_GT(slider->value(), before);
    // With a margin of 11.5 on a width of 196, the release at 170 gives 158.5 / 184.5, about
    // 0.859.
    EXPECT_NEAR(slider->val(), (170 - 11.5) / (196 - 11.5), 1e-9);

    events.clear();
    for (CGPoint key : {CGPoint{15, 70}, CGPoint{45, 70}}) {  // 72, then 74
        auto [kx, ky] = x(*page.keyboard, key);
        client.click(xid, kx, ky);
    }
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return events.size() == 4; })) << "the two keys' notes never all came";
    EXPECT_EQ(events, (std::vector<std::string>{"on 72", "off 72", "on 74", "off 74"}));
    host->close();
}
