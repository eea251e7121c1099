#pragma once

#include <memory>
#include <string>
#include <vector>

class InfoController;
class UIView;

// The info screen's scene: over the dimmed window, a framed panel that explains the keyboard's settings, with a
// close button.
class InfoScene {
public:
    static const std::string& title();
    static const std::vector<std::string>& lines();

    static std::shared_ptr<UIView> build(InfoController& controller);
};
