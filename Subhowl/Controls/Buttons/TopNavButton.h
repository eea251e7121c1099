#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "NavButton.h"

// A navigation button in a group: a touch first turns every other button of the group off (without their
// callbacks), so at most one is on, and none after a second touch on the same button.
class TopNavButton : public NavButton {
public:
    using NavButton::NavButton;

    // The other buttons of the group, held weakly (they hold this one too); set by the main screen.
    const std::optional<std::vector<std::weak_ptr<NavButton>>>& alternateButtons() const { return alternates_; }
    void setAlternateButtons(std::optional<std::vector<std::weak_ptr<NavButton>>> buttons) {
        alternates_ = std::move(buttons);
    }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    std::optional<std::vector<std::weak_ptr<NavButton>>> alternates_;
};
