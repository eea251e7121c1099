#pragma once

#include <memory>
#include <string>

#include "CGGeometry.h"

class UIColor;
class UIFont;
class UILabel;
class UIView;

// A line of a scene's text, centred in its frame and as wide as its parent lets it be, added to the parent.
class SceneText {
public:
    static std::shared_ptr<UILabel> addCentred(UIView& parent, const CGRect& frame, const std::string& text,
                                               const UIFont& font, const UIColor& color);
};
