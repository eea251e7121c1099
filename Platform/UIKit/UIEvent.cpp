/*
 * Picks from an event's touches those of exactly one view, or those of a recognizer's view and its
 * descendants.
 */
#include "UIEvent.h"

#include "UIGestureRecognizer.h"
#include "UITouch.h"
#include "UIView.h"

UITouchSet UIEvent::touches(const UIView& view) const {
    UITouchSet out;
    for (const auto& t : all_)
        if (t->view().get() == &view) out.insert(t);
    return out;
}

UITouchSet UIEvent::touches(const UIGestureRecognizer& recognizer) const {
    UITouchSet out;
    auto view = recognizer.view();
    // A recognizer without a live view has no touches.
    if (!view) return out;
    for (const auto& t : all_)
        if (auto v = t->view(); v && v->isDescendant(*view)) out.insert(t);
    return out;
}
