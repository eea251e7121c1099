// The samples panel's scene and its sound cell: the waveforms listed by name, and the cell's look selected and not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CollectionViewCell.h"
#include "RenderProbe.h"
#include "SamplesController.h"
#include "SamplesScene.h"
#include "TunedWaveBundle.h"
#include "UILabel.h"

namespace {

// Checks the sound cell alone, with and without a label, and then the cells found inside the whole
// panel. The helper puts a label into the cell's content view, hands it over as the sound label
// and wakes the cell last, so that the label is already in place when the cell sets itself up. The
// panel test runs over a bundle of two waves, walks the view tree to collect the cells in shown
// order and compares their texts.
std::shared_ptr<CollectionViewCell> labelledCell() {
    auto cell = std::make_shared<CollectionViewCell>(NSCoder(CGRect(0, 0, 120, 40)));
    auto label = std::make_shared<UILabel>(CGRect(0, 0, 120, 40));
    cell->contentView()->addSubview(label);
    cell->setSoundLabel(label);
    cell->awakeFromNib();
    return cell;
}

TEST(CollectionViewCellTests, SelectionShowsTheSlateGroundAndAWhiteName) {
    auto cell = labelledCell();
    struct Step {
        bool selected;
        UIColor text;
        bool groundShown;
    };
    // The third step selects again after a deselection, so a ground that could not be brought back
    // would fail here.
    for (const Step& s : {Step{true, CollectionViewCell::selectedText, true},
                          Step{false, CollectionViewCell::unselectedText, false},
                          Step{true, CollectionViewCell::selectedText, true}}) {
        SCOPED_TRACE(s.selected ? "selected" : "deselected");
        cell->setSelected(s.selected);
        EXPECT_EQ(cell->isSelected(), s.selected);
        EXPECT_EQ(cell->soundLabel()->textColor(), s.text);
        // Drawn, the ground shows only while the cell is selected.
        const auto image = RenderProbe::render(*cell);
        EXPECT_EQ(cell->selectedBackgroundView()->superview().get(), s.groundShown ? cell.get() : nullptr);
        // Pixel (2, 2) lies near the corner of the 120 by 40 cell. Deselected it must be fully
        // transparent, so the cell may not paint a ground of its own.
        EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, 2, 2),
                                      s.groundShown ? CGColor{45.0 / 255, 50.0 / 255, 57.0 / 255, 1} : CGColor{0, 0, 0, 0}));
    }
    EXPECT_EQ(CollectionViewCell::unselectedText, UIColor::white(187.0 / 255, 1));
}

TEST(CollectionViewCellTests, WithoutALabelSelectionChangesOnlyTheState) {
    CollectionViewCell cell(NSCoder(CGRect(0, 0, 120, 40)));
    cell.awakeFromNib();
    cell.setSelected(true);
    EXPECT_TRUE(cell.isSelected());
    EXPECT_EQ(cell.soundLabel(), nullptr);
    cell.setSelected(false);
    EXPECT_FALSE(cell.isSelected());
}

TEST(SamplesSceneTests, ListsTheWaveformsByNameInTheBanksOrder) {
    // The folder, the extension and the " NOTE 36" part go, while the leading "01" stays.
    EXPECT_EQ(SamplesScene::waveformName("/a/tuned waves/01 Pure Sine NOTE 36.wav"), "01 Pure Sine");
    EXPECT_EQ(SamplesScene::waveformName("Plain.wav"), "Plain");

    // Sub B is given first although Sub A is expected first, so the order shown cannot simply be
    // the order given here.
    TunedWaveBundle bundle({{"Sub B NOTE 36.wav", 65.4, 0.1}, {"Sub A NOTE 33.wav", 55.0, 0.1}});
    auto panel = std::make_shared<SamplesController>();
    std::vector<std::string> shown;
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    std::vector<std::shared_ptr<UIView>> pending{panel->view()};
    while (!pending.empty()) {
        auto view = pending.back();
        pending.pop_back();
        if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view)) cells.push_back(cell);
        // Children are pushed last to first because the stack hands back the latest entry: the
        // first child is visited first, and the cells are collected in subview order.
        for (auto it = view->subviews().rbegin(); it != view->subviews().rend(); ++it) pending.push_back(*it);
    }
    panel->view()->layoutIfNeeded();
    for (const auto& cell : cells) {
        ASSERT_NE(cell->soundLabel(), nullptr);
        // The name fills its cell.
        EXPECT_EQ(cell->soundLabel()->convert(cell->soundLabel()->bounds(), cell.get()), cell->bounds());
        shown.push_back(cell->soundLabel()->text());
        EXPECT_FALSE(cell->isSelected());
        EXPECT_NE(cell->selectedBackgroundView(), nullptr);
        EXPECT_EQ(cell->soundLabel()->textColor(), CollectionViewCell::unselectedText);
    }
    // This also catches a panel without cells, for which the loop above would check nothing and
    // pass.
    EXPECT_EQ(shown, (std::vector<std::string>{"Sub A", "Sub B"}));
}

}  // namespace
