#pragma once

// The main container with a real conductor, off-screen, opening its pop-overs through their buttons: the ground
// for the pop-over tests, which also draw what they show into <build>/tests/popovers/*.png.

#include <memory>
#include <string>

#include "../Screens/Panels/ParameterPanelFixture.h"
#include "PopUpPictures.h"
#include "SynthUIButton.h"
#include "UIAlertController.h"

class PopUpFixture : public ParameterPanelFixture {
protected:
    // Presses the button and returns the pop-over it presented, loaded and shown.
    template <typename PopUp>
    std::shared_ptr<PopUp> open(const std::shared_ptr<SynthUIButton>& button) {
        button->callback()(1);
        drain();
        auto popUp = std::dynamic_pointer_cast<PopUp>(container->presentedViewController());
        EXPECT_NE(popUp, nullptr);
        if (popUp) popUp->view()->layoutIfNeeded();
        return popUp;
    }
    void closePresented() {
        if (container->presentedViewController()) container->dismiss(false);
        drain();
    }
    // The alert presented on `by`, if any.
    static std::shared_ptr<UIAlertController> alertOn(const UIViewController& by) {
        return std::dynamic_pointer_cast<UIAlertController>(by.presentedViewController());
    }
    // The view's middle in window points.
    static CGPoint middle(const UIView& view) {
        return view.convert(CGPoint{view.bounds().width() / 2, view.bounds().height() / 2}, nullptr);
    }
    void tap(const UIView& view) { tapAt(view, {view.bounds().width() / 2, view.bounds().height() / 2}); }
    void tapAt(const UIView& view, CGPoint inView) {
        window->tap(view.convert(inView, nullptr));
        drain();
    }
    // Taps segment `index` of a control whose segments share its width.
    template <typename Segments>
    void tapSegment(const Segments& control, int index) {
        const double width = control.bounds().width() / control.numberOfSegments();
        tapAt(control, {width * (index + 0.5), control.bounds().height() / 2});
    }
    void picture(const std::string& name) { writePopOverPicture(*window, name); }
};
