#include "PopUpMODController.h"

#include "PopUpFrame.h"

PopUpMODController::PopUpMODController() {
    setViewBuilder([](UIViewController&) { return PopUpFrame::build("WHEELS", sceneWidth, sceneHeight); });
}
