#include "PopUpMIDIController.h"

#include "PopUpFrame.h"

PopUpMIDIController::PopUpMIDIController() {
    setViewBuilder([](UIViewController&) { return PopUpFrame::build("MIDI SETTINGS", sceneWidth, sceneHeight); });
}
