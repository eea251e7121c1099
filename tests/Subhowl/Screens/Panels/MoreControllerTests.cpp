// The more panel's bit-depth selector: what each segment writes, and the selector following the parameter.
#include <gtest/gtest.h>

#include <thread>

#include "CrushDepth.h"
#include "ParameterPanelFixture.h"
#include "UISegmentedControl.h"

namespace {

using P = BaseParameter;

class MoreControllerTests : public ParameterPanelFixture {
protected:
    // The panel binds when it appears, so a test calls this after the conductor is in place; the
    // drain lets queued updates reach the selector.
    void showMore() {
        container->showChildView(ChildView::moreView);
        drain();
    }
    UISegmentedControl& selector() { return *morePanel().outlets().bitRateSegmentControl.lock(); }
};

TEST_F(MoreControllerTests, EachSegmentWritesItsCrushDepthAndTheSelectorFollows) {
    launchWithConductor();
    showMore();
    for (const auto& [segment, written] : std::vector<std::pair<int, float>>{{3, 0.0f}, {0, 0.9f}, {1, 0.8f}, {2, 0.7f}}) {
        SCOPED_TRACE(segment);
        selector().setSelectedSegmentIndex(segment);
        morePanel().bitRateDidChange(selector());
        EXPECT_FLOAT_EQ(value(P::crushDepth), written);
        // Clears the segment the test itself chose, so the check below passes only if the
        // parameter's change moves the selector back.
        selector().setSelectedSegmentIndex(UISegmentedControl::noSegment);
        drain();
        EXPECT_EQ(selector().selectedSegmentIndex(), segment);
    }
    // No segment selected writes the depth off.
    selector().setSelectedSegmentIndex(UISegmentedControl::noSegment);
    morePanel().bitRateDidChange(selector());
    EXPECT_FLOAT_EQ(value(P::crushDepth), 0.0f);
}

TEST_F(MoreControllerTests, ThePresetsAndMIDIsCrushDepthMoveTheSelector) {
    launchWithConductor();
    // Loaded while the panel is hidden: the selector has to take 0.8, segment 1, from the
    // parameter on appearing.
    conductor->loadPreset(preset({{P::crushDepth, 0.8f}}), true);
    showMore();
    EXPECT_EQ(selector().selectedSegmentIndex(), 1);

    conductor->crushDepthControl()->setMidiControllers({20});
    // 115 of 127 is about 0.905, which is none of the written depths exactly; the selector shows
    // segment 0, whose depth is 0.9. Sent from another thread, the change reaches the selector
    // only with the drain.
    std::thread([&] { conductor->receivedMIDIController(20, 115, 0, std::nullopt, 0); }).join();  // 0.905… → bits6
    drain();
    EXPECT_EQ(selector().selectedSegmentIndex(), 0);
}

TEST_F(MoreControllerTests, WithoutAConductorTheSelectorWritesNothingAndShowsTheFirstSegment) {
    // Keeps the intro away, as launchWithConductor does, but leaves the container without a
    // conductor.
    writeSettings({{"firstRun", false}});
    launch();
    showMore();
    EXPECT_EQ(selector().selectedSegmentIndex(), 0);
    selector().setSelectedSegmentIndex(2);
    morePanel().bitRateDidChange(selector());  // nothing to write to
}

}  // namespace
