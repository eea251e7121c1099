/*
 * Builds the root view for the app or the plug-in: the bar, the panel area, the switches, two pads
 * and the keyboard. Frames come from one of two tables of fixed points, pad or phone. The plug-in
 * uses the same table, then hides what it does not show and moves four switches to the middle. The
 * controller gets the views as one set of outlets at the very end; only the app name and the two
 * preset arrows have their actions tied here.
 */
#include "ParentScene.h"

#include <vector>

#include "KeyboardContainer.h"
#include "ParentController.h"
#include "PresetUIButton.h"
#include "SXBluetoothMIDIButton.h"
#include "SXVerticalPad.h"
#include "ScreenStyle.h"
#include "Stepper.h"
#include "SynthKeyboard.h"
#include "SynthUIButton.h"
#include "TopNavButton.h"
#include "UILabel.h"

namespace {

// Where everything goes, in the root view's points. A pad's handle reaches about 18 points beyond the pad's top and
// bottom edges (its centre sits by the finger, 6 points below): the pads leave it that room below the switches
// and above the window's edge.
struct Layout {
    CGSize size;
    CGRect bar, appName, navigation, leftArrow, display, rightArrow, save;
    CGRect panels;
    CGRect stepper;
    CGRect row;        // the switches, laid out left to right
    CGRect plugInRow;  // the plug-in's four, centred below the panels
    CGRect pitchPad, modWheelPad, keyboard;
    // These numbers and the flag below have no default, so both layout functions must set each of
    // them; one left out would be read uninitialised.
    double navigationGap, rowGap, captionSize, displaySize;
    bool condensedCaptions;  // the phone's captions are too small for the condensed face: its letters run together
};

Layout padLayout() {
    Layout l;
    l.size = {ParentScene::padWidth, ParentScene::padHeight};
    l.bar = {0, 0, 1024, 64};
    l.appName = {12, 12, 140, 40};
    l.navigation = {160, 14, 360, 36};
    l.leftArrow = {530, 12, 36, 40};
    l.display = {570, 10, 330, 44};
    l.rightArrow = {904, 12, 36, 40};
    l.save = {950, 14, 64, 36};
    // Starts where the bar ends, at 64, and has the 1024 x 440 size of the pad's panels, so a
    // panel fits without scaling. It ends at 504, 10 points above the stepper.
    l.panels = {0, 64, 1024, 440};
    l.stepper = {12, 514, 109, 37};
    l.row = {132, 515, 880, 34};
    // In the middle of the window, 294 + 436 / 2 = 512, and as wide as four switches of the full
    // row: (436 - 3 * 8) / 4 = 103, the same as (880 - 7 * 8) / 8.
    l.plugInRow = {294, 515, 436, 34};
    // The handle's 18 points reach up to 552, just below the stepper's lower edge at 514 + 37 =
    // 551. Raise the pads and the two meet.
    l.pitchPad = {8, 570, 58, 176};
    l.modWheelPad = {72, 570, 58, 176};
    l.keyboard = {138, 562, 878, 198};
    l.navigationGap = 8;
    l.rowGap = 8;
    l.captionSize = 17;
    l.condensedCaptions = true;
    l.displaySize = 22;
    return l;
}

Layout phoneLayout() {
    Layout l;
    l.size = {ParentScene::phoneWidth, ParentScene::phoneHeight};
    l.bar = {0, 0, 812, 44};
    l.appName = {6, 6, 96, 32};
    l.navigation = {106, 8, 256, 28};
    l.leftArrow = {368, 6, 28, 32};
    l.display = {398, 4, 306, 36};
    l.rightArrow = {706, 6, 28, 32};
    l.save = {742, 8, 62, 28};
    // The bar's 44 points come first, then the 182 of the phone's panels; the switches follow from
    // 226 on.
    l.panels = {0, 44, 812, 182};
    l.stepper = {4, 229, 109, 37};
    l.row = {118, 231, 690, 32};
    // The half point centres it: 234.5 + 343 / 2 = 406, half of 812. The switches keep the full
    // row's width here too, (343 - 12) / 4 = 82.75.
    l.plugInRow = {234.5, 231, 343, 32};
    l.pitchPad = {4, 281, 40, 72};
    l.modWheelPad = {48, 281, 40, 72};
    l.keyboard = {92, 270, 716, 101};
    l.navigationGap = 4;
    l.rowGap = 4;
    l.captionSize = 14;
    l.condensedCaptions = false;
    l.displaySize = 18;
    return l;
}

// For button classes that are made from an NSCoder; plainButton below does the same for a UIButton
// made from a frame, with a colour of the caller's choice.
template <typename Button>
std::shared_ptr<Button> captioned(const CGRect& frame, const std::string& caption, const UIFont& font) {
    auto button = std::make_shared<Button>(NSCoder(frame));
    button->setTitle(caption);
    button->setTitleColor(ScreenStyle::caption());
    button->titleLabel()->setFont(font);
    return button;
}

// `count` frames side by side in `area`, `gap` apart.
std::vector<CGRect> split(const CGRect& area, int count, double gap) {
    // The gaps are taken off first and the rest is shared evenly: 360 points for four with gaps of
    // 8 give (360 - 24) / 4 = 84, at 160, 252, 344 and 436. The last frame ends at the area's
    // right edge.
    const double width = (area.width() - gap * (count - 1)) / count;
    std::vector<CGRect> frames;
    for (int i = 0; i < count; ++i) frames.push_back(CGRect(area.minX() + i * (width + gap), area.minY(), width, area.height()));
    return frames;
}

std::shared_ptr<UIButton> plainButton(const CGRect& frame, const std::string& caption, const UIFont& font,
                                      const UIColor& colour) {
    auto button = std::make_shared<UIButton>(frame);
    button->setTitle(caption);
    button->setTitleColor(colour);
    button->titleLabel()->setFont(font);
    return button;
}

}  // namespace

