// Knobs under fingers in the window: the drag arithmetic on both axes, limits, the double tap back to the preset,
// the MIDI-learn states with what they post, and the film-strip knob's frame choice from the generated strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "BuildTreePaths.h"
#include "ControlColor.h"
#include "../ControlScene.h"
#include "FlatKnob.h"
#include "ImageKnob.h"
#include "LocalNotificationCenter.h"
#include "MIDIKnob.h"
#include "ToggleSwitchSubhowl.h"

using RenderProbe::near;

namespace {

// The frame is in the superview's coordinates, the centre in the knob's own, which is what the
// touch helpers take. Drags may run outside the frame, even to negative points.
constexpr CGRect knobFrame(300, 250, 65, 66);
constexpr CGPoint knobCentre{32, 33};

// Every value a knob or switch reports lands in one list, in order of arrival. expectReports()
// compares the list and empties it for the next round.
class Knobs : public ControlScene {
protected:
    template <typename K>
    std::shared_ptr<K> storyboardKnob() {
        // The coder constructor is the storyboard's way in, and it matters: a knob built from a
        // plain frame has no double tap.
        auto knob = place(std::make_shared<K>(NSCoder(knobFrame)));
        knob->setCallback([this](double v) { reports.push_back(v); });
        return knob;
    }

    // One finger down at the knob's centre, moved by each offset in turn (from where it went down), then lifted.
    void drag(const UIView& knob, const std::vector<CGPoint>& offsets) {
        down(knob, 1, knobCentre);
        for (CGPoint o : offsets) move(knob, 1, {knobCentre.x + o.x, knobCentre.y + o.y});
        up(1);
    }

