#pragma once

#include <memory>

#include "AudioOutputStatus.h"
#include "ConductorAppObservers.h"
#include "MIDILearnBindingsFollower.h"
#include "ParentController.h"

class UILabel;

// The main container as the standalone app runs it: it owns its instrument, starts the engine on the device,
// listens to MIDI and to the session, keeps the keyboard in play, fits the pad's layout to the screen, restores
// the last preset and may advise headphones. Its learned controllers follow those the plug-in's instances save.
// While it has no JACK server to play on, a banner over the panels says so, the notes held end and the meters fall.
class StandaloneParentController : public ParentController {
public:
    static constexpr const char* headphonesTitle = "BOOM BASS! \U0001F60A";
    static constexpr const char* headphonesMessage =
        "This creates bigger bass than the iPhone speakers can reproduce. Please use with headphones or external "
        "speakers for best sound. \U0001F509";
    static constexpr double headphonesDelay = 1.0;
    static constexpr const char* silenceText = "Silent: no JACK server to play on";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void showHeadphonesNotice();

    // How the app tells where its sound goes (the standard one unless a test gives another).
    void setOutputReporter(AudioOutputStatus::Reporter reporter) { reporter_ = std::move(reporter); }
    const AudioOutputStatus* outputStatus() const { return outputStatus_.get(); }
    // The banner over the panels, shown while the app is silent (none before it first was).
    std::shared_ptr<UILabel> silenceBanner() const { return silenceBanner_; }

private:
    void startInstrument();
    void restoreLastPreset();
    void scaleToScreen();
    void showSilence(bool silent);

    std::unique_ptr<ConductorAppObservers> appObservers_;
    std::unique_ptr<MIDILearnBindingsFollower> learnedControllers_;
    std::unique_ptr<AudioOutputStatus> outputStatus_;
    std::shared_ptr<UILabel> silenceBanner_;
    AudioOutputStatus::Reporter reporter_ = AudioOutputStatus::standardReporter();
};
