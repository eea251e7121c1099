#pragma once

#include <functional>
#include <memory>
#include <string>

class UIBarButtonItem;

// What a controller shows in the navigation bar while it is on top: a title and a button on the right. The bar
// showing it is told of every change.
class UINavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);

    // Set by the bar that shows the item.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed() const {
        if (onChange_) onChange_();
    }

    std::string title_;
    std::shared_ptr<UIBarButtonItem> right_;
    std::function<void()> onChange_;
};