    void expectReports(const std::vector<double>& want) {
        // Fatal, so the loop cannot index past the reports. It leaves only this helper, and on a
        // mismatch the list is not cleared.
        ASSERT_EQ(reports.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(reports[i], want[i], 1e-9) << "report " << i;
        reports.clear();
    }

    std::vector<double> reports;
};

// 200 points cover the whole travel, with right and up counted as positive and added together:
// {30, -30} from 0.2 gives 0.2 + 60 / 200 = 0.5. Offsets are from the touch-down point, so {100,
// 0} then {100, -100} is 100 right and then only 100 up. The range and taper apply to the report:
// 0.75 in -12...12 is -12 + 0.75 * 24 = 6, and 0.5 with taper 2 in 0...100 is 0.25 * 100 = 25.
TEST_F(Knobs, DragOnBothAxes) {
    struct Case {
        const char* name;
        CGFloat start;
        ClosedRange<double> range{0, 1};
        double taper = 1;
        std::vector<CGPoint> offsets;
        std::vector<double> reports;
    } cases[] = {
        {"100 right, then 100 up", 0, {0, 1}, 1, {{100, 0}, {100, -100}}, {0.5, 1.0}},
        {"40 right, then 40 down comes back", 0.5, {0, 1}, 1, {{40, 0}, {40, 40}}, {0.7, 0.5}},
        {"diagonal right and up adds both", 0.2, {0, 1}, 1, {{30, -30}}, {0.5}},
        {"below the bottom keeps reporting 0", 0.1, {0, 1}, 1, {{-40, 0}, {-80, 0}, {-80, 50}}, {0, 0, 0}},
        {"above the top keeps reporting 1", 0.9, {0, 1}, 1, {{0, -40}, {0, -100}}, {1, 1}},
        {"into a range", 0.5, {-12, 12}, 1, {{50, 0}}, {6}},
        {"through a taper", 0, {0, 100}, 2, {{100, 0}}, {25}},
    };
    auto knob = storyboardKnob<FlatKnob>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        knob->setRange(c.range);
        knob->setTaper(c.taper);
        knob->setKnobValue(c.start);
        // Only the drag's own reports count, whatever the setters above may have caused.
        reports.clear();
        drag(*knob, c.offsets);
        expectReports(c.reports);
        // Compared exactly: once the finger is up, both must hold the same number.
        EXPECT_EQ(knob->originKnobValue(), knob->knobValue());
    }
}

TEST_F(Knobs, TouchingDownAndLiftingReportNothing) {
    auto knob = storyboardKnob<FlatKnob>();
    knob->setKnobValue(0.4);
    down(*knob, 1, knobCentre);
    up(1);
    advance(1);  // a single tap is no double tap, however long one waits
    // The list is not cleared in this test, so setting the value from code has to be silent too.
    EXPECT_TRUE(reports.empty());
    EXPECT_DOUBLE_EQ(knob->knobValue(), 0.4);
}

// The starting value 0.8 differs from both expected results, so a double tap that does nothing
// cannot pass. For the knob made in code, doing nothing is what is wanted.
TEST_F(Knobs, DoubleTapReturnsToThePresetValue) {
    struct Case {
        const char* name;
        bool fromStoryboard;
        std::optional<CGFloat> preset;
        std::vector<double> reports;
        CGFloat after;
    } cases[] = {
        {"to the preset", true, 0.3, {0.3}, 0.3},
        {"a preset never set is 0", true, std::nullopt, {0}, 0},
        {"a knob made in code has no double tap", false, 0.3, {}, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto knob = c.fromStoryboard ? storyboardKnob<FlatKnob>() : place(std::make_shared<FlatKnob>(knobFrame));
        // storyboardKnob() has already set this callback, but the knob made in code has none yet.
        knob->setCallback([this](double v) { reports.push_back(v); });
        if (c.preset) knob->setPresetKnobValue(*c.preset);
        knob->setKnobValue(0.8);
        tap(*knob, knobCentre);
        tap(*knob, knobCentre);
        advance(1);
        expectReports(c.reports);
        EXPECT_DOUBLE_EQ(knob->knobValue(), c.after);
        // All cases use the same frame, so the old knob would otherwise share the spot with the
        // next one.
        knob->removeFromSuperview();
    }
}

// Finger 2 went down last, at x = 50, so moving finger 1 to 20 counts as -30 points: 0.5 - 30 /
// 200 = 0.35. Measured from its own start it would have been +10 points and 0.55.
TEST_F(Knobs, SeveralFingersShareOneLastPosition) {
    // Each moved finger measures from wherever the last touch left the knob, so a second finger makes it jump.
    auto knob = storyboardKnob<FlatKnob>();
    knob->setKnobValue(0.5);
    down(*knob, 1, {10, 33});
    down(*knob, 2, {50, 33});
    move(*knob, 1, {20, 33});  // 10 points right of where it went down, 30 left of finger 2
    expectReports({0.35});
    up(1);
    up(2);
}

TEST_F(Knobs, ScreensBindKnobsAndSwitchesThroughTheParameterProtocol) {
    // What a panel does: find the control of a parameter, give it a callback, and hear the user's changes.
    auto knob = place(std::make_shared<ImageKnob>(NSCoder(knobFrame)));
    auto toggle = place(std::make_shared<ToggleSwitchSubhowl>(NSCoder(CGRect(100, 100, 60, 31))));
    const std::pair<std::shared_ptr<UIView>, BaseParameter> bound[] = {{knob, BaseParameter::cutoff},
                                                                       {toggle, BaseParameter::crushEnable}};
    for (const auto& [view, parameter] : bound) {
        // A cast to a reference throws if the control does not implement the protocol, so the test
        // fails here rather than going on with a null pointer.
        auto& control = dynamic_cast<ParameterController&>(*view);
        control.setParameter(SubhowlParameter::make(parameter));
        EXPECT_EQ(control.parameter()->baseParameter(), parameter);
        control.setCallback([this](double v) { reports.push_back(v); });
    }
    // Both controls report into the same list, so the knob's 50 / 200 = 0.25 comes before the
    // switch's 1.
    drag(*knob, {{0, -50}});
    tap(*toggle, {30, 15});
    expectReports({0.25, 1});
}

// MARK: MIDI learn

class MIDIKnobs : public Knobs {
protected:
    void SetUp() override {
        Knobs::SetUp();
        token = LocalNotificationCenter::shared()->center().addObserver(
            LocalNotificationCenter::midiKnobTouched(), nullptr, [this](const Notification&) { ++posts; });
    }
    void TearDown() override {
        // The observer captures this fixture, while the shared centre lives on after the test.
        // Left registered, it would be called on a destroyed object by a later post.
        LocalNotificationCenter::shared()->center().removeObserver(token);
        Knobs::TearDown();
    }

    NotificationCenter::ObserverToken token;
    int posts = 0;
};

// The steps build on each other on a single knob, so their order matters and the counts are
// running totals. In learn mode each tap flips the active state, and only the flip to active posts
// and calls back.
TEST_F(MIDIKnobs, LearnStatesOnTouches) {
    const CGColor grey = rgb255(62, 62, 67).cgColor(), blue = rgb255(116, 159, 185).cgColor();
    struct Step {
        const char* name;
        bool learnMode;
        bool active;
        int posts;  // in all, so far
        int learnCallbacks;
        CGColor border;
        CGFloat borderWidth;
    } steps[] = {
        {"touched outside learn mode", false, false, 0, 0, grey, 2},
        {"first touch while learning: active", true, true, 1, 1, blue, 3},
        {"second touch: back to learning, nothing posted", true, false, 1, 1, grey, 2},
        {"third touch: active again", true, true, 2, 2, blue, 3},
    };
    auto knob = storyboardKnob<MIDIKnob>();
    int learnCallbacks = 0;
    knob->setMidiLearnCallback([&] { ++learnCallbacks; });
    EXPECT_FALSE(knob->hasHotSpot());
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // True only at the second step; after that the knob stays in learn mode and keeps its
        // overlay.
        if (s.learnMode && !knob->midiLearnMode()) {
            knob->setMidiLearnMode(true);
            knob->addHotspot();
            EXPECT_TRUE(knob->hasHotSpot());
            EXPECT_EQ(knob->hotspotView()->superview(), knob);
            // The last subview is drawn on top, so the overlay covers everything else in the knob.
            EXPECT_EQ(knob->subviews().back(), knob->hotspotView());
        }
        tap(*knob, knobCentre);
        // Keeps the taps of neighbouring steps from counting as a double tap.
        advance(1);
        EXPECT_EQ(knob->isActive(), s.active);
        EXPECT_EQ(posts, s.posts);
        EXPECT_EQ(learnCallbacks, s.learnCallbacks);
        // The first step has no overlay, so its border values go unchecked.
        if (knob->hasHotSpot()) {
            EXPECT_TRUE(near(*knob->hotspotView()->layer().borderColor(), s.border));
            EXPECT_EQ(knob->hotspotView()->layer().borderWidth(), s.borderWidth);
        }
    }
    // Assigning a controller makes the knob wait no more: no post for becoming inactive.
    knob->setIsActive(false);
    EXPECT_EQ(posts, 2);
}

// The drag starts at the centre, under the overlay, and must still turn the knob: 60 points up is
// 60 / 200 = 0.3. The same touch also makes the knob active, with one post for the whole drag.
TEST_F(MIDIKnobs, TheOverlayNeverTakesATouchFromItsKnob) {
    auto knob = storyboardKnob<MIDIKnob>();
    knob->setMidiCC(12);
    knob->setMidiLearnMode(true);
    knob->addHotspot();
    EXPECT_TRUE(near(knob->hotspotView()->backgroundColor()->cgColor(), rgb255(222, 232, 234, 0.5).cgColor()));
    drag(*knob, {{0, -60}});
    expectReports({0.3});
    EXPECT_TRUE(knob->isActive());
    EXPECT_EQ(posts, 1);
}

// MARK: Film strip

TEST_F(Knobs, FrameOfTheGeneratedStripForTheValue) {
    struct Case {
        CGFloat knobValue;
        int frame;  // numbered from 1; 0: the frame shown before stays
    } cases[] = {{0, 1}, {0.5, 32}, {0.25, 16}, {1, 64}, {1.5, 0}, {-0.1, 0},
                 {std::numeric_limits<CGFloat>::quiet_NaN(), 0}};
    auto knob = storyboardKnob<ImageKnob>();
    EXPECT_TRUE(knob->imageArray().empty());
    knob->setTotalFrames(ImageKnob::generatedStripFrames);
    ASSERT_EQ(knob->imageArray().size(), 64u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knobValue);
        // Puts a known picture up first, one that none of the expected frames equals. A value
        // outside 0...1 or NaN must leave exactly this one in place.
        knob->setKnobValue(0.75);
        ControlRenders::render(*knob);
        const auto before = knob->imageView()->image();
        knob->setKnobValue(c.knobValue);
        ControlRenders::render(*knob);
        const auto want = c.frame ? UIImage::named("knob02_" + std::to_string(c.frame)) : before;
        // Shared pointers compare by identity, so looking a frame up by name has to return the
        // very object the knob shows.
        EXPECT_EQ(knob->imageView()->image(), want);
    }
    EXPECT_EQ(knob->imageView()->frame(), CGRect(0, 0, 65, 66));  // the strip fills the knob
}

