/*
 * Shows one MIDI source as a table row. configure() fills the row and can be called again for
 * another source, since it sets text, fade and check mark each time. The content view keeps the
 * label alive; the cell holds it only weakly, so each use checks that it still exists.
 */
#include "MIDICell.h"

#include <algorithm>

#include "MIDIInput.h"
#include "ScreenStyle.h"
#include "UILabel.h"

MIDICell::MIDICell() : UITableViewCell(identifier) {
    auto label = std::make_shared<UILabel>();
    label->setFont(ScreenStyle::captionFont(18));
    contentView()->addSubview(label);
    cellLabel_ = label;
}

void MIDICell::configure(const std::shared_ptr<MIDIInput>& input) {
    currentInput_ = input;
    const bool present = input && input->isPresent();
    if (auto label = cellLabel()) {
        label->setText(input ? input->name() : "");
        // No input at all gives an empty label at full opacity; only a source that is gone is
        // faded.
        label->setAlpha(!input || present ? 1.0 : goneAlpha);
    }
    // Ticked only while the source is there to be listened to.
    setAccessoryType(present && input->isOpen() ? AccessoryType::checkmark : AccessoryType::none);
}

void MIDICell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    auto clear = std::make_shared<UIView>();
    clear->setBackgroundColor(UIColor(0, 0, 0, 0));
    setSelectedBackgroundView(clear);
    if (auto label = cellLabel()) label->setTextColor(UIColor::white(labelGrey, 1));
}

void MIDICell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    // Comes after the base call, so a background set there for the selection does not remain.
    setBackgroundColor(UIColor(0, 0, 0, 0));
}

void MIDICell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const auto content = contentView()->bounds();
    // Leaves 16 points on either side; content narrower than 32 gets width 0 instead of a negative
    // one.
    if (auto label = cellLabel()) label->setFrame(CGRect(16, 0, std::max(0.0, content.width() - 32), content.height()));
}
