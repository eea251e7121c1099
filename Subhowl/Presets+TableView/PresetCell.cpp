/*
 * Lays out a preset's row, changes its look with the selection and draws the star and grip
 * pictures. make() connects the outlets that the other row methods work through, configure() fills
 * in the preset, and setSelected() shows or hides the buttons. Presses are passed to the delegate
 * without the preset, so the delegate has to know which one is meant. The two drawing functions
 * use nothing from a row.
 */
#include "PresetCell.h"

#include "CellButton.h"
#include "ScreenStyle.h"
#include "SubhowlPreset.h"
#include "UIBezierPath.h"
#include "UIButton.h"
#include "UIImage.h"
#include "UILabel.h"

#include <cmath>

namespace {

// The same values as the selected ground in CategoryCell, so a change here needs one there for the
// two kinds of row to match.
constexpr UIColor selectedGround{0.243, 0.243, 0.263, 1};

// A row button on a dark rounded ground.
std::shared_ptr<UIButton> rowButton(PresetCell& cell, const CGRect& frame, const std::string& title,
                                    void (PresetCell::*action)()) {
    auto button = makeCellButton(cell, frame, title, action);
    button->setBackgroundColor(UIColor::white(0.176, 1));
    button->layer().setCornerRadius(4);
    return button;
}

}  // namespace

PresetCell::PresetCell() : UITableViewCell(identifier) {}

std::shared_ptr<PresetCell> PresetCell::make(CGFloat width) {
    auto cell = std::make_shared<PresetCell>();
    cell->setFrame({0, 0, width, 44});
    cell->contentView()->setFrame({0, 0, width, 44});
    auto label = std::make_shared<UILabel>(CGRect(12, 0, width - 200, 44));
    label->setFont(ScreenStyle::captionFont(18));
    // In a wider row the label takes up the extra width, while the buttons' flexible left margin
    // keeps them at the right edge.
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
    cell->contentView()->addSubview(label);
    Outlets o;
    o.presetNameLabel = label;
    // Slots count from the right edge, each 62 points for a 56-point button and a 6-point gap. At
    // a width of 320 they start at 258, 196 and 134, just past the label's end at 132.
    auto right = [&](int slot) { return CGRect(width - 62.0 * slot, 8, 56, 28); };
    o.duplicateButton = rowButton(*cell, right(3), "Copy", &PresetCell::duplicatePressed);
    o.renameButton = rowButton(*cell, right(2), "Rename", &PresetCell::editPressed);
    o.shareButton = rowButton(*cell, right(1), "Share", &PresetCell::sharePressed);
    auto favorite = rowButton(*cell, {width - 62.0 * 3 - 36, 8, 28, 28}, "", &PresetCell::favoritePressed);
    // Removes the dark ground that rowButton has just set, as this button shows only a picture.
    favorite->setBackgroundColor(std::nullopt);
    o.favoriteButton = favorite;
    cell->connectOutlets(o);
    return cell;
}

void PresetCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    // No platform highlight: the selected row shows its own ground.
    auto clear = std::make_shared<UIView>();
    clear->setBackgroundColor(UIColor::clear());
    setSelectedBackgroundView(clear);
    // Starts the row unselected with its buttons hidden. The outlets have to be connected by now,
    // since empty ones are passed over.
    setSelected(false, false);
}

void PresetCell::configure(const std::shared_ptr<SubhowlPreset>& preset) {
    currentPreset_ = preset;
    // With no preset the row forgets the old one, but its label and star keep what they last
    // showed.
    if (!preset) return;
    if (auto label = outlets_.presetNameLabel.lock()) label->setText(std::to_string(preset->position()) + ": " + preset->name());
    if (auto favorite = outlets_.favoriteButton.lock())
        favorite->setImage(UIImage::named(preset->isFavorite() ? favoriteFilledImageName : favoriteImageName));
}

