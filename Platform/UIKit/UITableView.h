#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IndexPath.h"
#include "UITableViewCell.h"
#include "UIView.h"

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSections(UITableView&) { return 1; }
    virtual int numberOfRows(UITableView&, int section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRow(UITableView&, const IndexPath&) = 0;
    virtual bool canEditRow(UITableView&, const IndexPath&) { return true; }
    virtual bool canMoveRow(UITableView&, const IndexPath&) { return false; }
    // The user dragged a row from `from` to `to`; the table already shows it there.
    virtual void moveRow(UITableView&, const IndexPath&, const IndexPath&) {}
    // The user confirmed deleting (or inserting) a row; the data source updates its data and the table.
    virtual void commit(UITableView&, UITableViewCell::EditingStyle, const IndexPath&) {}
};

class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;
    // A negative height means the table's rowHeight.
    virtual CGFloat heightForRow(UITableView&, const IndexPath&) { return -1; }
    virtual void willDisplay(UITableView&, UITableViewCell&, const IndexPath&) {}
    virtual void didSelectRow(UITableView&, const IndexPath&) {}
    virtual void didDeselectRow(UITableView&, const IndexPath&) {}
    virtual bool canFocusRow(UITableView&, const IndexPath&) { return true; }
    virtual UITableViewCell::EditingStyle editingStyleForRow(UITableView&, const IndexPath&) {
        return UITableViewCell::EditingStyle::remove;
    }
};

// A scrolling list of rows in sections, made of cells from the data source (reusable by identifier, from
// registered prototypes). Touches select rows, scroll by dragging, delete after a leftward swipe (or the delete
// control while editing) and a tap on "Delete", and reorder rows by their handles while editing. The mouse wheel
// and the touchpad scroll it too.
class UITableView : public UIView {
public:
    enum class ScrollPosition { none, top, middle, bottom };
    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;

    explicit UITableView(const CGRect& frame = CGRect::zero());

    void setDataSource(std::weak_ptr<UITableViewDataSource> d) { dataSource_ = std::move(d); setNeedsReload(); }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> d) { delegate_ = std::move(d); setNeedsReload(); }
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }

    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat h) { rowHeight_ = h; setNeedsReload(); }
    std::optional<UIColor> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<UIColor> c);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }

    // MARK: Cells
    // A prototype: dequeueing its identifier makes a new cell with it (awakeFromNib called) when none is free.
    void registerCell(const std::string& identifier, CellFactory factory);
    // A free cell of that identifier, or nullptr when the identifier is not registered.
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier);
    // The cell shown for the row, or nullptr when the row is not visible.
    std::shared_ptr<UITableViewCell> cellForRow(const IndexPath& indexPath);
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
    std::optional<IndexPath> indexPathForRow(CGPoint point);
    std::optional<IndexPath> indexPath(const UITableViewCell& cell) const;

    // MARK: Data
    void reloadData();
    int numberOfSections();
    int numberOfRows(int section);
    void deleteRows(const std::vector<IndexPath>& rows);
    void insertRows(const std::vector<IndexPath>& rows);
    CGRect rectForRow(const IndexPath& indexPath);

    // MARK: Selection (by code: no delegate call)
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRow(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath& indexPath, bool animated);

    // MARK: Scrolling
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset, bool animated = false);
    CGSize contentSize();
    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated);

    // MARK: Editing
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    // The wheel scrolls the rows (not past either end) while no row is being swiped or moved. A table whose rows
    // all fit hands the wheel on, as it does a sideways one.
    bool scrollWheel(CGFloat deltaX, CGFloat deltaY) override;

private:
    struct Row { IndexPath path; CGFloat y; CGFloat height; };
    void setNeedsReload() { needsReload_ = true; setNeedsLayout(); }
    void rebuildRows();
    const Row* rowAt(CGFloat y) const;
    const Row* row(const IndexPath& p) const;
    void recycle(const std::shared_ptr<UITableViewCell>& cell);
    void configure(UITableViewCell& cell, const IndexPath& path);
    void commitDelete(const IndexPath& path);
    void withdrawDeleteOffer();
    void endDrag(bool commit);

    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    CGFloat rowHeight_ = 44;
    std::optional<UIColor> separatorColor_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    bool needsReload_ = true;
    std::vector<Row> rows_;
    std::map<std::string, CellFactory> prototypes_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusable_;
    std::map<IndexPath, std::shared_ptr<UITableViewCell>> visible_;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> confirmingDelete_;

    // The touch in progress.
    enum class Gesture { none, pending, scrolling, swiping, reordering };
    Gesture gesture_ = Gesture::none;
    std::shared_ptr<UITouch> touch_;
    CGPoint touchStart_;
    CGPoint offsetStart_;
    std::optional<IndexPath> touchRow_;
    std::optional<IndexPath> dragTarget_;
};
