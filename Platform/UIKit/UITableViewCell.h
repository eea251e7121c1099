#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UIView.h"

class UILabel;
class UIButton;
class UITableViewCellReorderControl;

// A row of a table: a content view for the row's views, an optional text label, an accessory (check mark), a
// selected background, and while editing the delete and reorder controls.
class UITableViewCell : public UIView {
public:
    enum class AccessoryType { none, disclosureIndicator, detailDisclosureButton, checkmark };
    enum class EditingStyle { none, remove, insert };

    explicit UITableViewCell(std::string reuseIdentifier = "");

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    // Made on first use.
    std::shared_ptr<UILabel> textLabel();

    virtual void prepareForReuse() {}
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    std::shared_ptr<UIView> selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> v);
    AccessoryType accessoryType() const { return accessory_; }
    void setAccessoryType(AccessoryType a) { accessory_ = a; setNeedsLayout(); setNeedsDisplay(); }

    // Set by the table.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool showsReorderControl, bool showsDeleteControl);
    // The drag handle while editing a movable row, else nullptr.
    std::shared_ptr<UITableViewCellReorderControl> reorderControl() const { return reorder_; }
    // The red button that deletes the row, while it is offered.
    std::shared_ptr<UIButton> deleteConfirmationButton() const { return deleteButton_; }
    void showDeleteConfirmation(std::function<void()> onDelete);
    void hideDeleteConfirmation();
    // The area of the delete control at the left of an editing row (cell coordinates); empty when none.
    CGRect deleteControlRect() const;

    // The line under the row; the table sets it from its separator colour.
    std::optional<UIColor> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<UIColor> c) { separatorColor_ = c; setNeedsDisplay(); }

    void layoutSubviews() override;
    void draw(const CGRect& rect) override;

    static constexpr CGFloat editingControlWidth = 38;
    static constexpr CGFloat reorderControlWidth = 44;
    static constexpr CGFloat accessoryWidth = 32;

private:
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UIView> selectedBackground_;
    std::shared_ptr<UIView> defaultSelectedBackground_;
    std::shared_ptr<UITableViewCellReorderControl> reorder_;
    std::shared_ptr<UIButton> deleteButton_;
    std::shared_ptr<UIView> accessoryView_;
    AccessoryType accessory_ = AccessoryType::none;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool deleteControl_ = false;
    std::optional<UIColor> separatorColor_;
};
