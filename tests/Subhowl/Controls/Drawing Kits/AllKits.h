/*
 * Pairs a name and canvas size with a closure that draws a kit in a fixed state, so a shared check
 * can loop over kits whose draw functions take different parameters. canvasKits builds the list,
 * and an entry's canvas and draw fit straight into helpers such as render and
 * expectDrawsIntoItsFrame. The closures receive a frame but no drawing context, so they have to
 * run inside a render.
 */
#pragma once

// Every kit with a design canvas, drawn in one representative state, for the checks all of them share.

#include <vector>

#include "ArpButtonStyleKit.h"
#include "ArpDirectionStyleKit.h"
#include "ButtonStyleKit.h"
#include "FilterPickerStyleKit.h"
#include "FlatKnobStyleKit.h"
#include "FlatToggleStyleKit.h"
#include "KitRenders.h"
#include "KnobStyleKit2.h"
#include "LedToggleStyleKit.h"
#include "SliderStyleKit.h"
#include "StepperStyleKit.h"
#include "TempoStyleKit.h"
#include "ToggleSwitchStyleKit.h"
#include "TopUIButtonStyleKit.h"
#include "TouchPointStyleKit.h"
#include "VUMeterStyleKit.h"

namespace KitRenders {

struct CanvasKit {
    const char* name;
    CGSize canvas;
    Draw draw;
};

inline std::vector<CanvasKit> canvasKits() {
    constexpr auto fit = ResizingBehavior::uniformFit;
    // Captured by value in the closures below, since they outlive this function and a reference
    // would dangle. FlatToggle is drawn off and shows this colour; LedButton is drawn on, where
    // its LED is white.
    const UIColor offColor(0.3, 0.1, 0.1, 1);
    // The slider stands at 60 in a range of 0 to 132. The meter's picture also depends on
    // UIImage's resource folder, where it finds its segment images.
    return {
        {"FlatKnob", {130, 132}, [](const CGRect& f) { FlatKnobStyleKit::drawFlatKnob(f, fit, 0.3); }},
        {"FMKnob", {124, 124}, [](const CGRect& f) { KnobStyleKit2::drawFMKnob(f, fit, 0.7); }},
        {"Slider", {42, 160}, [](const CGRect& f) { SliderStyleKit::drawVerticalSlider(f, fit, 60, 0, 132); }},
        {"VUMeter", {30, 110}, [](const CGRect& f) { VUMeterStyleKit::drawVUMeter(f, fit, 0.75); }},
        {"TouchPoint", {40, 57}, [](const CGRect& f) { TouchPointStyleKit::drawTouchPoint(f, fit); }},
        {"ToggleSwitch", {60, 31}, [](const CGRect& f) { ToggleSwitchStyleKit::drawToggleSwitch(f, fit, true); }},
        {"ArpButton", {35, 25}, [](const CGRect& f) { ArpButtonStyleKit::drawArpButton(f, fit, true); }},
        {"RoundButton", {34, 34}, [](const CGRect& f) { ButtonStyleKit::drawRoundButton(f, fit, true); }},
        {"LedButton",
         {33, 24},
         [offColor](const CGRect& f) { LedToggleStyleKit::drawLedButton(f, fit, true, offColor); }},
        {"FlatToggle",
         {35, 35},
         [offColor](const CGRect& f) { FlatToggleStyleKit::drawRoundButton(f, fit, false, offColor); }},
        {"TopUIButton",
         {70, 34},
         [](const CGRect& f) {
             TopUIButtonStyleKit::drawUIButton(f, fit, true, "MIDI", 14, UIColor(0.341, 0.349, 0.345, 1));
         }},
        {"Stepper", {109, 37}, [](const CGRect& f) { StepperStyleKit::drawStepper(f, fit, 2, "16"); }},
        {"TempoStepper", {82, 77}, [](const CGRect& f) { TempoStyleKit::drawTempoStepper(f, fit, 1, "120 bpm"); }},
        {"ArpDirection", {109, 37}, [](const CGRect& f) { ArpDirectionStyleKit::drawArpDirectionButton(f, fit, 1); }},
        {"FilterPicker", {42, 165}, [](const CGRect& f) { FilterPickerStyleKit::drawFilterIcons(f, fit, 2); }},
    };
}

}  // namespace KitRenders
