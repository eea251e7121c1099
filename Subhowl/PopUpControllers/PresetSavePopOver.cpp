/*
 * Lays out a name field with Cancel and Save buttons and passes the outcome to the delegate.
 * viewDidLoad fills the field from the stored name and wires the controls, so the name has to be
 * set before the view loads; the editing flag is read only on saving. Each edit decides anew
 * whether Save is enabled. The Save button and Return both go through savePressed, which tells the
 * delegate and then dismisses; Cancel and Escape go through cancelPressed, which does so in the
 * opposite order.
 */
#include "PresetSavePopOver.h"

#include "PresetUIButton.h"
#include "SceneButton.h"
#include "ScreenStyle.h"
#include "SubhowlPreset.h"
#include "UILabel.h"

PresetSavePopOver::PresetSavePopOver() {
    setViewBuilder([](UIViewController& controller) {
        auto& popOver = static_cast<PresetSavePopOver&>(controller);
        auto root = std::make_shared<UIView>(CGRect(0, 0, sceneWidth, sceneHeight));
        auto panel = std::make_shared<UIView>(CGRect(0, 0, sceneWidth, sceneHeight));
        panel->setBackgroundColor(UIColor::white(0.09, 1));
        panel->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
        root->addSubview(panel);
        auto title = std::make_shared<UILabel>(CGRect(20, 14, sceneWidth - 40, 30));
        title->setText("PRESET NAME");
        title->setFont(ScreenStyle::titleFont(18));
        title->setTextColor(ScreenStyle::caption());
        title->setTextAlignment(NSTextAlignment::center);
        panel->addSubview(title);
        auto field = std::make_shared<UITextField>(CGRect(20, 56, sceneWidth - 40, 40));
        field->setBackgroundColor(UIColor::white(0.2, 1));
        field->setTextColor(UIColor::white(1, 1));
        field->setFont(ScreenStyle::captionFont(20));
        panel->addSubview(field);
        Outlets o;
        o.popupView = panel;
        o.nameTextField = field;
        o.cancelButton = SceneButton::add(*panel, {20, 122, 150, 44}, "Cancel");
        // With a width of 360, Save runs from 190 to 340 and Cancel from 20 to 170: margins of 20
        // points at both sides and 20 between them.
        o.saveButton = SceneButton::add(*panel, {sceneWidth - 170, 122, 150, 44}, "Save");
        popOver.connectOutlets(o);
        return root;
    });
}

void PresetSavePopOver::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto panel = outlets_.popupView.lock()) {
        panel->layer().setBorderColor(CGColor{0.133, 0.133, 0.133, 1});
        panel->layer().setBorderWidth(4);
        panel->layer().setCornerRadius(6);
    }
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // Wraps a method as a callback that holds the controller weakly: the controls belong to its
    // view, and a strong pointer would close a cycle that keeps both alive. The locked pointer
    // holds the controller until the action returns.
    auto with = [weak](void (PresetSavePopOver::*action)()) {
        return [weak, action](double) {
            if (auto me = std::static_pointer_cast<PresetSavePopOver>(weak.lock())) ((*me).*action)();
        };
    };
    if (auto field = outlets_.nameTextField.lock()) {
        field->setText(presetName_.value_or(""));
        // The delegate interface is a second base, unrelated to UIViewController, so a static cast
        // from the controller pointer cannot reach it.
        field->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(shared_from_this()));
        field->addTarget([call = with(&PresetSavePopOver::enableSave)](UIControl&, UIEvent*) { call(0); },
                         UIControlEvents::editingChanged);
    }
    if (auto save = outlets_.saveButton.lock()) save->setCallback(with(&PresetSavePopOver::savePressed));
    if (auto cancel = outlets_.cancelButton.lock()) cancel->setCallback(with(&PresetSavePopOver::cancelPressed));
    // In UIKit, text set from code sends no editingChanged, so the button's first state is worked
    // out here.
    enableSave();
}

void PresetSavePopOver::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto field = outlets_.nameTextField.lock()) field->becomeFirstResponder();
}

std::string PresetSavePopOver::enteredName() const {
    auto field = outlets_.nameTextField.lock();
    // Missing text and empty text differ: no field or no text gives "Unnamed", which can be saved,
    // while "" stays empty and keeps Save disabled.
    const auto text = field ? field->text() : std::nullopt;
    return text.value_or("Unnamed");
}

void PresetSavePopOver::enableSave() {
    if (auto save = outlets_.saveButton.lock()) save->setEnabled(!SubhowlPreset::trimmedName(enteredName()).empty());
}

void PresetSavePopOver::savePressed() {
    // A name of nothing but spaces would be stored empty: Save stays disabled until there is a name.
    if (SubhowlPreset::trimmedName(enteredName()).empty()) return;
    // Trimming serves only the test above: the name is sent as entered, with any spaces around it.
    if (auto target = delegate()) target->savePreset(enteredName(), isEditingPreset_);
    dismiss(true);
}

void PresetSavePopOver::cancelPressed() {
    // Held while it closes: the delegate is told once the keyboard has left the field.
    auto keep = shared_from_this();
    dismiss(true);
    if (auto target = delegate()) target->presetPopOverCancelled();
}

bool PresetSavePopOver::accessibilityPerformEscape() {
    return closeIfPresented([this] { cancelPressed(); });
}

bool PresetSavePopOver::textFieldShouldReturn(UITextField& field) {
    // Focus goes before the name is checked, so Return on an empty field leaves the pop-over open
    // with the field no longer being edited.
    field.resignFirstResponder();
    // Typed on a computer's keyboard, a name ends with Return: it saves as the Save button does.
    savePressed();
    return true;
}

void PresetSavePopOver::touchesBegan(const UITouchSet&, UIEvent*) {
    // In UIKit, asking for the view loads it, so the test keeps a touch from building the scene
    // merely to end editing.
    if (isViewLoaded()) view()->endEditing(true);
}
