/*
 * Each setter stores its value before calling onChange_, so the callback reads the new one.
 */
#include "UINavigationItem.h"

#include "UIBarButtonItem.h"

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    right_ = std::move(item);
    changed();
}
