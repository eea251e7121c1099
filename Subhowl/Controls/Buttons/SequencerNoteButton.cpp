#include "SequencerNoteButton.h"

#include "ControlColor.h"

SequencerNoteButton::SequencerNoteButton(const NSCoder& coder) : UILabel(coder.frame()) {
    // A label takes no touches unless its storyboard switches interaction on, which a step's label does.
    setUserInteractionEnabled(true);
    setClipsToBounds(true);
    layer().setCornerRadius(2);
    layer().setBorderWidth(1);
    layer().setBorderColor(rgb255(24, 24, 24).cgColor());
}

void SequencerNoteButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) {
        if (value_ > 0) {
            value_ = 0;
            setBackgroundColor(rgb255(55, 55, 60));
        } else {
            value_ = 1;
            setBackgroundColor(rgb255(95, 95, 100));
        }
        setNeedsDisplay();
        report(value_);
    }
}
