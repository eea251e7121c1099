#pragma once

#include <optional>
#include <string>
#include <vector>

#include "NSString.h"
#include "UIControl.h"

// A row of titled segments of which one (or none) is selected. Touching a segment selects it and sends
// valueChanged; setting the index does not. An index outside the segments means none (noSegment) and never fails.
class UISegmentedControl : public UIControl {
public:
    static constexpr int noSegment = -1;

    explicit UISegmentedControl(std::vector<std::string> items = {});
    explicit UISegmentedControl(const CGRect& frame);

    int numberOfSegments() const { return int(titles_.size()); }
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    std::optional<std::string> titleForSegment(int index) const;
    void setTitle(const std::string& title, int index);
    void insertSegment(const std::string& title, int index, bool animated = false);
    void removeAllSegments();
    // The normal state's text attributes (the font of the titles); other states follow the normal one.
    void setTitleTextAttributes(const NSStringAttributes& attributes, UIControlState state = UIControlState::normal);
    const NSStringAttributes& titleTextAttributes() const { return attributes_; }

    // The segment at a point of the view, or noSegment.
    int segmentAt(CGPoint p) const;
    void draw(const CGRect& rect) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    std::vector<std::string> titles_;
    int selected_ = noSegment;
    NSStringAttributes attributes_;
};
