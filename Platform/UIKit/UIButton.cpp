/*
 * Shows one title, colour and image, chosen by the control's current state, in a label and an
 * image view. The setters store values per state and then call refresh, which resolves them
 * through lookup and pushes the result into the two subviews. Layout and intrinsic size read those
 * subviews, not the maps, so they depend on refresh having run.
 */
#include "UIButton.h"

#include <algorithm>

#include "UIDarkStyle.h"
#include "UIImageView.h"
#include "UILabel.h"

namespace {
// A state's own value, else the normal state's (selected and highlighted fall back to normal, as on the platform).
template <typename Map>
auto lookup(const Map& map, UIControlState state) -> const typename Map::mapped_type* {
    // An exact match of the combined state wins; after that single flags are tried in the order
    // selected, highlighted, disabled. With highlighted and selected both set (5) and values just
    // for selected and normal, the selected one is returned. The pointer refers into the map, so
    // it must not outlive the entry.
    if (auto it = map.find(state); it != map.end()) return &it->second;
    const unsigned s = unsigned(state);
    if (s & unsigned(UIControlState::selected))
        if (auto it = map.find(UIControlState::selected); it != map.end()) return &it->second;
    if (s & unsigned(UIControlState::highlighted))
        if (auto it = map.find(UIControlState::highlighted); it != map.end()) return &it->second;
    if (s & unsigned(UIControlState::disabled))
        if (auto it = map.find(UIControlState::disabled); it != map.end()) return &it->second;
    if (auto it = map.find(UIControlState::normal); it != map.end()) return &it->second;
    return nullptr;
}
}  // namespace

UIButton::UIButton(const CGRect& frame)
    : UIControl(frame), titleLabel_(std::make_shared<UILabel>()), imageView_(std::make_shared<UIImageView>()) {
    setOpaque(false);
    titleLabel_->setTextAlignment(NSTextAlignment::center);
    titleLabel_->setFont(UIDarkStyle::font(15));
    imageView_->setContentMode(UIViewContentMode::scaleAspectFit);
    imageView_->setUserInteractionEnabled(false);
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
    // No title removes the entry, which lets the state fall back again; an empty string is stored
    // and hides the fallback.
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    refresh();
}

std::optional<std::string> UIButton::title(UIControlState state) const {
    if (auto t = lookup(titles_, state)) return *t;
    return std::nullopt;
}

void UIButton::setTitleColor(std::optional<UIColor> color, UIControlState state) {
    if (color) titleColors_.insert_or_assign(state, *color);
    else titleColors_.erase(state);
    refresh();
}

UIColor UIButton::titleColor(UIControlState state) const {
    if (auto c = lookup(titleColors_, state)) return *c;
    return UIDarkStyle::tint;
}

void UIButton::setImage(std::shared_ptr<UIImage> image, UIControlState state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
}

std::shared_ptr<UIImage> UIButton::image(UIControlState state) const {
    if (auto i = lookup(images_, state)) return *i;
    return nullptr;
}

// The base call comes first because refresh reads the new flags through state().
void UIButton::setSelected(bool s) { UIControl::setSelected(s); refresh(); }
void UIButton::setHighlighted(bool h) { UIControl::setHighlighted(h); refresh(); }
void UIButton::setEnabled(bool e) { UIControl::setEnabled(e); refresh(); }

void UIButton::refresh() {
    const UIControlState s = state();
    titleLabel_->setText(title(s).value_or(""));
    UIColor colour = titleColor(s);
    // Dimming applies when the state has no colour of its own. The alpha is replaced, not
    // multiplied, so a button both highlighted and disabled, with neither colour set, ends at
    // 0.35.
    if (isHighlighted() && !titleColors_.contains(UIControlState::highlighted)) colour = colour.withAlphaComponent(0.4);
    if (!isEnabled() && !titleColors_.contains(UIControlState::disabled)) colour = colour.withAlphaComponent(0.35);
    titleLabel_->setTextColor(colour);
    imageView_->setImage(image(s));
    imageView_->setAlpha(isHighlighted() ? 0.5 : 1);
    setNeedsLayout();
    setNeedsDisplay();
}

void UIButton::layoutSubviews() {
    // Image and title side by side, centred; either alone fills the middle.
    const CGRect b = bounds();
    const auto img = imageView_->image();
    const bool hasTitle = !titleLabel_->text().empty();
    CGSize imageSize = img ? img->size() : CGSize{};
    if (imageSize.width > b.width() || imageSize.height > b.height()) {
        // Shrinks the image to fit while keeping its proportions; the lower limit of 1 avoids
        // dividing by zero. In bounds of 100 by 40, an 80 by 80 image gets k = 0.5 and becomes 40
        // by 40.
        const CGFloat k = std::min(b.width() / std::max(1.0, imageSize.width), b.height() / std::max(1.0, imageSize.height));
        imageSize = {imageSize.width * k, imageSize.height * k};
    }
    const CGFloat titleWidth = hasTitle ? std::min(b.width() - imageSize.width, titleLabel_->intrinsicContentSize().width + 4) : 0;
    // Centres image and title as one block. With that 40 wide image and a title 30 wide (34 with
    // the margin), x is (100 - 40 - 34) / 2 = 13 and the title starts at 53.
    const CGFloat x = b.minX() + (b.width() - imageSize.width - titleWidth) / 2;
    imageView_->setFrame({x, b.minY() + (b.height() - imageSize.height) / 2, imageSize.width, imageSize.height});
    titleLabel_->setFrame(img ? CGRect{x + imageSize.width, b.minY(), std::max(0.0, titleWidth), b.height()} : b);
}

CGSize UIButton::intrinsicContentSize() const {
    // Uses the image's natural size, before any shrinking in layoutSubviews. A 30 by 18 title with
    // a 20 by 20 image gives 62 by 32.
    const auto t = titleLabel_->intrinsicContentSize();
    const auto img = imageView_->image();
    const CGSize i = img ? img->size() : CGSize{};
    return {t.width + i.width + 12, std::max(t.height, i.height) + 12};
}
