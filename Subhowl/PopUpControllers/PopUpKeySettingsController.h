#pragma once

#include <cstdint>
#include <memory>

#include "KeySettingsPopOverDelegate.h"
#include "UIViewController.h"

class PresetUIButton;
class UIControl;
class UIImageView;
class UISegmentedControl;

// The key-settings pop-over: how many octaves the keyboard shows, its labels and its dark look. The main container
// fills its fields when the segue is prepared; every choice goes to it at once, with all three values.
class PopUpKeySettingsController : public UIViewController {
public:
    static constexpr double sceneWidth = 420, sceneHeight = 390;
    // The keyboard shows 1 to 4 octaves, the range the settings file is held to: one segment each.
    static constexpr int octaveSegments = 4;
    static constexpr const char* darkKeysImage = "mockup_blackkeys";
    static constexpr const char* lightKeysImage = "mockup_whitekeys";

    struct Outlets {
        std::weak_ptr<UISegmentedControl> octaveRangeSegment, labelModeSegment, keyboardModeSegment;
        std::weak_ptr<UIImageView> keyboardImage;
    };

    PopUpKeySettingsController();
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    std::shared_ptr<KeySettingsPopOverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KeySettingsPopOverDelegate> delegate) { delegate_ = std::move(delegate); }
    std::int64_t octaveRange() const { return octaveRange_; }
    void setOctaveRange(std::int64_t value) { octaveRange_ = value; }
    std::int64_t labelMode() const { return labelMode_; }
    void setLabelMode(std::int64_t value) { labelMode_ = value; }
    bool darkMode() const { return darkMode_; }
    void setDarkMode(bool value) { darkMode_ = value; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The scene's actions.
    void octaveRangeDidChange(UIControl& sender);
    void keyLabelDidChange(UIControl& sender);
    void keyboardModeDidChange(UIControl& sender);
    void closeButton();
    void infoButton();

private:
    void tellDelegate() const;
    void showKeyboardImage(const char* name) const;

    Outlets outlets_;
    std::weak_ptr<KeySettingsPopOverDelegate> delegate_;
    std::int64_t octaveRange_ = 2;
    std::int64_t labelMode_ = 1;
    bool darkMode_ = false;
};