void PresetCell::setSelected(bool selected, bool animated) {
    auto duplicate = outlets_.duplicateButton.lock();
    // The platform's selection clears the buttons' grounds; they take the duplicate button's back.
    const auto ground = duplicate ? duplicate->backgroundColor() : std::nullopt;
    // Has to stay between reading the ground and setting it again below: read after this call, the
    // colour would already be cleared.
    UITableViewCell::setSelected(selected, animated);
    for (const auto& outlet : {outlets_.duplicateButton, outlets_.renameButton, outlets_.shareButton}) {
        if (auto button = outlet.lock()) {
            button->setBackgroundColor(ground);
            button->setHidden(!selected);
        }
    }
    if (auto favorite = outlets_.favoriteButton.lock()) favorite->setHidden(true);
    if (auto label = outlets_.presetNameLabel.lock()) label->setTextColor(selected ? UIColor::white(1, 1) : UIColor::white(0.867, 1));
    setBackgroundColor(selected ? selectedGround : UIColor::clear());
}

void PresetCell::duplicatePressed() {
    if (auto d = delegate()) d->duplicatePreset();
}

void PresetCell::sharePressed() {
    if (auto d = delegate()) d->sharePreset();
}

void PresetCell::favoritePressed() {
    if (auto d = delegate()) d->toggleFavorite();
}

void PresetCell::editPressed() {
    // std::any keeps the exact type it is given, so the receiver has to ask for a
    // shared_ptr<UIView>; an any_cast to a shared_ptr<PresetCell> would fail.
    if (auto d = delegate()) d->performRenameSegue(std::static_pointer_cast<UIView>(shared_from_this()));
}

void PresetCell::drawFavorite(CGContext&, const CGRect& rect, bool filled) {
    // A five-pointed star, outlined, or filled in the display's warm colour.
    const CGPoint c{rect.midX(), rect.midY()};
    // A 28-point square gives an outer radius of 12.6 and an inner one of 5.67.
    const CGFloat outer = std::min(rect.width(), rect.height()) * 0.45, inner = outer * 0.45;
    UIBezierPath star;
    for (int i = 0; i < 10; ++i) {
        // The ten corners lie 36 degrees apart, even ones on the outer radius and odd ones on the
        // inner. As y grows downwards, -90 degrees is straight up: corner 0 is the top tip and
        // corner 1, at -54 degrees, the notch to its right.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const CGFloat r = i % 2 ? inner : outer;
        const CGPoint p{c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
        i == 0 ? star.move(p) : star.addLine(p);
    }
    star.close();
    const auto warm = ScreenStyle::displayText();
    // Filled before the outline is stroked, so that the fill does not cover the inner half of the
    // line.
    if (filled) {
        warm.setFill();
        star.fill();
    }
    warm.setStroke();
    // In a 28-point square the line is about 1.5 points wide; in a 10-point one the share would be
    // 0.54, so the minimum of 1 applies.
    star.setLineWidth(std::max<CGFloat>(1, outer * 0.12));
    star.stroke();
}

void PresetCell::drawHandle(CGContext&, const CGRect& rect) {
    // Three light bars, as a grip.
    const CGFloat barWidth = rect.width() * 0.5, barHeight = std::max<CGFloat>(1.5, rect.height() * 0.06);
    // The distance between bar centres, not the clear space. At a height of 28 it is 3.92 with
    // bars of 1.68. Under about 11 points it falls below the 1.5 minimum thickness and the bars
    // run together.
    const CGFloat gap = rect.height() * 0.14;
    UIColor::white(0.733, 1).setFill();
    // Counting from -1 to 1 centres the middle bar in the rectangle, with the others one gap above
    // and below.
    for (int i = -1; i <= 1; ++i) {
        const CGRect bar(rect.midX() - barWidth / 2, rect.midY() + i * gap - barHeight / 2, barWidth, barHeight);
        UIBezierPath::roundedRect(bar, barHeight / 2).fill();
    }
}
