#pragma once

#include <memory>
#include <string>

#include "CGGeometry.h"

class FittingView;
class ImageKnob;
class ToggleSwitchSubhowl;
class UIView;
class VUMeter;

// The pieces the parameter panels' scenes are laid out from: film-strip knobs and switches with a caption
// under them, level meters. A scene is written once in the pad's points, on its 1024 x 440 ground; on the
// phone the same arrangement is fitted into the 812 x 182 area it has there: the two rows of controls move
// closer, the controls and their captions are drawn smaller.
class ParameterPanelScene {
public:
    static constexpr CGFloat padWidth = 1024, padHeight = 440;
    static constexpr CGFloat phoneWidth = 812, phoneHeight = 182;

    explicit ParameterPanelScene(bool phone) : phone_(phone) {}

    // The panel's ground; the controls go into its content, which keeps clear of what covers the panel's top.
    std::shared_ptr<FittingView> ground() const;
    // A knob centred on `center`, its caption below.
    std::shared_ptr<ImageKnob> knob(UIView& panel, CGPoint center, const std::string& caption) const;
    std::shared_ptr<ToggleSwitchSubhowl> toggle(UIView& panel, CGPoint center, const std::string& caption) const;
    // A meter spanning the frame's height as the rows do.
    std::shared_ptr<VUMeter> meter(UIView& panel, const CGRect& frame) const;
    void caption(UIView& panel, const CGRect& frame, const std::string& text) const;

    // Where a point or a control's frame of the pad's layout goes on this ground.
    CGPoint place(CGPoint padPoint) const;
    CGRect place(const CGRect& padFrame) const;
    // A font size of the pad's layout for this ground.
    double fontSize(double padSize) const { return phone_ ? padSize * 0.7 : padSize; }

private:
    CGFloat knobSize() const { return phone_ ? 64 : 110; }
    CGSize toggleSize() const { return phone_ ? CGSize{56, 30} : CGSize{80, 44}; }
    CGFloat captionHeight() const { return phone_ ? 16 : 24; }

    bool phone_;
};
