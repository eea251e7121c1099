/*
 * Keeps the row positions, the cells on screen and the touch in progress for a scrolling list. A
 * reload asks the data source and delegate for counts and heights and stores them in rows_; layout
 * then compares rows_ with the bounds, recycling cells that left and asking for those that came
 * in. Scrolling moves the bounds' origin and so runs through the same layout. A touch starts as
 * pending and becomes a tap, scroll, swipe or reorder; deletes and moves are handed to the data
 * source, which owns the data.
 */
#include "UITableView.h"

#include <algorithm>
#include <cmath>

#include "UIBezierPath.h"
#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UITableViewCellReorderControl.h"
#include "UITouch.h"

namespace {
// A touch must travel farther than this to stop being a tap; exactly 8 is still a tap.
constexpr CGFloat dragThreshold = 8;
// Net leftward travel, measured when the finger lifts, that offers to delete the row; exactly 40
// is enough.
constexpr CGFloat swipeDistance = 40;
}  // namespace

UITableView::UITableView(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIDarkStyle::background);
    setClipsToBounds(true);
    separatorColor_ = UIDarkStyle::separator;
}

// MARK: Cells

void UITableView::registerCell(const std::string& identifier, CellFactory factory) {
    prototypes_[identifier] = std::move(factory);
}

