/*
 * Keeps one table row's state, arranges its subviews from it and paints the parts that have no
 * view of their own. The setters store what changed, adding or removing a control where needed,
 * and ask for layout or display. layoutSubviews then works out the frames from the stored flags,
 * taking room from the left and right edges and giving the content view the rest. draw paints the
 * separator and the round delete control straight into the cell, so these lie beneath its
 * subviews.
 */
#include "UITableViewCell.h"

#include "UIBezierPath.h"
#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UILabel.h"
#include "UITableViewCellReorderControl.h"

namespace {
// The check mark or chevron at the right of a row, above the selected background.
class AccessoryGlyph : public UIView {
public:
    // Touches are turned off so that a tap on the glyph counts as a tap on the row.
    explicit AccessoryGlyph(UITableViewCell::AccessoryType type) : type_(type) {
        setUserInteractionEnabled(false);
        setOpaque(false);
    }
    void draw(const CGRect&) override {
        const CGRect b = bounds();
        UIBezierPath glyph;
        if (type_ == UITableViewCell::AccessoryType::checkmark) {
            // The mark is 14 points wide and centred across: in a 32 by 44 area it runs from (9,
            // 22) down to (14, 27) and up to (23, 16).
            const CGFloat x = b.midX() - 7, y = b.midY();
            glyph.move({x, y});
            glyph.addLine({x + 5, y + 5});
            glyph.addLine({x + 14, y - 6});
            glyph.setLineWidth(2.5);
            UIDarkStyle::tint.setStroke();
        } else {
            // Whatever isn't a check mark gets the chevron, detailDisclosureButton included.
            const CGFloat x = b.midX() - 3, y = b.midY();
            glyph.move({x, y - 6});
            glyph.addLine({x + 6, y});
            glyph.addLine({x, y + 6});
            glyph.setLineWidth(2);
            UIDarkStyle::secondaryText.setStroke();
        }
        glyph.stroke();
    }
    UITableViewCell::AccessoryType type() const { return type_; }

private:
    UITableViewCell::AccessoryType type_;
};
}  // namespace

// The default selected background is made here but not added; layoutSubviews inserts it while the
// row is selected or highlighted. The content view is not opaque, so that background shows through
// it.
UITableViewCell::UITableViewCell(std::string reuseIdentifier)
    : UIView(CGRect(0, 0, 320, 44)), reuseIdentifier_(std::move(reuseIdentifier)), contentView_(std::make_shared<UIView>()),
      defaultSelectedBackground_(std::make_shared<UIView>()) {
    setBackgroundColor(UIDarkStyle::surface);
    contentView_->setOpaque(false);
    defaultSelectedBackground_->setBackgroundColor(UIDarkStyle::raised);
    addSubview(contentView_);
}

std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>();
        contentView_->addSubview(textLabel_);
        // The new label has no frame until layoutSubviews gives it one.
        setNeedsLayout();
    }
    return textLabel_;
}

void UITableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
    // layoutSubviews handles only the current background, so a custom view being replaced has to
    // leave the cell here. Passing null goes back to the default background.
    if (selectedBackground_) selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(v);
    setNeedsLayout();
}

