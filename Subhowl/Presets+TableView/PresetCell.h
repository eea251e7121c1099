#pragma once

#include <memory>
#include <string>

#include "PresetCellDelegate.h"
#include "UITableViewCell.h"

class CGContext;
class SubhowlPreset;
class UIButton;
class UILabel;

// A row of the presets table (identifier "PresetCell"): the preset's position and name, and on the selected row
// the duplicate, rename and share buttons. The favourite button exists but is never shown.
class PresetCell : public UITableViewCell {
public:
    static constexpr const char* identifier = "PresetCell";
    static constexpr const char* favoriteImageName = "sx_fav";
    static constexpr const char* favoriteFilledImageName = "sx_favfilled";
    static constexpr const char* handleImageName = "hamburger";

    struct Outlets {
        std::weak_ptr<UILabel> presetNameLabel;
        std::weak_ptr<UIButton> renameButton, shareButton, duplicateButton, favoriteButton;
    };

    PresetCell();
    // The storyboard's row: label and buttons laid out in a row of `width` points.
    static std::shared_ptr<PresetCell> make(CGFloat width = 320);

    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }
    std::shared_ptr<PresetCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PresetCellDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<SubhowlPreset>& currentPreset() const { return currentPreset_; }
    const std::string& mainBankName() const { return mainBankName_; }

    void configure(const std::shared_ptr<SubhowlPreset>& preset);
    void awakeFromNib() override;
    void setSelected(bool selected, bool animated) override;

    void duplicatePressed();
    void sharePressed();
    void favoritePressed();
    void editPressed();

    // The pictures of the favourite star (empty or filled) and of the reorder handle, drawn into `rect`.
    static void drawFavorite(CGContext& context, const CGRect& rect, bool filled);
    static void drawHandle(CGContext& context, const CGRect& rect);

private:
    Outlets outlets_;
    std::weak_ptr<PresetCellDelegate> delegate_;
    std::shared_ptr<SubhowlPreset> currentPreset_;
    std::string mainBankName_ = "Bank A";
};
