#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "NSCoder.h"
#include "ValueButton.h"

// One button of a radio group: a touch deselects the others of the group and inverts this one's selection. The
// value (1 selected, 0 not) and background follow the selected state. Unlike the rest of the family it passes the
// touch on to the platform button, so it highlights while pressed.
class RadioButton : public ValueButton {
public:
    explicit RadioButton(const CGRect& frame) : ValueButton(frame) {}
    explicit RadioButton(const NSCoder& coder) : ValueButton(coder.frame()) {}
    // After loading from the storyboard: rounded 14, a dark border of 2, clipped.
    void awakeFromNib() override;

    // The buttons of the group, held weakly (they hold this one too).
    const std::optional<std::vector<std::weak_ptr<RadioButton>>>& alternateButton() const { return alternates_; }
    void setAlternateButton(std::optional<std::vector<std::weak_ptr<RadioButton>>> buttons) {
        alternates_ = std::move(buttons);
    }

    void setSelected(bool selected) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

protected:
    std::optional<UIColor> backgroundFor(double value) const override;

private:
    std::optional<std::vector<std::weak_ptr<RadioButton>>> alternates_;
};
