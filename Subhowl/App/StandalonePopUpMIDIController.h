#pragma once

#include "PopUpMIDIController.h"

#include <cstdint>

// The MIDI settings pop-over as the app runs it: "Don't Sleep" keeps the display awake (the idle timer off) and,
// through the conductor, the sound playing while the window is hidden; the background-audio switch and its
// explanation hide while it is on. The toggles show the idle timer and the handed-in background-audio flag.
// The buffer length is the engine's device's: the control shows the period it runs at (on JACK, the server's),
// and a choice asks the JACK server for that period and then shows what it granted.
class StandalonePopUpMIDIController : public PopUpMIDIController {
public:
    static constexpr const char* dontSleepMessage =
        "This mode is great for playing live. Background audio will also stay on. Note: It will use more power "
        "and could drain your battery faster";

    // The app's pop-over in the "Parent" storyboard in place of the plug-in's.
    static void registerScene();

    void viewWillAppear(bool animated) override;
    void sleepModeToggled(double value) override;
    void bufferSizeChanged(UIControl& sender) override;

protected:
    void showBufferLength() override;

private:
    // The segment of a period in samples (none for one no segment offers).
    void showPeriod(std::uint32_t samples);
};
