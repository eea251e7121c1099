#pragma once

#include <memory>
#include <vector>

#include "UIView.h"

enum class UILayoutConstraintAxis { horizontal, vertical };

// Lays out its arranged views in a row or a column on layoutSubviews.
//
// Along the axis the views follow one another from the start, `spacing` apart. A view with an active constant
// constraint on that dimension takes its constant; the others share what the bounds leave equally (fill and
// fillEqually alike: the stand-in has no content priorities). Across the axis, fill stretches each view over
// the stack (a constant constraint still wins); center keeps the view's constrained length, else its intrinsic
// one, else its present one, and centres it.
class UIStackView : public UIView {
public:
    enum class Alignment { fill, center };
    enum class Distribution { fill, fillEqually };

    explicit UIStackView(const CGRect& frame = CGRect::zero());

    UILayoutConstraintAxis axis() const { return axis_; }
    void setAxis(UILayoutConstraintAxis axis);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);
    Distribution distribution() const { return distribution_; }
    void setDistribution(Distribution distribution);
    CGFloat spacing() const { return spacing_; }
    void setSpacing(CGFloat spacing);

    const std::vector<std::shared_ptr<UIView>>& arrangedSubviews() const { return arranged_; }
    // Appends the view to the arranged views and, when it is not one already, to the subviews.
    void addArrangedSubview(const std::shared_ptr<UIView>& view);
    // The view stays a subview; removing it from the stack's subviews also takes it out of the arrangement.
    void removeArrangedSubview(const std::shared_ptr<UIView>& view);

    void layoutSubviews() override;

protected:
    void willRemoveSubview(const std::shared_ptr<UIView>& view) override;

private:
    UILayoutConstraintAxis axis_ = UILayoutConstraintAxis::horizontal;
    Alignment alignment_ = Alignment::fill;
    Distribution distribution_ = Distribution::fill;
    CGFloat spacing_ = 0;
    std::vector<std::shared_ptr<UIView>> arranged_;
};
