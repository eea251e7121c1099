#pragma once

#include <functional>
#include <memory>

class UIButton;
class UIView;
class UIViewController;

// The close button in a pop-over's top right corner. A press calls `close` on the pop-over, held weakly.
class PopUpCloseButton {
public:
    template <typename PopUp>
    static std::shared_ptr<UIButton> add(UIView& scene, PopUp& popUp, void (PopUp::*close)()) {
        std::weak_ptr<UIViewController> weak = popUp.weak_from_this();
        return add(scene, [weak, close] {
            if (auto me = std::dynamic_pointer_cast<PopUp>(weak.lock())) ((*me).*close)();
        });
    }
    static std::shared_ptr<UIButton> add(UIView& scene, std::function<void()> pressed);
};
