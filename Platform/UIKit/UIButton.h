#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "UIControl.h"
#include "UIImage.h"

class UILabel;
class UIImageView;

// A push button: a title and an image per control state (the normal state's stands in for a state without its
// own), on the view's background and layer border. Highlighting while pressed dims the content; selection
// shows the selected state's title, colour and image.
class UIButton : public UIControl {
public:
    explicit UIButton(const CGRect& frame = CGRect::zero());

    void setTitle(std::optional<std::string> title, UIControlState state = UIControlState::normal);
    std::optional<std::string> title(UIControlState state) const;
    void setTitleColor(std::optional<UIColor> color, UIControlState state = UIControlState::normal);
    UIColor titleColor(UIControlState state) const;
    void setImage(std::shared_ptr<UIImage> image, UIControlState state = UIControlState::normal);
    std::shared_ptr<UIImage> image(UIControlState state) const;
    // What is shown now.
    std::optional<std::string> currentTitle() const { return title(state()); }
    std::shared_ptr<UIImage> currentImage() const { return image(state()); }

    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }

    void setSelected(bool s) override;
    void setHighlighted(bool h) override;
    void setEnabled(bool e) override;
    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override;

private:
    void refresh();

    std::map<UIControlState, std::string> titles_;
    std::map<UIControlState, UIColor> titleColors_;
    std::map<UIControlState, std::shared_ptr<UIImage>> images_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
};