TEST_F(Knobs, StripLoadingSkipsMissingFramesAndNeedsAFrameCount) {
    auto knob = storyboardKnob<ImageKnob>();
    knob->setTotalFrames(0);
    EXPECT_TRUE(knob->imageArray().empty());
    EXPECT_FALSE(knob->imageView()->image());
    // Names without an image are left out of the array rather than kept as empty entries, so 70
    // requested frames give 64.
    knob->setTotalFrames(70);  // six names beyond the strip
    EXPECT_EQ(knob->imageArray().size(), 64u);
    // A new name reloads the strip at once, without another call to setTotalFrames().
    knob->setImageName("no_such_strip_");
    EXPECT_TRUE(knob->imageArray().empty());
    knob->setTotalFrames(-1);  // nothing to load: what there is stays
    EXPECT_TRUE(knob->imageArray().empty());
}

TEST_F(Knobs, DraggingSwitchesPreloadedFramesOnly) {
    auto knob = storyboardKnob<ImageKnob>();
    knob->setTotalFrames(64);
    // A copy, taken while the images can still be found; its pointers are what the shown frames
    // are matched against.
    const auto strip = knob->imageArray();
    // From here on no image can be found by name: every frame shown must be one decoded at load.
    const auto empty = std::filesystem::path(SX_TEST_BINARY_DIR) / "controls" / "no-images";
    std::filesystem::create_directories(empty);
    // This setting is static and so reaches every lookup by name, not just this knob's. It must
    // come after the strip is loaded.
    UIImage::setResourceFolder(empty.string());
    std::set<std::shared_ptr<UIImage>> shown;
    down(*knob, 1, knobCentre);
    // Twenty moves of 10 points raise the value by 0.05 each, up to 1 at 200 points. The last move
    // jumps to 300, past the top, where the value must stay at 1.
    for (int step = 1; step <= 21; ++step) {
        move(*knob, 1, {knobCentre.x + (step <= 20 ? 10 * step : 300), knobCentre.y});
        ControlRenders::render(*knob);
        shown.insert(knob->imageView()->image());
    }
    up(1);
    EXPECT_EQ(knob->knobValue(), 1);
    EXPECT_EQ(knob->imageView()->image(), strip.back());
    // The twenty values lie about three frames of 64 apart, so nearly every move shows a new
    // image; the last move only repeats the top one.
    EXPECT_GE(shown.size(), 19u);
    for (const auto& image : shown) EXPECT_NE(std::find(strip.begin(), strip.end(), image), strip.end());
}