// Takes the cell recycled last, if there is one, and otherwise builds one from the prototype.
// prepareForReuse runs just for recycled cells and awakeFromNib just for new ones.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier) {
    auto& pool = reusable_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = prototypes_.find(identifier);
    if (it == prototypes_.end() || !it->second) return nullptr;
    auto cell = it->second();
    if (!cell) return nullptr;
    // recycle files the cell under this identifier; without it the cell would be dropped instead
    // of reused.
    cell->setReuseIdentifier(identifier);
    cell->awakeFromNib();
    return cell;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRow(const IndexPath& indexPath) {
    // Layout first, so that visible_ matches the current rows and offset before the lookup.
    layoutIfNeeded();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() {
    layoutIfNeeded();
    std::vector<std::shared_ptr<UITableViewCell>> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

// The point is in the table's own coordinates, which include the scroll offset; its x plays no
// part.
std::optional<IndexPath> UITableView::indexPathForRow(CGPoint point) {
    layoutIfNeeded();
    if (auto r = rowAt(point.y)) return r->path;
    return std::nullopt;
}

std::optional<IndexPath> UITableView::indexPath(const UITableViewCell& cell) const {
    for (const auto& [p, c] : visible_)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

// MARK: Data

void UITableView::rebuildRows() {
    rows_.clear();
    auto source = dataSource();
    auto del = delegate();
    if (!source) return;
    // Rows are stacked without gaps across sections: heights 44, 44 and 60 give y 0, 44 and 88,
    // and a content height of 148.
    CGFloat y = 0;
    const int sections = std::max(0, source->numberOfSections(*this));
    for (int s = 0; s < sections; ++s) {
        const int count = std::max(0, source->numberOfRows(*this, s));
        for (int r = 0; r < count; ++r) {
            CGFloat h = del ? del->heightForRow(*this, {r, s}) : -1;
            if (h < 0) h = rowHeight_;
            rows_.push_back({{r, s}, y, h});
            y += h;
        }
    }
}

void UITableView::reloadData() {
    for (auto& [p, cell] : visible_) recycle(cell);
    visible_.clear();
    confirmingDelete_.reset();
    // Cleared before the data source and delegate are asked: a delegate that calls contentSize or
    // rectForRow while giving heights would otherwise start another reload, and so would the
    // layout at the end.
    needsReload_ = false;
    rebuildRows();
    // The selection is kept by index path, not by content: row 3 stays selected as long as the
    // section still has a row 3, whatever it now shows.
    if (selected_ && !row(*selected_)) selected_.reset();
    setNeedsLayout();
    setNeedsDisplay();
    layoutIfNeeded();
}

int UITableView::numberOfSections() {
    auto source = dataSource();
    return source ? std::max(0, source->numberOfSections(*this)) : 0;
}

int UITableView::numberOfRows(int section) {
    auto source = dataSource();
    // The data source is not asked about a section outside its own range.
    return source && section >= 0 && section < numberOfSections() ? std::max(0, source->numberOfRows(*this, section)) : 0;
}

// The paths are ignored and everything is read anew, so the data source must have changed its data
// before either call.
void UITableView::deleteRows(const std::vector<IndexPath>&) { reloadData(); }
void UITableView::insertRows(const std::vector<IndexPath>&) { reloadData(); }

// An unknown row gives the zero rectangle, which scrollToRow takes as nothing to do.
CGRect UITableView::rectForRow(const IndexPath& indexPath) {
    if (needsReload_) reloadData();
    if (auto r = row(indexPath)) return {0, r->y, bounds().width(), r->height};
    return CGRect::zero();
}

// The bottom edge belongs to the next row: with rows of 44, y 44 is in the second. The pointer
// returned is good until rows_ is rebuilt.
const UITableView::Row* UITableView::rowAt(CGFloat y) const {
    for (const auto& r : rows_)
        if (y >= r.y && y < r.y + r.height) return &r;
    return nullptr;
}

const UITableView::Row* UITableView::row(const IndexPath& p) const {
    for (const auto& r : rows_)
        if (r.path == p) return &r;
    return nullptr;
}

void UITableView::recycle(const std::shared_ptr<UITableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->hideDeleteConfirmation();
    // A cell without an identifier is not pooled, as no dequeue could ask for it.
    if (!cell->reuseIdentifier().empty()) reusable_[cell->reuseIdentifier()].push_back(cell);
}

void UITableView::configure(UITableViewCell& cell, const IndexPath& path) {
    auto source = dataSource();
    const bool movable = editing_ && source && source->canMoveRow(*this, path);
    auto del = delegate();
    // The delete control needs editing mode, the data source's consent and, when there is a
    // delegate, the remove style from it.
    const bool deletable = editing_ && source && source->canEditRow(*this, path) &&
                           (!del || del->editingStyleForRow(*this, path) == UITableViewCell::EditingStyle::remove);
    cell.setEditing(editing_, movable, deletable);
    cell.setSeparatorColor(separatorColor_);
    cell.setSelected(selected_ == path, false);
}

// MARK: Layout

void UITableView::layoutSubviews() {
    // reloadData ends by asking for a layout itself, so this pass has nothing left to do.
    if (needsReload_) {
        reloadData();
        return;
    }
    auto source = dataSource();
    auto del = delegate();
    // The bounds' origin is the scroll offset, so this rectangle and the rows share coordinates.
    const CGRect visibleRect = bounds();
    // Drop cells that scrolled out; make the ones that came in.
    for (auto it = visible_.begin(); it != visible_.end();) {
        const Row* r = row(it->first);
        // A row that merely touches an edge counts as hidden: at offset 44 a row from 0 to 44 is
        // dropped.
        if (!r || r->y + r->height <= visibleRect.minY() || r->y >= visibleRect.maxY()) {
            // The dragged cell stays even when its row has scrolled out, since the touch still
            // moves it.
            if (gesture_ == Gesture::reordering && touchRow_ == it->first) { ++it; continue; }
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& r : rows_) {
        if (r.y + r.height <= visibleRect.minY() || r.y >= visibleRect.maxY()) continue;
        // Makes an empty slot when the row has no cell yet; it is erased again below if the data
        // source gives none, so visible_ keeps no null from here.
        auto& cell = visible_[r.path];
        if (!cell) {
            cell = source ? source->cellForRow(*this, r.path) : nullptr;
            if (!cell) {
                visible_.erase(r.path);
                continue;
            }
            // The table's own state goes on after the data source has filled the cell, and
            // willDisplay comes last so that the delegate can override both.
            configure(*cell, r.path);
            if (del) del->willDisplay(*this, *cell, r.path);
            // Index 0 puts new cells behind the other subviews, so they don't cover a row being
            // dragged.
            insertSubview(cell, 0);
        }
        // The dragged cell follows the finger; setting its frame here would snap it back to its
        // slot.
        if (!(gesture_ == Gesture::reordering && touchRow_ == r.path))
            cell->setFrame({0, r.y, visibleRect.width(), r.height});
    }
}

void UITableView::setSeparatorColor(std::optional<UIColor> c) {
    separatorColor_ = c;
    for (auto& [p, cell] : visible_) cell->setSeparatorColor(c);
}

// MARK: Selection

void UITableView::selectRow(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position) {
    layoutIfNeeded();
    if (selected_)
        if (auto cell = cellForRow(*selected_)) cell->setSelected(false, animated);
    // A missing or unknown path clears the selection.
    selected_ = indexPath && row(*indexPath) ? indexPath : std::nullopt;
    if (!selected_) return;
    // Here none means don't scroll at all, whereas scrollToRow itself takes none as the shortest
    // scroll that shows the row.
    if (position != ScrollPosition::none) scrollToRow(*selected_, position, animated);
    // Looked up after scrolling, as the row may have had no cell before; it still has none if it
    // is off screen, and configure then marks it when it appears.
    if (auto cell = cellForRow(*selected_)) cell->setSelected(true, animated);
}

void UITableView::deselectRow(const IndexPath& indexPath, bool animated) {
    if (selected_ != indexPath) return;
    selected_.reset();
    if (auto cell = cellForRow(indexPath)) cell->setSelected(false, animated);
}

// MARK: Scrolling

CGSize UITableView::contentSize() {
    if (needsReload_) reloadData();
    const CGFloat h = rows_.empty() ? 0 : rows_.back().y + rows_.back().height;
    return {bounds().width(), h};
}

void UITableView::setContentOffset(CGPoint offset, bool) {
    // Scrolling changes the bounds' origin and keeps their size; the layout below runs at once, so
    // the cells of the new range are there on return.
    setBounds({offset, bounds().size});
    setNeedsLayout();
    setNeedsDisplay();
    layoutIfNeeded();
}

void UITableView::scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated) {
    const CGRect r = rectForRow(indexPath);
    if (r.isEmpty()) return;
    const CGFloat h = bounds().height();
    CGFloat y = contentOffset().y;
    switch (position) {
        case ScrollPosition::top: y = r.minY(); break;
        case ScrollPosition::middle: y = r.midY() - h / 2; break;
        case ScrollPosition::bottom: y = r.maxY() - h; break;
        case ScrollPosition::none:
            // With height 400 and offset 100, a row from 80 to 124 gives 80, one from 480 to 524
            // gives 124, and one from 200 to 244 leaves the offset alone.
            if (r.minY() < y) y = r.minY();
            else if (r.maxY() > y + h) y = r.maxY() - h;
            break;
    }
    // Keeps the offset within the content. When all rows fit, the upper limit is 0, so the table
    // stays at the top.
    y = std::clamp(y, 0.0, std::max(0.0, contentSize().height - h));
    setContentOffset({0, y}, animated);
}

bool UITableView::scrollWheel(CGFloat deltaX, CGFloat deltaY) {
    const CGFloat maxY = contentSize().height - bounds().height();
    if (maxY <= 0 || deltaY == 0) return UIView::scrollWheel(deltaX, deltaY);
    // The wheel is used up without effect here, as a scroll would shift the rows under the finger.
    if (gesture_ == Gesture::swiping || gesture_ == Gesture::reordering) return true;
    // As a touch elsewhere does, scrolling takes back the offer to delete.
    withdrawDeleteOffer();
    const CGFloat y = std::clamp(contentOffset().y + deltaY, 0.0, maxY);
    if (y != contentOffset().y) setContentOffset({contentOffset().x, y});
    return true;
}

// MARK: Editing

void UITableView::setEditing(bool editing, bool) {
    if (editing == editing_) return;
    editing_ = editing;
    confirmingDelete_.reset();
    // Rows off screen need nothing now: configure runs when layout makes their cells.
    for (auto& [p, cell] : visible_) configure(*cell, p);
}

void UITableView::withdrawDeleteOffer() {
    if (!confirmingDelete_) return;
    if (auto cell = cellForRow(*confirmingDelete_)) cell->hideDeleteConfirmation();
    confirmingDelete_.reset();
}

void UITableView::commitDelete(const IndexPath& path) {
    confirmingDelete_.reset();
    if (auto cell = cellForRow(path)) cell->hideDeleteConfirmation();
    // Keeps the table alive through commit, where the data source may let go of its last owner.
    // The table removes no row itself; the data source must change its data and then the table.
    auto keep = shared_from_this();
    if (auto source = dataSource()) source->commit(*this, UITableViewCell::EditingStyle::remove, path);
}

// MARK: Touches

void UITableView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // One touch is followed at a time; others are ignored until it ends or is cancelled.
    if (touch_ || touches.empty()) return;
    touch_ = *touches.begin();
    touchStart_ = touch_->location(this);
    offsetStart_ = contentOffset();
    touchRow_.reset();
    dragTarget_.reset();
    gesture_ = Gesture::pending;
    if (auto r = rowAt(touchStart_.y)) touchRow_ = r->path;

    if (confirmingDelete_ && touchRow_ != confirmingDelete_) {
        // A touch elsewhere takes back the offer to delete.
        withdrawDeleteOffer();
        // With no gesture set, the rest of this touch neither scrolls nor selects.
        gesture_ = Gesture::none;
        return;
    }
    if (!touchRow_) return;
    auto cell = cellForRow(*touchRow_);
    if (!cell) return;
    const CGPoint inCell = touch_->location(cell.get());
    // The handle is tested first, then the delete control; just a touch on neither highlights the
    // row.
    if (auto handle = cell->reorderControl(); handle && handle->frame().contains(inCell)) {
        gesture_ = Gesture::reordering;
        dragTarget_ = touchRow_;
        bringSubviewToFront(cell);
        return;
    }
    if (cell->deleteControlRect().contains(inCell)) {
        const IndexPath path = *touchRow_;
        confirmingDelete_ = path;
        // The callback holds the table weakly, so it doesn't keep the table alive and does nothing
        // once it is gone. The path is copied because touchRow_ changes with the next touch.
        std::weak_ptr<UIView> weak = weak_from_this();
        cell->showDeleteConfirmation([weak, path] {
            if (auto self = std::static_pointer_cast<UITableView>(weak.lock())) self->commitDelete(path);
        });
        gesture_ = Gesture::none;
        return;
    }
    if (allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_)) cell->setHighlighted(true, false);
}

void UITableView::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (!touch_ || !touches.contains(touch_)) return;
    const CGPoint p = touch_->location(this);
    const CGFloat dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
    // Scrolling moves the bounds, so measure the drag in the window's terms.
    const CGFloat windowDy = touch_->location(nullptr).y - touch_->previousLocation(nullptr).y;
    if (gesture_ == Gesture::pending && std::hypot(dx, dy) > dragThreshold) {
        if (touchRow_)
            if (auto cell = cellForRow(*touchRow_)) cell->setHighlighted(false, false);
        // Decided once per touch. A move of (-9, 2) is a swipe outside editing; (-6, 6) is a tie
        // and scrolls, as do moves to the right.
        gesture_ = std::abs(dx) > std::abs(dy) && dx < 0 && !editing_ ? Gesture::swiping : Gesture::scrolling;
    }
    if (gesture_ == Gesture::scrolling) {
        const CGFloat maxY = std::max(0.0, contentSize().height - bounds().height());
        // The content follows the finger: moving 10 down takes the offset from 100 to 90.
        setContentOffset({0, std::clamp(contentOffset().y - windowDy, 0.0, maxY)});
    } else if (gesture_ == Gesture::reordering && touchRow_) {
        auto cell = visible_[*touchRow_];
        if (cell) cell->setCenter({cell->center().x, std::clamp(p.y, 0.0, contentSize().height)});
        // The row lands where the finger is, within the same section.
        const Row* over = rowAt(std::clamp(p.y, 0.0, std::max(0.0, contentSize().height - 1)));
        // Over another section the last target is kept. The 1 taken off the height above keeps a
        // finger at the very bottom within the last row, as rowAt excludes the bottom edge.
        if (over && over->path.section == touchRow_->section) dragTarget_ = over->path;
    }
}

