#include "PopUpKeySettingsController.h"

#include "PopUpFrame.h"

PopUpKeySettingsController::PopUpKeySettingsController() {
    setViewBuilder([](UIViewController&) { return PopUpFrame::build("KEYBOARD", sceneWidth, sceneHeight); });
}