TEST_F(MIDIKnobs, Pictures) {
    ControlRenders::ContactSheet sheet;
    // Each picture differs from the one before it in its row: the knob turned, the learn state shown.
    auto differs = [](const std::shared_ptr<UIImage>& before, const std::shared_ptr<UIImage>& after) {
        // With no earlier picture the answer is false, which is why the first of each row is not
        // checked.
        return before && KitRenders::difference(*before, *after).largest > 0.1;
    };
    std::shared_ptr<UIImage> image, flat;
    for (CGFloat v : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(v);
        auto imageKnob = storyboardKnob<ImageKnob>();
        imageKnob->setTotalFrames(64);
        imageKnob->setKnobValue(v);
        auto flatKnob = storyboardKnob<FlatKnob>();
        flatKnob->setKnobValue(v);
        const auto imageShown = ControlRenders::render(*imageKnob), flatShown = ControlRenders::render(*flatKnob);
        if (v > 0) {
            EXPECT_TRUE(differs(image, imageShown) && differs(flat, flatShown));
        }
        image = imageShown;
        flat = flatShown;
        sheet.add(0, "image " + std::to_string(v).substr(0, 3), image);
        sheet.add(1, "flat " + std::to_string(v).substr(0, 3), flat);
    }
    const char* states[] = {"off", "learning", "learning, CC 12", "active"};
    std::shared_ptr<UIImage> state;
    for (int s = 0; s < 4; ++s) {
        auto knob = storyboardKnob<ImageKnob>();
        knob->setTotalFrames(64);
        knob->setKnobValue(0.6);
        // Each state gets a fresh knob at the same value, so only the learn display can differ.
        // The states do not add up: the active knob has an overlay but no controller number.
        if (s == 2) knob->setMidiCC(12);
        if (s > 0) knob->addHotspot();
        if (s == 3) knob->setIsActive(true);
        const auto shown = ControlRenders::render(*knob);
        if (s > 0) {
            EXPECT_TRUE(differs(state, shown)) << states[s];
        }
        state = shown;
        sheet.add(2, states[s], shown);
    }
    sheet.write("knobs");
}

}  // namespace
