/*
 * Has InfoScene build the info screen, frames its content view once loaded and dismisses itself on
 * close. The frame is skipped when no content view is set or it is gone.
 */
#include "InfoController.h"

#include "InfoScene.h"

InfoController::InfoController() {
    setViewBuilder([](UIViewController& controller) { return InfoScene::build(static_cast<InfoController&>(controller)); });
}

void InfoController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto frame = moreView()) {
        frame->layer().setBorderColor(CGColor{0, 0, 0, 1});
        frame->layer().setBorderWidth(3);
        frame->layer().setCornerRadius(8);
    }
}

void InfoController::closePressed() { dismiss(true); }