CGSize ParentScene::size(bool phone, Deliverable deliverable) {
    // The plug-in differs in height alone; the widths are the app's, so the same layout tables
    // serve both.
    if (deliverable == Deliverable::plugIn) return {phone ? phoneWidth : padWidth, phone ? plugInPhoneHeight : plugInPadHeight};
    return {phone ? phoneWidth : padWidth, phone ? phoneHeight : padHeight};
}

std::shared_ptr<UIView> ParentScene::build(ParentController& controller, bool phone, Deliverable deliverable) {
    const Layout l = phone ? phoneLayout() : padLayout();
    const CGSize size = ParentScene::size(phone, deliverable);
    const UIFont captionFont =
        l.condensedCaptions ? ScreenStyle::captionFont(l.captionSize) : ScreenStyle::smallCaptionFont(l.captionSize);
    auto root = std::make_shared<UIView>(CGRect(0, 0, size.width, size.height));
    root->setBackgroundColor(ScreenStyle::ground());
    // Empty unless a shared_ptr already owns the controller, and then the handlers made below
    // would do nothing. Held weakly so that the view's buttons do not keep the controller alive.
    std::weak_ptr<UIViewController> weak = controller.weak_from_this();
    auto act = [weak](void (ParentController::*action)()) {
        return [weak, action](UIControl&, UIEvent*) {
            if (auto self = std::static_pointer_cast<ParentController>(weak.lock())) ((*self).*action)();
        };
    };

    auto bar = std::make_shared<UIView>(l.bar);
    bar->setBackgroundColor(ScreenStyle::bar());
    root->addSubview(bar);

    auto appName = plainButton(l.appName, "SUBHOWL", ScreenStyle::titleFont(phone ? 17 : 24), ScreenStyle::displayText());
    appName->addTarget(act(&ParentController::AppNameTapped), UIControlEvents::touchUpInside);
    root->addSubview(appName);

    // The frames are given out from left to right, so the order of the four buttons below is the
    // order on screen.
    const auto navigationFrames = split(l.navigation, 4, l.navigationGap);
    auto mainButton = captioned<TopNavButton>(navigationFrames[0], "Main", captionFont);
    auto moreButton = captioned<TopNavButton>(navigationFrames[1], "More", captionFont);
    auto sampleButton = captioned<TopNavButton>(navigationFrames[2], "Samples", captionFont);
    auto aboutButton = captioned<TopNavButton>(navigationFrames[3], "About", captionFont);
    for (const auto& button : {mainButton, moreButton, sampleButton, aboutButton}) root->addSubview(button);

    auto left = plainButton(l.leftArrow, "\u25C0", captionFont, ScreenStyle::caption());
    left->addTarget(act(&ParentController::leftPresetPressed), UIControlEvents::touchUpInside);
    auto right = plainButton(l.rightArrow, "\u25B6", captionFont, ScreenStyle::caption());
    right->addTarget(act(&ParentController::rightPresetPressed), UIControlEvents::touchUpInside);
    root->addSubview(left);
    root->addSubview(right);

    auto headsUp = std::make_shared<UIView>(l.display);
    headsUp->setBackgroundColor(ScreenStyle::display());
    // In the points of the display's ground, not the window's: 6 in from the sides and 2 from top
    // and bottom, which makes 318 x 40 on the pad.
    auto display = std::make_shared<UILabel>(CGRect(6, 2, l.display.width() - 12, l.display.height() - 4));
    display->setText(ParentController::noPresetTitle);
    display->setFont(ScreenStyle::displayFont(l.displaySize));
    display->setTextColor(ScreenStyle::displayText());
    display->setTextAlignment(NSTextAlignment::center);
    display->setUserInteractionEnabled(true);  // the tap that opens the presets
    headsUp->addSubview(display);
    root->addSubview(headsUp);

    auto save = captioned<PresetUIButton>(l.save, "Save", captionFont);
    root->addSubview(save);

    auto panels = std::make_shared<UIView>(l.panels);
    panels->setBackgroundColor(ScreenStyle::panel());
    // Cuts off whatever reaches beyond the panel area, so a panel cannot draw over the bar or the
    // switches.
    panels->setClipsToBounds(true);
    root->addSubview(panels);

    auto stepper = std::make_shared<Stepper>(NSCoder(l.stepper));
    root->addSubview(stepper);
    // Eight frames for the eight buttons below; the count and the highest index have to change
    // together.
    const auto rowFrames = split(l.row, 8, l.rowGap);
    auto hold = captioned<SynthUIButton>(rowFrames[0], "Hold", captionFont);
    auto keys = captioned<SynthUIButton>(rowFrames[1], "Keys", captionFont);
    auto velocity = captioned<SynthUIButton>(rowFrames[2], "Velocity", captionFont);
    auto wheels = captioned<SynthUIButton>(rowFrames[3], "Wheels", captionFont);
    auto settings = captioned<SynthUIButton>(rowFrames[4], "MIDI", captionFont);
    auto learn = captioned<SynthUIButton>(rowFrames[5], "Learn", captionFont);
    auto panic = captioned<PresetUIButton>(rowFrames[6], "Panic", captionFont);
    auto bluetooth = captioned<SXBluetoothMIDIButton>(rowFrames[7], "Bluetooth", captionFont);
    bluetooth->setBackgroundColor(UIColor::white(0.16, 1));
    bluetooth->layer().setBorderColor(UIColor::white(0.35, 1).cgColor());
    // The buttons are of different classes, so the list names their common base; without it no
    // single element type could be deduced, as it is for the four navigation buttons.
    for (const std::shared_ptr<UIView>& view :
         std::initializer_list<std::shared_ptr<UIView>>{hold, keys, velocity, wheels, settings, learn, panic, bluetooth})
        root->addSubview(view);

    auto pitch = std::make_shared<SXVerticalPad>(NSCoder(l.pitchPad));
    auto modWheel = std::make_shared<SXVerticalPad>(NSCoder(l.modWheelPad));
    for (const auto& pad : {pitch, modWheel}) {
        pad->setBackgroundColor(ScreenStyle::padGround());
        pad->layer().setCornerRadius(4);
        root->addSubview(pad);
    }

    auto keyboardContainer = std::make_shared<KeyboardContainer>(NSCoder(l.keyboard));
    keyboardContainer->setBackgroundColor(UIColor::black());
    // In the container's points, so it starts at 0, 0 and fills it; the mask lets it follow when
    // the container is resized.
    auto keyboard = std::make_shared<SynthKeyboard>(NSCoder(CGRect(0, 0, l.keyboard.width(), l.keyboard.height())));
    keyboard->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    keyboardContainer->addSubview(keyboard);
    root->addSubview(keyboardContainer);

    // The views are hidden, not left out, so the controller gets the same full set of outlets in
    // both cases and needs no null checks for the plug-in's sake. A view added for the app alone
    // belongs in this list.
    if (deliverable == Deliverable::plugIn) {
        for (const std::shared_ptr<UIView>& view : std::initializer_list<std::shared_ptr<UIView>>{
                 stepper, hold, keys, velocity, bluetooth, pitch, modWheel, keyboardContainer})
            view->setHidden(true);
        const auto frames = split(l.plugInRow, 4, l.rowGap);
        // These four had places 3 to 6 of the row of eight; with their neighbours hidden they move
        // to the middle, in the same order.
        wheels->setFrame(frames[0]);
        settings->setFrame(frames[1]);
        learn->setFrame(frames[2]);
        panic->setFrame(frames[3]);
    }

    ParentOutlets outlets;
    outlets.topContainerView = panels;
    outlets.mainButton = mainButton;
    outlets.moreButton = moreButton;
    outlets.aboutButton = aboutButton;
    outlets.sampleButton = sampleButton;
    outlets.pitchPad = pitch;
    outlets.modWheelPad = modWheel;
    outlets.settingsButton = settings;
    outlets.configureKeyboardButton = keys;
    outlets.velocityButton = velocity;
    outlets.wheelsButton = wheels;
    outlets.midiPanicButton = panic;
    outlets.midiLearnButton = learn;
    outlets.holdToggle = hold;
    outlets.octaveStepper = stepper;
    outlets.keyboardView = keyboard;
    outlets.displayLabel = display;
    outlets.headsUpView = headsUp;
    outlets.bluetoothButton = bluetooth;
    outlets.saveButton = save;
    outlets.keyboardContainerView = keyboardContainer;
    // Comes after the plug-in's changes, so the controller sees frames and hidden states as they
    // will be shown.
    controller.connectOutlets(outlets);
    return root;
}
