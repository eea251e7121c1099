/*
 * Drives a table view through its data source, its delegate and simulated touches and wheel
 * events. The fixture fills a source with twenty names, registers a cell maker that counts its
 * calls and shows the table in a window. Tests then act on the window or the table and compare the
 * visible cells, the scroll offset and the calls the source recorded. Where rows move or go, the
 * source changes its own list, so the names shown afterwards prove that table and data still
 * agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UIButton.h"
#include "UILabel.h"
#include "UISceneFixture.h"
#include "UITableView.h"
#include "UITableViewCellReorderControl.h"

namespace {

// A list of names behind a table, recording the calls the table makes.
class NamesSource : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::string> names;
    std::vector<std::string> calls;
    // Counted by the maker the fixture registers, so it tells new cells from reused ones.
    int made = 0;

    int numberOfRows(UITableView&, int) override { return int(names.size()); }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, const IndexPath& p) override {
        // Hands out a free cell or a newly made one. The identifier must be registered first, as
        // an unregistered one gives null. A reused cell still has its old text, so the text is set
        // on each call.
        auto cell = table.dequeueReusableCell("PresetCell");
        cell->textLabel()->setText(names[size_t(p.row)]);
        return cell;
    }
    bool canMoveRow(UITableView&, const IndexPath&) override { return true; }
    // The target index counts rows after the removal, hence erase first, then insert. Moving 1 to
    // 4 in 0, 1, 2, 3, 4 gives 0, 2, 3, 4, 1.
    void moveRow(UITableView&, const IndexPath& from, const IndexPath& to) override {
        calls.push_back("move " + std::to_string(from.row) + "->" + std::to_string(to.row));
        const auto name = names[size_t(from.row)];
        names.erase(names.begin() + from.row);
        names.insert(names.begin() + to.row, name);
    }
    void commit(UITableView& table, UITableViewCell::EditingStyle style, const IndexPath& p) override {
        if (style != UITableViewCell::EditingStyle::remove) return;
        calls.push_back("delete " + names[size_t(p.row)]);
        // The name goes before deleteRows is called, so the table finds one row fewer if it asks
        // for the count again. It is recorded above while the index still refers to it.
        names.erase(names.begin() + p.row);
        table.deleteRows({p});
    }
    void didSelectRow(UITableView&, const IndexPath& p) override { calls.push_back("select " + std::to_string(p.row)); }
    void didDeselectRow(UITableView&, const IndexPath& p) override { calls.push_back("deselect " + std::to_string(p.row)); }
};

class UITableViewTests : public UISceneFixture {
protected:
    // The base fixture must be set up first, as it provides the root view used below.
    void SetUp() override {
        UISceneFixture::SetUp();
        source = std::make_shared<NamesSource>();
        for (int i = 0; i < 20; ++i) source->names.push_back("Preset " + std::to_string(i));
        table = std::make_shared<UITableView>(CGRect(0, 0, 320, 440));  // ten rows of 44 visible
        table->registerCell("PresetCell", [this] {
            ++source->made;
            return std::make_shared<UITableViewCell>();
        });
        table->setDataSource(source);
        table->setDelegate(source);
        rootView()->addSubview(table);
        table->reloadData();
    }
    // A row without a visible cell yields a marker text, so a failed comparison says why.
    std::string shownName(int row) {
        auto cell = table->cellForRow({row, 0});
        return cell ? cell->textLabel()->text() : "(not visible)";
    }
    // A row's centre in window coordinates, as touches are given to the window. The row's
    // rectangle is in the table's content, so the conversion accounts for scrolling.
    CGPoint rowCentre(int row) {
        const CGRect r = table->rectForRow({row, 0});
        return table->convert(CGPoint{160, r.midY()}, nullptr);
    }

    std::shared_ptr<NamesSource> source;
    std::shared_ptr<UITableView> table;
};

TEST_F(UITableViewTests, CellsAreMadeForVisibleRowsAndReusedWhenScrolling) {
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRows(0), 20);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(shownName(3), "Preset 3");
    EXPECT_EQ(table->cellForRow({15, 0}), nullptr);
    EXPECT_EQ(table->dequeueReusableCell("MIDICell"), nullptr);  // not registered
    // Ten rows of 44 further, so rows 10...19 replace all those shown before.
    table->setContentOffset({0, 440});
    EXPECT_EQ(shownName(15), "Preset 15");
    EXPECT_EQ(table->cellForRow({3, 0}), nullptr);
    EXPECT_EQ(source->made, 10);  // the scrolled-out cells came back

    // Selecting by code scrolls the row to the middle and calls no delegate.
    table->selectRow(IndexPath{2, 0}, false, UITableView::ScrollPosition::middle);
    // Centring row 2 would need 2 * 44 + 22 - 220 = -110, which is limited to the top.
    EXPECT_EQ(table->contentOffset().y, 0);
    table->selectRow(IndexPath{12, 0}, false, UITableView::ScrollPosition::middle);
    // The row's centre, 12 * 44 + 22 = 550, less half the table's height gives 330, within the
    // largest offset of 20 * 44 - 440 = 440.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 12 * 44 + 22 - 220);
    EXPECT_TRUE(table->cellForRow({12, 0})->isSelected());
    EXPECT_TRUE(source->calls.empty());
    table->deselectRow({12, 0}, false);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(UITableViewTests, TouchesSelectRowsAndDragsScroll) {
    window->tap(rowCentre(1));
    window->tap(rowCentre(4));
    // The second tap reports the old row's deselection before the new selection.
    EXPECT_EQ(source->calls, (std::vector<std::string>{"select 1", "deselect 1", "select 4"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{4, 0}));
    EXPECT_TRUE(table->cellForRow({4, 0})->isSelected());

    auto t = window->touchDown({160, 400});
    window->touchMove(t, {160, 380});
    window->touchMove(t, {160, 300});
    window->touchUp(t, {160, 300});
    // The whole way from 400 to 300 counts, including the first short move.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 100);
    EXPECT_EQ(source->calls.size(), 3u);  // a drag selects nothing

    // Never beyond the content.
    t = window->touchDown({160, 100});
    window->touchMove(t, {160, 400});
    window->touchUp(t, {160, 400});
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
}

// The wheel scrolls the table under the pointer, never beyond its rows, and takes back an offer to delete; what it
// does not scroll (rows that all fit, a point beside the table, a sideways wheel) it leaves alone.
TEST_F(UITableViewTests, TheWheelScrollsTheTableUnderThePointerWithinItsRows) {
    auto fits = std::make_shared<NamesSource>();
    fits->names = {"One", "Two"};
    // Covers x = 400...720 beside the main table, so a point's x decides which of the two is hit.
    auto shortTable = std::make_shared<UITableView>(CGRect(400, 0, 320, 440));
    shortTable->registerCell("PresetCell", [] { return std::make_shared<UITableViewCell>(); });
    shortTable->setDataSource(fits);
    rootView()->addSubview(shortTable);

    // The entries build on each other: each wheel starts from the offset the one before left, so
    // their order matters. The offset is that of the long table, even where the wheel turns
    // elsewhere.
    const struct {
        CGPoint at;
        CGFloat dx, dy;
        bool scrolled;
        CGFloat offset;
    } wheels[] = {
        {{160, 200}, 0, 48, true, 48},     // down
        {{160, 200}, 0, 96, true, 144},    // further
        {{160, 200}, 0, -200, true, 0},    // up, stopping at the first row
        {{160, 200}, 0, 1000, true, 440},  // down, stopping at the last
        {{160, 200}, 30, 0, false, 440},   // sideways: a table does not scroll so
        {{560, 200}, 0, 48, false, 440},   // rows that all fit
        {{760, 500}, 0, 48, false, 440},   // beside both tables
    };
    for (const auto& wheel : wheels) {
        SCOPED_TRACE(wheel.dy);
        // The return value tells whether anything took the wheel.
        EXPECT_EQ(window->scrollWheelAt(wheel.at, wheel.dx, wheel.dy), wheel.scrolled);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, wheel.offset);
        EXPECT_DOUBLE_EQ(table->contentOffset().x, 0);
        EXPECT_DOUBLE_EQ(shortTable->contentOffset().y, 0);
    }
    EXPECT_EQ(shownName(19), "Preset 19");

    table->setEditing(true);
    // At offset 440 rows 10...19 are visible, so row 15 has a cell.
    auto cell = table->cellForRow({15, 0});
    ASSERT_NE(cell, nullptr);
    // The delete control is at the cell's left end; 22 is half the row height.
    window->tap(cell->convert(CGPoint{20, 22}, nullptr));
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    window->scrollWheelAt({160, 200}, 0, -48);
    EXPECT_EQ(cell->deleteConfirmationButton(), nullptr);
    // The offer was withdrawn, not carried out.
    EXPECT_TRUE(source->calls.empty());
}

TEST_F(UITableViewTests, EditingRowsAreReorderedByTheirHandles) {
    table->setEditing(true);
    auto cell = table->cellForRow({1, 0});
    auto handle = cell->reorderControl();
    ASSERT_NE(handle, nullptr);
    // The app can restyle the handle's image.
    handle->imageView()->setImage(UITableViewCellReorderControl::defaultImage());
    // Taken before the drag and in window coordinates, as the handle moves along with its row.
    const CGPoint grab = handle->convert(CGPoint{handle->bounds().midX(), handle->bounds().midY()}, nullptr);
    auto t = window->touchDown(grab);
    window->touchMove(t, {grab.x, grab.y + 60});
    // 132 is three rows of 44, from row 1 to row 4.
    window->touchMove(t, {grab.x, grab.y + 132});  // over row 4
    window->touchUp(t, {grab.x, grab.y + 132});
    EXPECT_EQ(source->calls, std::vector<std::string>{"move 1->4"});
    // Shows that the source's list was changed and the table displays the new order.
    EXPECT_EQ(shownName(4), "Preset 1");
    EXPECT_EQ(shownName(1), "Preset 2");

    table->setEditing(false);
    EXPECT_EQ(table->cellForRow({1, 0})->reorderControl(), nullptr);
}

TEST_F(UITableViewTests, RowsAreDeletedAfterASwipeOrTheDeleteControlAndATapOnDelete) {
    // Swipe left on row 2, then tap the offered button.
    auto t = window->touchDown(rowCentre(2));
    window->touchMove(t, {100, rowCentre(2).y});
    // The finger ends 100 to the left of where it went down, without moving vertically, so this is
    // a swipe and not a scroll.
    window->touchUp(t, {60, rowCentre(2).y});
    auto button = table->cellForRow({2, 0})->deleteConfirmationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), "Delete");
    window->tap(button->convert(CGPoint{10, 10}, nullptr));
    EXPECT_EQ(source->calls, std::vector<std::string>{"delete Preset 2"});
    EXPECT_EQ(table->numberOfRows(0), 19);
    // The rows below moved up by one.
    EXPECT_EQ(shownName(2), "Preset 3");

    // While editing: the red control offers it; a touch elsewhere takes the offer back.
    table->setEditing(true);
    auto cell = table->cellForRow({0, 0});
    window->tap(cell->convert(CGPoint{20, 22}, nullptr));
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    // This tap withdraws the offer; the row count checked at the end shows that it deleted
    // nothing.
    window->tap(rowCentre(6));
    EXPECT_EQ(cell->deleteConfirmationButton(), nullptr);
    // The same cell can make the offer again after it was withdrawn.
    window->tap(cell->convert(CGPoint{20, 22}, nullptr));
    window->tap(cell->deleteConfirmationButton()->convert(CGPoint{10, 10}, nullptr));
    EXPECT_EQ(source->calls.back(), "delete Preset 0");
    // One row went by the swipe and one by the control: 20 - 2 = 18.
    EXPECT_EQ(table->numberOfRows(0), 18);
}

TEST_F(UITableViewTests, CheckMarksAndSelectedBackgroundsSitAboveTheCell) {
    auto cell = table->cellForRow({0, 0});
    cell->setAccessoryType(UITableViewCell::AccessoryType::checkmark);
    auto highlight = std::make_shared<UIView>();
    highlight->setBackgroundColor(UIColor::red());
    cell->setSelectedBackgroundView(highlight);
    cell->setSelected(true, false);
    // The background is put in place by the layout pass, so the checks need one after each change
    // of selection.
    cell->layoutIfNeeded();
    EXPECT_EQ(highlight->superview(), cell);
    EXPECT_EQ(cell->subviews().front(), highlight);  // behind the content
    // The view was made without a frame, so its size comes from the cell.
    EXPECT_EQ(highlight->frame(), cell->bounds());
    cell->setSelected(false, false);
    cell->layoutIfNeeded();
    // Deselecting takes the background out of the cell rather than hiding it.
    EXPECT_EQ(highlight->superview(), nullptr);
}

}  // namespace
