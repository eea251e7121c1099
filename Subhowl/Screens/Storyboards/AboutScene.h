#pragma once

#include <memory>

class AboutController;
class UIView;

// The about panel's scene: the name, what it is, the version line and a row of four buttons (contact, website,
// video, more apps), kept in the middle of the panel at any size.
class AboutScene {
public:
    // What the version line says until the panel fills it in.
    static constexpr const char* versionPlaceholder = "Subhowl";

    static std::shared_ptr<UIView> build(AboutController& controller);
};
