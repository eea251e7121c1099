/*
 * Builds the presets panel from fixed frame tables, one for the pad and one for the phone. The
 * build makes the table, the description, the buttons and the meters from the chosen table and
 * collects them in one set of outlets. The controller gets that set once, at the end, when it is
 * complete. Only Done and Cancel get their actions here; the other three buttons are handed over
 * as outlets without a target.
 */
#include "PresetsPanelScene.h"

#include "NSCoder.h"
#include "PresetCell.h"
#include "PresetUIButton.h"
#include "PresetsController.h"
#include "ScreenStyle.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UITableView.h"
#include "UITextView.h"
#include "VUMeter.h"

namespace {

// The two functions below fill this by position, so a field added or moved here has to be added or
// moved in both of their lists.
struct PresetsLayout {
    CGRect ground, table, description, done, cancel, newPreset, import, reorder, meterLeft, meterRight;
    double fontSize;
};

// The right-hand column runs from x 648 to 952: the description is 304 wide, and Done (852 + 100)
// and Reorder (856 + 96) end on the same edge.
PresetsLayout presetsPadLayout() {
    return {{0, 0, 1024, 440}, {72, 16, 560, 408}, {648, 16, 304, 300}, {852, 324, 100, 32}, {648, 324, 100, 32},
            {648, 372, 96, 44}, {752, 372, 96, 44}, {856, 372, 96, 44}, {16, 40, 36, 360}, {972, 40, 36, 360}, 16};
}

PresetsLayout presetsPhoneLayout() {
    return {{0, 0, 812, 182}, {48, 4, 440, 174}, {500, 4, 264, 118}, {684, 126, 80, 24}, {500, 126, 80, 24},
            {500, 152, 84, 28}, {590, 152, 84, 28}, {680, 152, 84, 28}, {8, 8, 28, 166}, {776, 8, 28, 166}, 13};
}

std::shared_ptr<PresetUIButton> panelButton(UIView& panel, const CGRect& frame, const std::string& title, double size) {
    auto button = std::make_shared<PresetUIButton>(NSCoder(frame));
    button->setTitle(title);
    button->setTitleColor(UIColor::white(0.733, 1));
    button->setBackgroundColor(UIColor::white(0.176, 1));
    button->titleLabel()->setFont(ScreenStyle::captionFont(size));
    panel.addSubview(button);
    return button;
}

// Starts hidden, so whoever holds the outlet has to show the button when editing begins.
std::shared_ptr<UIButton> plainButton(UIView& panel, const CGRect& frame, const std::string& title, double size) {
    auto button = std::make_shared<UIButton>(frame);
    button->setTitle(title);
    button->setTitleColor(ScreenStyle::displayText());
    button->titleLabel()->setFont(ScreenStyle::captionFont(size));
    button->setHidden(true);
    panel.addSubview(button);
    return button;
}

}  // namespace

std::shared_ptr<UIView> PresetsPanelScene::build(PresetsController& controller, bool phone) {
    const PresetsLayout l = phone ? presetsPhoneLayout() : presetsPadLayout();
    auto view = std::make_shared<UIView>(l.ground);
    view->setBackgroundColor(ScreenStyle::panel());
    PresetsController::Outlets o;

    auto table = std::make_shared<UITableView>(l.table);
    table->setBackgroundColor(ScreenStyle::ground());
    // The cell factory outlives this call, so it takes the width by value and not a reference to
    // the local layout.
    const CGFloat width = l.table.width();
    table->registerCell(PresetCell::identifier, [width] { return std::static_pointer_cast<UITableViewCell>(PresetCell::make(width)); });
    view->addSubview(table);
    o.tableView = table;

    auto description = std::make_shared<UITextView>(l.description);
    description->setBackgroundColor(ScreenStyle::ground());
    description->setTextColor(ScreenStyle::caption());
    description->setFont(ScreenStyle::captionFont(l.fontSize + 2));
    view->addSubview(description);
    o.presetDescriptionField = description;

    // The closures hold the controller weakly: it owns the view, the view its buttons and the
    // buttons these closures, so a strong pointer would keep them all alive in a ring. A press
    // after the controller is gone does nothing.
    std::weak_ptr<UIViewController> weak = controller.weak_from_this();
    // Turns a member function of the controller into a control's action; the cast back is valid
    // because the weak pointer was taken from a PresetsController.
    auto act = [weak](void (PresetsController::*action)()) {
        return [weak, action](UIControl&, UIEvent*) {
            if (auto self = std::static_pointer_cast<PresetsController>(weak.lock())) (self.get()->*action)();
        };
    };
    auto done = plainButton(*view, l.done, "Done", l.fontSize);
    done->addTarget(act(&PresetsController::doneEditingPressed), UIControlEvents::touchUpInside);
    o.doneEditingButton = done;
    auto cancel = plainButton(*view, l.cancel, "Cancel", l.fontSize);
    cancel->addTarget(act(&PresetsController::cancelEditingPressed), UIControlEvents::touchUpInside);
    o.cancelEditingButton = cancel;

    o.newPresetButton = panelButton(*view, l.newPreset, "New", l.fontSize);
    o.importButton = panelButton(*view, l.import, "Import", l.fontSize);
    o.reorderButton = panelButton(*view, l.reorder, "Reorder", l.fontSize);

    // Each frame is paired with the address of its outlet, so one loop body fills both meters.
    for (const auto& [frame, outlet] : {std::pair{l.meterLeft, &o.vuMeterLeft}, std::pair{l.meterRight, &o.vuMeterRight}}) {
        auto meter = std::make_shared<VUMeter>(frame);
        view->addSubview(meter);
        *outlet = meter;
    }
    controller.connectOutlets(o);
    return view;
}
