/*
 * Steps the value once per touch, and sets the title in a later main-queue block that reads the
 * value when it runs, not when it was queued.
 */
#include "FilterToggleButton.h"

#include <algorithm>

#include "DispatchQueue.h"

FilterToggleButton::FilterToggleButton(const NSCoder& coder) : ValueButton(coder.frame()) { applyFramedLook(2, 1); }

void FilterToggleButton::updateTitle() {
    static const char* const titles[] = {"Filter: Bypass", "Filter: Layer 1 & 2", "Filter: Layer 1",
                                         "Filter: Layer 2"};
    const double v = value();
    // Any other value, such as 4 or 1.5, keeps the title as it was; the test also keeps the index
    // inside the array.
    if (v == 0 || v == 1 || v == 2 || v == 3) setTitle(std::string(titles[int(v)]), UIControlState::normal);
}

void FilterToggleButton::queueTitleUpdate() {
    // Held weakly, the button may be destroyed before the block runs, which then does nothing.
    std::weak_ptr<UIView> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = std::static_pointer_cast<FilterToggleButton>(weak.lock())) self->updateTitle();
    });
}

void FilterToggleButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) {
        setValue(std::clamp(value() + 1, 0.0, 4.0));
        queueTitleUpdate();
        // A step from 3 gives 4, which wraps here, before report(), so the callback gets 0.
        if (value() == 4) {
            setValue(0);
            queueTitleUpdate();
        }
        setNeedsDisplay();
        report(value());
    }
}
