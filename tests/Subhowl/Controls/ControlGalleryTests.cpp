// One page with every control in a few states, for a person to look at: <build>/tests/controls/gallery.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "ArpButton.h"
#include "ArpDirectionButton.h"
#include "ChannelStepper.h"
#include "ControlScene.h"
#include "FilterWavePicker.h"
#include "FlatKnob.h"
#include "ImageKnob.h"
#include "LFOWavePicker.h"
#include "LedButton.h"
#include "NavButton.h"
#include "PresetUIButton.h"
#include "SXVerticalPad.h"
#include "SynthKeyboard.h"
#include "SynthUIButton.h"
#include "TempoStepper.h"
#include "ToggleButton.h"
#include "ToggleSwitch.h"
#include "ToggleSwitchSubhowl.h"
#include "TopUIButton.h"
#include "VUMeter.h"
#include "VerticalSlider.h"

namespace {

// Lays the controls out by hand on one page, sets their states through setters instead of touches,
// and renders the page to a picture. It then goes over the page's subviews and counts, within each
// frame, the pixels that differ from the page's ground. A control that draws next to nothing fails
// the test, so whatever is added to the page is checked without further code. The page is never
// placed in the fixture's window.
class ControlGallery : public ControlScene {};

TEST_F(ControlGallery, OnePageOfEveryControl) {
    auto page = std::make_shared<UIView>(CGRect(0, 0, 1044, 580));
    page->setBackgroundColor(UIColor::white(0.09, 1));
    auto add = [&](std::shared_ptr<UIView> view) { page->addSubview(view); };

    // Knobs: the film strip at four values, the flat knob, and a knob waiting in MIDI learn.
    const CGFloat values[] = {0, 0.35, 0.51, 1};
    for (int i = 0; i < 4; ++i) {
        // Left edges at 10, 90, 170 and 250 with a width of 65, so the knobs stand 15 points
        // apart. Frames must not overlap, or the pixels of one control would count for another.
        auto knob = std::make_shared<ImageKnob>(NSCoder(CGRect(10 + 80 * i, 10, 65, 66)));
        knob->setTotalFrames(ImageKnob::generatedStripFrames);
        knob->setKnobValue(values[i]);
        add(knob);
    }
    auto flat = std::make_shared<FlatKnob>(NSCoder(CGRect(330, 10, 65, 66)));
    flat->setKnobValue(0.7);
    add(flat);
    auto learning = std::make_shared<ImageKnob>(NSCoder(CGRect(410, 10, 65, 66)));
    learning->setTotalFrames(ImageKnob::generatedStripFrames);
    learning->setKnobValue(0.2);
    learning->addHotspot();
    learning->setIsActive(true);
    add(learning);

    // Buttons and toggles, off and on.
    for (int on = 0; on < 2; ++on) {
        // The off row starts at 100 and the on row at 144, which leaves 10 points between buttons
        // 34 high.
        const CGFloat y = 100 + 44 * on;
        auto synth = std::make_shared<SynthUIButton>(NSCoder(CGRect(10, y, 70, 34)));
        synth->setTitle(std::string("Hold"));
        synth->setValue(on);
        // No touch sets the state here, so the value and the selected state are each given by
        // hand.
        synth->setSelected(on);
        auto nav = std::make_shared<NavButton>(NSCoder(CGRect(90, y, 70, 34)));
        nav->setTitle(std::string("Main"));
        nav->setValue(on);
        auto preset = std::make_shared<PresetUIButton>(NSCoder(CGRect(170, y, 70, 34)));
        preset->setTitle(std::string("Save"));
        preset->setValue(on);
        auto toggle = std::make_shared<ToggleSwitchSubhowl>(NSCoder(CGRect(250, y + 1, 60, 31)));
        toggle->setSelected(on);
        auto lamp = std::make_shared<ToggleButton>(NSCoder(CGRect(320, y, 34, 34)));
        lamp->setValue(on);
        auto led = std::make_shared<LedButton>(NSCoder(CGRect(364, y + 5, 33, 24)));
        led->setValue(on);
        auto top = std::make_shared<TopUIButton>(NSCoder(CGRect(407, y, 70, 34)));
        top->setButtonText("Panic");
        top->setValue(on);
        auto arp = std::make_shared<ArpButton>(NSCoder(CGRect(487, y + 4, 35, 25)));
        arp->setValue(on);
        auto sw = std::make_shared<ToggleSwitch>(NSCoder(CGRect(532, y + 1, 60, 31)));
        sw->setIsOn(on);
        // The list type is spelled out because the pointers are of different classes, and a bare
        // braced list of them would have no common type to deduce.
        for (std::shared_ptr<UIView> v : std::initializer_list<std::shared_ptr<UIView>>{
                 synth, nav, preset, toggle, lamp, led, top, arp, sw})
            add(v);
    }

    // Steppers and pickers.
    auto stepper = std::make_shared<Stepper>(NSCoder(CGRect(10, 200, 109, 37)));
    stepper->setValue(3);
    add(stepper);
    add(std::make_shared<ChannelStepper>(NSCoder(CGRect(130, 200, 109, 37))));
    add(std::make_shared<TempoStepper>(NSCoder(CGRect(250, 190, 82, 77))));
    auto direction = std::make_shared<ArpDirectionButton>(NSCoder(CGRect(345, 200, 109, 37)));
    direction->setValue(1);
    add(direction);
    auto lfo = std::make_shared<LFOWavePicker>(NSCoder(CGRect(465, 200, 160, 40)));
    lfo->setValue(2);
    add(lfo);

    // Pads, slider, meters and the filter picker on the right.
    auto bend = std::make_shared<SXVerticalPad>(NSCoder(CGRect(650, 10, 60, 200)));
    bend->setBackgroundColor(UIColor::white(0.14, 1));
    // The position is in the pad's own points: 100 is halfway along its height of 200, and the
    // second pad's 150 is three quarters.
    bend->setVerticalValueFromTouch(100, false);
    add(bend);
    auto wheel = std::make_shared<SXVerticalPad>(NSCoder(CGRect(720, 10, 60, 200)));
    wheel->setBackgroundColor(UIColor::white(0.14, 1));
    wheel->setVerticalValueFromTouch(150, false);
    add(wheel);
    auto slider = std::make_shared<VerticalSlider>(NSCoder(CGRect(790, 10, 42, 160)));
    // The page is not loaded from a scene, so the slider is woken by hand.
    slider->awakeFromNib();
    add(slider);
    for (int i = 0; i < 4; ++i) {
        auto meter = std::make_shared<VUMeter>(NSCoder(CGRect(845 + 38 * i, 10, 30, 110)));
        // The meters reuse the four knob values, from 0 to 1.
        meter->setValue(float(values[i]));
        add(meter);
    }
    auto filter = std::make_shared<FilterWavePicker>(NSCoder(CGRect(850, 130, 42, 165)));
    filter->setValue(2);
    add(filter);

    // The keyboard with a chord, in both schemes.
    for (int dark = 0; dark < 2; ++dark) {
        auto keyboard = std::make_shared<SynthKeyboard>(NSCoder(CGRect(10, 300 + 94 * dark, 1024, 84)));
        keyboard->setDarkMode(dark);
        keyboard->setPolyphonicMode(true);
        // Four notes are held at once, so polyphonic mode is switched on before the first press.
        for (uint8_t note : {60, 64, 67, 70}) keyboard->pressAdded(note, 127, false);
        add(keyboard);
    }

    // Drawn at one pixel a point, so the frames of the subviews serve directly as pixel
    // coordinates in the check below. Another scale would need them converted.
    const auto gallery = ControlRenders::render(*page, 1);
    ControlRenders::write(*gallery, "gallery");
    // Every control shows on the page's ground.
    const CGColor ground = UIColor::white(0.09, 1).cgColor();
    for (const auto& control : page->subviews()) {
        const UIView& view = *control;
        const CGRect frame = view.frame();
        int drawn = 0;
        for (int y = int(frame.minY()); y < int(frame.maxY()); ++y)
            for (int x = int(frame.minX()); x < int(frame.maxX()); ++x)
                if (!RenderProbe::near(RenderProbe::pixel(*gallery, x, y), ground, 0.05)) ++drawn;
        // A fiftieth of the control's area must differ from the ground, and more than 20 pixels in
        // any case. A 65 by 66 knob needs more than 85.8; the 33 by 24 LED would need only 15.84,
        // so the floor of 20 applies.
        EXPECT_GT(drawn, std::max(20.0, frame.width() * frame.height() / 50))
            << typeid(view).name() << " at " << frame.minX() << ", " << frame.minY();
    }
}

}  // namespace
