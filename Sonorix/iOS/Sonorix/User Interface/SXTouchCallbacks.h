#pragma once

#include <functional>

namespace SonorixUI {

// What the module's value controls report of touches besides values: a touch that starts (after the value
// callback of that touch) and one that ends. Both do nothing until set.
class SXTouchCallbacks {
public:
    using TouchCallback = std::function<void()>;

    const TouchCallback& touchBeganCallback() const { return touchBeganCallback_; }
    void setTouchBeganCallback(TouchCallback callback) { touchBeganCallback_ = std::move(callback); }
    const TouchCallback& touchEndedCallback() const { return touchEndedCallback_; }
    void setTouchEndedCallback(TouchCallback callback) { touchEndedCallback_ = std::move(callback); }

protected:
    ~SXTouchCallbacks() = default;
    void touchBegan() const {
        if (touchBeganCallback_) touchBeganCallback_();
    }
    void touchEnded() const {
        if (touchEndedCallback_) touchEndedCallback_();
    }

private:
    TouchCallback touchBeganCallback_;
    TouchCallback touchEndedCallback_;
};

}  // namespace SonorixUI
