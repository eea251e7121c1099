#pragma once

#include <memory>
#include <optional>
#include <string>

#include "PresetPopOverDelegate.h"
#include "UITextField.h"
#include "UIViewController.h"

class PresetUIButton;

// The pop-over that names a new preset ("SegueToSave") or renames the current one ("SegueToEdit"): a name field
// and save and cancel buttons on a framed panel. The presets screen fills it when the segue is prepared. Its field
// takes the keyboard as it opens, so that what is typed names the preset.
class PresetSavePopOver : public UIViewController, public UITextFieldDelegate {
public:
    static constexpr double sceneWidth = 360, sceneHeight = 190;

    struct Outlets {
        std::weak_ptr<UITextField> nameTextField;
        std::weak_ptr<UIView> popupView;
        std::weak_ptr<PresetUIButton> saveButton, cancelButton;
    };

    PresetSavePopOver();
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    bool isEditingPreset() const { return isEditingPreset_; }
    void setIsEditingPreset(bool value) { isEditingPreset_ = value; }
    std::shared_ptr<PresetPopOverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PresetPopOverDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<std::string>& presetName() const { return presetName_; }
    void setPresetName(std::optional<std::string> name) { presetName_ = std::move(name); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Saves the name entered; refused, as the disabled Save button shows, while it is empty or only spaces.
    void savePressed();
    // Closes it, and tells the delegate so. Escape does the same.
    void cancelPressed();
    bool accessibilityPerformEscape() override;
    bool textFieldShouldReturn(UITextField& field) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    std::string enteredName() const;
    void enableSave();

    Outlets outlets_;
    bool isEditingPreset_ = false;
    std::weak_ptr<PresetPopOverDelegate> delegate_;
    std::optional<std::string> presetName_;
};
