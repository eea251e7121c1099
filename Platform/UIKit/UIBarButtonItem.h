#pragma once

#include <functional>
#include <memory>
#include <string>

// A button of a navigation bar: a system item (its title is the system's word for it) that sends its action to
// its target when pressed. The target is held weakly: once it is gone, a press does nothing.
class UIBarButtonItem {
public:
    enum class SystemItem { done, cancel };

    template <typename Target>
    UIBarButtonItem(SystemItem item, const std::shared_ptr<Target>& target, void (Target::*action)())
        : item_(item), target_(target) {
        std::weak_ptr<Target> weak = target;
        action_ = [weak, action] {
            if (auto t = weak.lock()) ((*t).*action)();
        };
    }

    SystemItem systemItem() const { return item_; }
    std::string title() const;
    std::shared_ptr<void> target() const { return target_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // What a tap on the item does; false when it is disabled or its target is gone.
    bool press() const;

private:
    SystemItem item_;
    std::weak_ptr<void> target_;
    std::function<void()> action_;
    bool enabled_ = true;
};
