#pragma once

#include <memory>

#include "UITableViewCell.h"

class MIDIInput;
class UILabel;

// A row of the MIDI settings' sources table (reuse identifier "MIDICell"): the source's name, and a check mark
// while the source is open. A source that is gone shows faded and without the mark.
class MIDICell : public UITableViewCell {
public:
    static constexpr const char* identifier = "MIDICell";
    static constexpr double labelGrey = 0.733;
    static constexpr double goneAlpha = 0.35;

    MIDICell();

    std::shared_ptr<UILabel> cellLabel() const { return cellLabel_.lock(); }
    const std::shared_ptr<MIDIInput>& currentInput() const { return currentInput_; }
    void configure(const std::shared_ptr<MIDIInput>& input);

    // The storyboard's look: a clear selected background, grey text.
    void awakeFromNib() override;
    // Stays without a background whatever the selection.
    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;

private:
    std::weak_ptr<UILabel> cellLabel_;
    std::shared_ptr<MIDIInput> currentInput_;
};