void UITableView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (!touch_ || !touches.contains(touch_)) return;
    // The delegate calls below may release the table's last owner.
    auto keep = shared_from_this();
    const Gesture gesture = gesture_;
    const CGPoint p = touch_->location(this);
    if (gesture == Gesture::reordering) return endDrag(true);
    touch_.reset();
    gesture_ = Gesture::none;
    if (!touchRow_) return;
    auto cell = cellForRow(*touchRow_);
    if (cell) cell->setHighlighted(false, false);
    if (gesture == Gesture::swiping) {
        auto source = dataSource();
        // Just the start and end points count, so a swipe that is moved back before lifting offers
        // nothing.
        if (touchStart_.x - p.x >= swipeDistance && cell && source && source->canEditRow(*this, *touchRow_)) {
            const IndexPath path = *touchRow_;
            confirmingDelete_ = path;
            std::weak_ptr<UIView> weak = weak_from_this();
            cell->showDeleteConfirmation([weak, path] {
                if (auto self = std::static_pointer_cast<UITableView>(weak.lock())) self->commitDelete(path);
            });
        }
        return;
    }
    // A touch still pending never passed dragThreshold, so it is a tap; the rest have had their
    // effect already.
    if (gesture != Gesture::pending || !allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    auto del = delegate();
    if (del && !del->canFocusRow(*this, *touchRow_)) return;
    const IndexPath path = *touchRow_;
    if (selected_ && *selected_ != path) {
        // A copy is needed: deselectRow takes its path by reference and resets selected_ before
        // using it again. Tapping the selected row skips this block but still reports
        // didSelectRow.
        const IndexPath old = *selected_;
        deselectRow(old, false);
        if (del) del->didDeselectRow(*this, old);
    }
    selectRow(path, false, ScrollPosition::none);
    if (del) del->didSelectRow(*this, path);
}

