/*
 * Gives the system items their words, and checks for a live target before running an action that
 * reports nothing back.
 */
#include "UIBarButtonItem.h"

std::string UIBarButtonItem::title() const {
    switch (item_) {
        case SystemItem::done: return "Done";
        case SystemItem::cancel: return "Cancel";
    }
    return {};
}

bool UIBarButtonItem::press() const {
    if (!enabled_ || target_.expired()) return false;
    action_();
    return true;
}
