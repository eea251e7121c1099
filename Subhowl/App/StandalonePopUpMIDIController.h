#pragma once

#include "PopUpMIDIController.h"

// The MIDI settings pop-over as the app runs it: "Don't Sleep" keeps the display awake (the idle timer off) and,
// through the conductor, the sound playing while the window is hidden; the background-audio switch and its
// explanation hide while it is on. The toggles show the idle timer and the handed-in background-audio flag.
class StandalonePopUpMIDIController : public PopUpMIDIController {
public:
    static constexpr const char* dontSleepMessage =
        "This mode is great for playing live. Background audio will also stay on. Note: It will use more power "
        "and could drain your battery faster";

    // The app's pop-over in the "Parent" storyboard in place of the plug-in's.
    static void registerScene();

    void viewWillAppear(bool animated) override;
    void sleepModeToggled(double value) override;
};
