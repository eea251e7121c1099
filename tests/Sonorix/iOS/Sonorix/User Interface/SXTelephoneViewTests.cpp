/*
 * Drives the telephone keypad with touches sent through a window and checks what it reports, what
 * its display remembers and how a held key is filled. The callback given to the keypad appends to
 * events, which the tests compare whole, so order and number both count. Keys can be hit only once
 * the keypad has been drawn, hence the render at the start of the tests that expect a hit.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderProbe.h"
#include "SXTelephoneView.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

namespace {

using Event = std::pair<std::string, std::string>;

// Key centres in the keypad's own coordinates.
const std::map<std::string, CGPoint> kCentres = {
    {"1", {111, 247}}, {"2", {220, 246}}, {"3", {329, 246}}, {"4", {111, 343}}, {"5", {220, 343}},
    {"6", {329, 343}}, {"7", {111, 438}}, {"8", {220, 438}}, {"9", {329, 438}}, {"0", {220, 535}},
    {"*", {111, 535}}, {"#", {329, 535}}, {"CALL", {220, 642}}, {"BUSY", {112, 642}},
};

}  // namespace

// The keypad is 782 points high: it sits 200 points up so that the whole of it lies in the 600-point window.
class SXTelephoneViewTests : public SonorixUIFixture {
protected:
    void SetUp() override {
        SonorixUIFixture::SetUp();
        keypad = place(std::make_shared<SXTelephoneView>(
            CGRect(0, -200, 440, 782), [this](const std::string& key, const std::string& state) {
                events.emplace_back(key, state);
            }));
    }
    // A tap is a touch down and up, so a key that is hit adds two events. A name missing from the
    // map throws instead of tapping at the origin.
    void press(const std::string& key) { window->tap(toWindow(kCentres.at(key))); }
    // Undoes the keypad's offset of -200: key 5 at (220, 343) is touched at (220, 143) in the
    // window.
    CGPoint toWindow(CGPoint p) const { return {p.x, p.y - 200}; }

    std::shared_ptr<SXTelephoneView> keypad;
    std::vector<Event> events;
};

TEST_F(SXTelephoneViewTests, TouchesBeforeTheFirstDrawHitNothing) {
    press("5");
    press("CALL");
    EXPECT_TRUE(events.empty());
    // The list has ten entries from the start, empty strings standing for keys not yet pressed.
    EXPECT_EQ(keypad->last10Presses(), std::vector<std::string>(10));
}

TEST_F(SXTelephoneViewTests, AKeyGoesDownAndUpAndShowsPressed) {
    RenderProbe::render(*keypad);
    auto touch = window->touchDown(toWindow(kCentres.at("5")));
    EXPECT_EQ(events, (std::vector<Event>{{"5", "down"}}));
    // New presses enter at the end: nine blanks, then the 5. The key is listed on touch down,
    // before it is released.
    std::vector<std::string> shown(9);
    shown.push_back("5");
    EXPECT_EQ(keypad->last10Presses(), shown);
    // Inside key 5, above its numeral.
    auto keyFill = [&] { return RenderProbe::pixel(*RenderProbe::render(*keypad), 220, 308); };
    // keyFill() renders anew at each call, so the same pixel gives the pressed fill here and the
    // released one after the touch ends.
    EXPECT_TRUE(RenderProbe::near(keyFill(), {0.655, 0.745, 0.804, 1}));
    window->touchUp(touch, toWindow(kCentres.at("5")));
    EXPECT_EQ(events, (std::vector<Event>{{"5", "down"}, {"5", "up"}}));
    EXPECT_EQ(keypad->currentKey(), "");
    EXPECT_TRUE(RenderProbe::near(keyFill(), {0.937, 0.941, 0.949, 1}));
}

TEST_F(SXTelephoneViewTests, TheDisplayKeepsTheLastTenRoundKeys) {
    RenderProbe::render(*keypad);
    // Eleven presses into ten places: the first 1 drops out, and the 1 at the end is the last
    // press.
    for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1"}) press(key);
    EXPECT_EQ(keypad->last10Presses(), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "0", "1"}));

    // The buttons are reported but not shown; the background between keys reports nothing.
    events.clear();
    press("CALL");
    press("BUSY");
    // x 165 lies about midway between key 1 at 111 and key 2 at 220, so the tap falls in the gap.
    window->tap(toWindow({165, 247}));
    EXPECT_EQ(events, (std::vector<Event>{{"CALL", "down"}, {"CALL", "up"}, {"BUSY", "down"}, {"BUSY", "up"}}));
    EXPECT_EQ(keypad->last10Presses(), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "0", "1"}));

    // The star and hash keys count as presses too.
    press("*");
    press("#");
    EXPECT_EQ(keypad->last10Presses().back(), "#");
    // The star was pressed just before the hash, so it is the last but one of ten, index 8.
    EXPECT_EQ(keypad->last10Presses()[8], "*");
}