void UITableView::touchesCancelled(const UITouchSet& touches, UIEvent*) {
    if (!touch_ || !touches.contains(touch_)) return;
    // Ends the drag without a move; the reload in endDrag puts the cell back in its slot.
    if (gesture_ == Gesture::reordering) return endDrag(false);
    if (touchRow_)
        if (auto cell = cellForRow(*touchRow_)) cell->setHighlighted(false, false);
    touch_.reset();
    gesture_ = Gesture::none;
}

void UITableView::endDrag(bool commit) {
    // The touch state is cleared before the data source and the reload run, so that layout treats
    // the dragged row like the others again.
    touch_.reset();
    gesture_ = Gesture::none;
    const auto from = touchRow_, to = dragTarget_;
    touchRow_.reset();
    dragTarget_.reset();
    auto source = dataSource();
    if (commit && from && to && *from != *to && source) {
        // The selection travels with its row.
        if (selected_ == from) selected_ = to;
        else if (selected_ && selected_->section == from->section) {
            // Rows between the two places shift by one. With row 2 selected, moving row 0 to 3
            // makes it row 1, and moving row 4 to 1 makes it row 3.
            if (from->row < selected_->row && to->row >= selected_->row) selected_->row -= 1;
            else if (from->row > selected_->row && to->row <= selected_->row) selected_->row += 1;
        }
        // The data source must reorder its data in this call, because the reload below reads it
        // afresh.
        source->moveRow(*this, *from, *to);
    }
    reloadData();
}
