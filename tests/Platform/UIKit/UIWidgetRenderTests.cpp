/*
 * Builds one window of stock widgets, renders it to an image and probes single pixels for the dark
 * style's colours. The widgets are added, the table reloaded and the pop-over presented before the
 * render, as the probes see only what the tree holds then. The segment probes are worked out by
 * hand from the control's frame, so moving it means moving them; the pop-over's and the row's
 * positions are asked of the views.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BuildTreePaths.h"
#include "RenderProbe.h"
#include "UIAlertController.h"
#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UILabel.h"
#include "UIPopoverPresentationController.h"
#include "UISceneFixture.h"
#include "UISegmentedControl.h"
#include "UITableView.h"
#include "UITableViewCellReorderControl.h"
#include "UITextField.h"

namespace {

class Rows : public UITableViewDataSource {
public:
    int numberOfRows(UITableView&, int) override { return 4; }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCell("MIDICell");
        cell->textLabel()->setText("Source " + std::to_string(p.row + 1));
        // Set for every row, none as well as the checkmark, since a reused cell could keep the
        // mark of an earlier row. Row 1, titled Source 2, has it.
        cell->setAccessoryType(p.row == 1 ? UITableViewCell::AccessoryType::checkmark : UITableViewCell::AccessoryType::none);
        return cell;
    }
    bool canMoveRow(UITableView&, const IndexPath&) override { return true; }
};

using UIWidgetRenderTests = UISceneFixture;

// The stock widgets together, written as a PNG under the build tree for a look by eye, with the colours that
// matter probed.
TEST_F(UIWidgetRenderTests, StockWidgetsDrawInTheDarkStyle) {
    rootView()->setBackgroundColor(UIDarkStyle::background);
    auto label = std::make_shared<UILabel>(CGRect(20, 20, 200, 30));
    label->setText("Velocity");
    auto button = std::make_shared<UIButton>(CGRect(20, 60, 120, 40));
    button->setTitle("Save");
    button->setBackgroundColor(UIDarkStyle::surface);
    button->layer().setCornerRadius(6);
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(UIDarkStyle::tint.cgColor());
    auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"64", "128", "256", "512"});
    segments->setFrame({20, 120, 320, 32});
    segments->setSelectedSegmentIndex(1);
    auto field = std::make_shared<UITextField>(CGRect(20, 170, 240, 34));
    field->setPlaceholder("Preset name");
    // Held here so that the data source outlives the render, whether or not the table keeps it.
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(CGRect(400, 20, 360, 180));
    table->registerCell("MIDICell", [] { return std::make_shared<UITableViewCell>(); });
    table->setDataSource(rows);
    table->setEditing(true);
    for (auto v : std::vector<std::shared_ptr<UIView>>{label, button, segments, field, table}) rootView()->addSubview(v);
    table->reloadData();

    auto popover = std::make_shared<UIViewController>();
    popover->setModalPresentationStyle(UIModalPresentationStyle::popover);
    popover->setPreferredContentSize({240, 140});
    auto anchor = std::make_shared<UIView>(CGRect(560, 300, 40, 20));
    rootView()->addSubview(anchor);
    popover->popoverPresentationController()->setSourceView(anchor);
    // With no background of its own, the view lets the probe at its middle read the pop-over's
    // colour behind it.
    popover->view()->setBackgroundColor(std::nullopt);
    root->present(popover, false);

    auto image = RenderProbe::render(*window);
    RenderProbe::writePNG(*image, (std::filesystem::path(SX_TEST_BINARY_DIR) / "UIStockWidgets.png").string());
    // The selected segment is raised; the others sit on the control's surface.
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, 20 + 80 + 6, 125), UIDarkStyle::raised.cgColor()));
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, 20 + 240 + 6, 125), UIDarkStyle::surface.cgColor()));
    // The pop-over hangs below its anchor in the default pop-over colour.
    const CGRect pop = popover->popoverPresentationController()->frameOfPresentedView();
    // The anchor spans y 300 to 320, so a top edge beyond 320 lies below it.
    EXPECT_GT(pop.minY(), 320);
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, int(pop.midX()), int(pop.midY())), UIDarkStyle::surface.cgColor()));
    // Editing rows show the red delete control.
    const CGRect firstRow = table->convert(table->rectForRow({0, 0}), nullptr);
    // The row's rectangle was converted to window coordinates, which the image's pixels follow;
    // the probe sits at the row's left end.
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, int(firstRow.minX()) + 14, int(firstRow.midY()) - 4),
                                  UIDarkStyle::destructive.cgColor()));
}

}  // namespace
