#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MIDISettingsPopOverDelegate.h"
#include "UITableView.h"
#include "UIViewController.h"

class ChannelStepper;
class MIDIInput;
class SynthUIButton;
class ToggleSwitch;
class UIControl;
class UILabel;
class UISegmentedControl;

// The MIDI settings pop-over as the plug-in runs it: the input channel (or omni), the MIDI sources with a check
// mark each, MIDI-learn reset, the MIDI tips, "Don't Sleep" (only a notice here), background audio, the restore
// of the factory presets and the audio buffer length. Apart from the buffer length, every change goes to the
// delegate, the main container, which applies and saves it. The main container fills the hand-off fields when the
// segue is prepared; the app replaces the sleep toggle's handler and the appearance update. Main thread only.
class PopUpMIDIController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr double sceneWidth = 660, sceneHeight = 330;
    static constexpr int bufferSegmentCount = 6;

    struct Outlets {
        std::weak_ptr<ChannelStepper> channelStepper;
        std::weak_ptr<UILabel> channelLabel;
        std::weak_ptr<SynthUIButton> resetButton;
        std::weak_ptr<UITableView> inputTable;
        std::weak_ptr<SynthUIButton> midiTipsButton;
        std::weak_ptr<ToggleSwitch> sleepToggle;
        std::weak_ptr<UILabel> energyLabel;
        std::weak_ptr<ToggleSwitch> backgroundAudioToggle;
        std::weak_ptr<SynthUIButton> restoreFactoryPresets;
        std::weak_ptr<UISegmentedControl> bufferSizeSegmentedControl;
    };
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    PopUpMIDIController();
    ~PopUpMIDIController() override;

    std::shared_ptr<MIDISettingsPopOverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MIDISettingsPopOverDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<MIDIInput>>& midiSources() const { return midiSources_; }
    void setMidiSources(std::vector<std::shared_ptr<MIDIInput>> sources) { midiSources_ = std::move(sources); }
    // Handed in 0-based (-1 omni); 1-based (0 omni) once the view has loaded.
    std::int64_t userChannelIn() const { return userChannelIn_; }
    void setUserChannelIn(std::int64_t value) { userChannelIn_ = value; }
    bool backgroundAudioEnabled() const { return backgroundAudioEnabled_; }
    void setBackgroundAudioEnabled(bool value) { backgroundAudioEnabled_ = value; }

    // MARK: Lifecycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void closeButton();

    // MARK: Controls
    virtual void setupCallbacks();
    virtual void updateChannelLabel();
    virtual void bufferSizeChanged(UIControl& sender);
    void channelChanged(double value);
    void resetMIDILearn();
    void midiTipsPressed();
    // The plug-in's "Don't Sleep": a notice that only the app keeps the device awake.
    virtual void sleepModeToggled(double value);
    void backgroundAudioToggled(double value);
    void restorePressed();

    // MARK: Sources table
    int numberOfRows(UITableView&, int section) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, const IndexPath& indexPath) override;
    CGFloat heightForRow(UITableView&, const IndexPath&) override { return 44; }
    void didSelectRow(UITableView& table, const IndexPath& indexPath) override;

protected:
    // Presents an alert with one "Ok" on this pop-over.
    void presentNotice(const std::string& title, const std::string& message);
    // The background-audio toggle and its explanation, shown or hidden together.
    void setBackgroundAudioControlsAlpha(double alpha);
    // The segment of the framework's buffer length (none for a length without one); redraws.
    virtual void showBufferLength();
    // The segment of a buffer length in samples: none for a length no segment offers.
    static int segmentForBufferSize(std::uint32_t samples);
    // The conductor's sources again, after it followed a MIDI setup change while this pop-over is open.
    void sourcesChanged(const void* conductor);

private:
    Outlets outlets_;
    std::weak_ptr<MIDISettingsPopOverDelegate> delegate_;
    std::vector<std::shared_ptr<MIDIInput>> midiSources_;
    std::int64_t userChannelIn_ = 0;
    bool backgroundAudioEnabled_ = false;
};
