#pragma once

#include <functional>
#include <optional>
#include <string>

#include "NSCoder.h"
#include "SXButtonStyle.h"
#include "UIFont.h"
#include "UIView.h"

namespace SonorixUI {

// A self-drawn push button: a filled, outlined rounded rectangle (or pill) with a centred title. `callback`
// runs when a touch begins, `releaseCallback` when it ends, wherever the finger is; a press darkens the fill
// and shrinks the button slightly. Colours come from the stylist unless set. Main thread only.
class SXButton : public UIView {
public:
    using Callback = std::function<void(SXButton&)>;

    // Takes its colour from the stylist's palette (and a second one when no darker shade can be made of it).
    explicit SXButton(const CGRect& frame);
    explicit SXButton(const NSCoder& coder);
    // Runs the frame initialiser first, so the palette advances although a colour is given.
    SXButton(std::string title, const UIColor& color, const CGRect& frame, Callback callback);

    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    const Callback& releaseCallback() const { return releaseCallback_; }
    void setReleaseCallback(Callback callback) { releaseCallback_ = std::move(callback); }
    bool isHighlighted() const { return isHighlighted_; }
    // Used from the next redraw on.
    const UIFont& font() const { return font_; }
    void setFont(UIFont font) { font_ = std::move(font); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const UIColor& color() const { return color_; }
    void setColor(UIColor color);
    // None: white on the midnight theme, grey 0.3 on basic.
    const std::optional<UIColor>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<UIColor> color);
    const UIColor& highlightedColor() const { return highlightedColor_; }
    void setHighlightedColor(UIColor color);
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat width);
    // None: the theme's default, as for the border.
    const std::optional<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::optional<UIColor> color);
    SXButtonStyle style() const { return style_; }
    void setStyle(SXButtonStyle style);

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    void prepareForInterfaceBuilder() override;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    // A cancelled touch leaves the button pressed until a touch ends.
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

    void draw(const CGRect& rect) override;
    // Paints the button into `rect`: the outline's stroke lies wholly inside it.
    virtual void drawButton(const CGRect& rect);

private:
    UIColor themeDefaultColor() const;

    Callback callback_;
    Callback releaseCallback_;
    bool isHighlighted_ = false;
    UIFont font_;
    std::string title_;
    UIColor color_;
    std::optional<UIColor> borderColor_;
    UIColor highlightedColor_;
    CGFloat borderWidth_ = 3;
    std::optional<UIColor> textColor_;
    SXButtonStyle style_ = SXButtonStyle::standard;
};

}  // namespace SonorixUI
