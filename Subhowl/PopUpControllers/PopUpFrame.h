#pragma once

#include <memory>
#include <string>

class UIView;

// The ground of a pop-over's scene: a framed panel with its title on top.
class PopUpFrame {
public:
    static std::shared_ptr<UIView> build(const std::string& title, double width, double height);
};
