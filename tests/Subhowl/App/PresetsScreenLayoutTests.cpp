// The presets screen in the app's window, silent (no JACK server here), on the pad's layout and the phone's: the
// banner that says so covers none of the list and the notes, and a preset's name of 68 characters shows on one line
// of the display and of its row, within their bounds. Pictures for a person to look at in
// <build>/tests/presets_layout/.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NSString.h"
#include "PresetCell.h"
#include "PresetsController.h"
#include "StandaloneScene.h"
#include "SubhowlPreset.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UITableView.h"
#include "UITextView.h"

namespace {

class PresetsScreenLayoutTests : public StandaloneScene {
protected:
    static constexpr const char* longName = "Deep Rolling Sub Bass for Late Night Sessions, Long Glide, Warm Tail";

    // The app on that layout, its presets screen open on a list whose second preset, current, has the long name.
    void showPresets(bool phone) {
        if (phone) {
            UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
            UIScreen::main().setBounds({0, 0, 812, 375});
        }
        SubhowlStoryboards::registerPanels();  // the real presets panel in place of the recording one
        PresetsList::Presets made;
        for (const std::string name : {"First", longName, "Third"}) {
            auto preset = SubhowlPreset::make(name);
            preset->setPosition(std::int64_t(made.size()));
            made.push_back(preset);
        }
        presets->setPresets(made);
        presets->setSortedPresets(made);
        writeSettings({{"firstRun", false}, {"launches", 5}});
        launchApp();
        drain();
        screen = container->presetsController();
        screen->setPresetsList(presets);
        container->conductor()->loadPreset(made[1], false);
        container->showChildView(ChildView::presetsView);
        drain();
        table().layoutIfNeeded();
    }
    UITableView& table() { return *screen->outlets().tableView.lock(); }
    UITextView& notes() { return *screen->outlets().presetDescriptionField.lock(); }
    static CGRect inWindow(const UIView& view) { return view.convert(view.bounds(), nullptr); }
    // The label's text lies on one line within its bounds.
    static void expectOneLineWithin(const UILabel& label) {
        const CGRect text = label.textRect(label.bounds(), label.numberOfLines());
        const CGFloat line = NSString("Ag").size({label.font(), std::nullopt, std::nullopt}).height;
        EXPECT_LE(text.width(), label.bounds().width()) << label.text();
        EXPECT_LE(text.height(), line + 0.5) << label.text();
    }

    std::shared_ptr<PresetsController> screen;
};

TEST_F(PresetsScreenLayoutTests, TheSilenceBannerCoversNeitherTheListNorTheNotes) {
    for (const bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "pad");
        showPresets(phone);
        const auto banner = app()->silenceBanner();
        ASSERT_NE(banner, nullptr);
        ASSERT_NE(banner->superview(), nullptr);
        const CGRect covered = inWindow(*banner);
        const CGRect firstRow = table().convert(table().rectForRow(IndexPath(0, 0)), nullptr);
        EXPECT_GE(firstRow.minY(), covered.maxY());
        EXPECT_TRUE(inWindow(table()).contains(firstRow)) << "the first row shows whole";
        EXPECT_GE(inWindow(notes()).minY(), covered.maxY());
        savePicture("presets_layout", phone ? "phone_silent" : "pad_silent");

        // Nothing over the panels: the list and the notes take the top back.
        const CGRect panels = inWindow(*container->topContainerView());
        container->setPanelInsets({});
        EXPECT_LT(inWindow(table()).minY() - panels.minY(), covered.height());
        EXPECT_LT(inWindow(notes()).minY() - panels.minY(), covered.height());
        TearDown();
        SetUp();
    }
}

TEST_F(PresetsScreenLayoutTests, ALongNameShowsOnOneLineOfTheDisplayAndOfItsRow) {
    ASSERT_EQ(std::string(longName).size(), 68u);
    for (const bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "pad");
        showPresets(phone);
        const auto display = container->displayLabel();
        ASSERT_NE(display->text().find(longName), std::string::npos) << display->text();
        expectOneLineWithin(*display);

        const auto row = std::dynamic_pointer_cast<PresetCell>(table().cellForRow(IndexPath(1, 0)));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->isSelected());
        const auto label = row->outlets().presetNameLabel.lock();
        EXPECT_EQ(label->text(), std::string("1: ") + longName);
        expectOneLineWithin(*label);
        EXPECT_LE(inWindow(*label).maxX(), inWindow(*row->outlets().duplicateButton.lock()).minX())
            << "clear of the row's buttons";
        savePicture("presets_layout", phone ? "phone_long_name" : "pad_long_name");
        TearDown();
        SetUp();
    }
}

}  // namespace
