#pragma once

#include <cstdint>
#include <memory>

#include "KeySettingsPopOverDelegate.h"
#include "UIViewController.h"

// The key-settings pop-over: how many octaves the keyboard shows, its labels and its dark look. The main container fills its fields when the segue is prepared.
class PopUpKeySettingsController : public UIViewController {
public:
    static constexpr double sceneWidth = 420, sceneHeight = 390;

    std::shared_ptr<KeySettingsPopOverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KeySettingsPopOverDelegate> delegate) { delegate_ = std::move(delegate); }
    std::int64_t octaveRange() const { return octaveRange_; }
    void setOctaveRange(std::int64_t value) { octaveRange_ = value; }
    std::int64_t labelMode() const { return labelMode_; }
    void setLabelMode(std::int64_t value) { labelMode_ = value; }
    bool darkMode() const { return darkMode_; }
    void setDarkMode(bool value) { darkMode_ = value; }
    PopUpKeySettingsController();

private:
    std::weak_ptr<KeySettingsPopOverDelegate> delegate_;
    std::int64_t octaveRange_ = 2;
    std::int64_t labelMode_ = 1;
    bool darkMode_ = false;
};