// Both controls need editing to be true, whatever the other flags say: setEditing(false, true,
// true) shows neither. A repeated call keeps the existing reorder control, so changes made to its
// image view last until it is removed.
void UITableViewCell::setEditing(bool editing, bool showsReorderControl, bool showsDeleteControl) {
    editing_ = editing;
    deleteControl_ = editing && showsDeleteControl;
    if (editing && showsReorderControl) {
        if (!reorder_) {
            reorder_ = std::make_shared<UITableViewCellReorderControl>();
            addSubview(reorder_);
        }
    } else if (reorder_) {
        reorder_->removeFromSuperview();
        reorder_.reset();
    }
    if (!editing) hideDeleteConfirmation();
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::showDeleteConfirmation(std::function<void()> onDelete) {
    // Removing an earlier button first leaves at most one, which carries the newest callback.
    hideDeleteConfirmation();
    deleteButton_ = std::make_shared<UIButton>();
    deleteButton_->setTitle("Delete");
    deleteButton_->setTitleColor(UIDarkStyle::text);
    deleteButton_->setBackgroundColor(UIDarkStyle::destructive);
    // The lambda holds its own copy of the callback, and an empty one makes the button do nothing.
    deleteButton_->addTarget([onDelete](UIControl&, UIEvent*) { if (onDelete) onDelete(); }, UIControlEvents::touchUpInside);
    addSubview(deleteButton_);
    setNeedsLayout();
}

void UITableViewCell::hideDeleteConfirmation() {
    if (!deleteButton_) return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    setNeedsLayout();
}

CGRect UITableViewCell::deleteControlRect() const {
    if (!deleteControl_) return CGRect::zero();
    // The area is the full height of the row and 38 points wide, larger than the 20-point circle
    // that draw paints, which makes it easier to hit.
    return {0, 0, editingControlWidth, bounds().height()};
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    // While a 320-point row is edited with both controls, left is 38 and right is 44, so the
    // content view is 238 wide. A delete button then takes x 196 to 276, and the content shrinks
    // to 158.
    CGFloat left = deleteControl_ ? editingControlWidth : 0;
    CGFloat right = 0;
    if (reorder_) {
        reorder_->setFrame({b.maxX() - reorderControlWidth, 0, reorderControlWidth, b.height()});
        right += reorderControlWidth;
    }
    if (accessory_ != AccessoryType::none && !editing_) right += accessoryWidth;
    if (deleteButton_) {
        deleteButton_->setFrame({b.maxX() - right - 80, 0, 80, b.height()});
        right += 80;
    }
    // Clamped because the controls can need more than a narrow cell has; the width would otherwise
    // go negative.
    contentView_->setFrame({left, 0, std::max(0.0, b.width() - left - right), b.height()});
    if (textLabel_) textLabel_->setFrame(contentView_->bounds().insetBy(15, 0));

    auto background = selectedBackground_ ? selectedBackground_ : defaultSelectedBackground_;
    if (selected_ || highlighted_) {
        background->setFrame(b);
        // Index 0 puts the background beneath the content view. The superview check avoids
        // inserting it again on each layout.
        if (background->superview().get() != this) insertSubview(background, 0);
    } else {
        background->removeFromSuperview();
    }
    if (deleteButton_) bringSubviewToFront(deleteButton_);

    // The glyph is thrown away and rebuilt on each layout, so a changed accessory type needs no
    // update code of its own.
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_.reset();
    if (accessory_ != AccessoryType::none && !editing_) {
        accessoryView_ = std::make_shared<AccessoryGlyph>(accessory_);
        const CGFloat x = b.maxX() - accessoryWidth - (deleteButton_ ? 80 : 0);
        accessoryView_->setFrame({x, 0, accessoryWidth, b.height()});
        addSubview(accessoryView_);
    }
}

void UITableViewCell::draw(const CGRect&) {
    const CGRect b = bounds();
    if (separatorColor_) {
        separatorColor_->setFill();
        // A half-point line along the bottom edge, starting at the label's 15-point inset: in a
        // 320 by 44 cell it covers x 15 to 320 at y 43.5.
        UIBezierPath::rect({15, b.maxY() - 0.5, std::max(0.0, b.width() - 15), 0.5}).fill();
    }
    if (deleteControl_) {
        // The circle spans x 10 to 30, clear of the content view, which starts at 38 in this
        // state. The bar across it is 10 by 2 and centred, from x 15 to 25.
        const CGRect circle{10, b.midY() - 10, 20, 20};
        UIDarkStyle::destructive.setFill();
        UIBezierPath::ovalIn(circle).fill();
        UIDarkStyle::text.setFill();
        UIBezierPath::rect({circle.minX() + 5, circle.midY() - 1, 10, 2}).fill();
    }
}
