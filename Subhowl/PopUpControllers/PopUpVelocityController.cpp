#include "PopUpVelocityController.h"

#include "PopUpFrame.h"

PopUpVelocityController::PopUpVelocityController() {
    setViewBuilder([](UIViewController&) { return PopUpFrame::build("VELOCITY", sceneWidth, sceneHeight); });
}
