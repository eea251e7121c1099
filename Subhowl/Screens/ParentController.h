#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppSettingDataManager.h"
#include "BaseParameter.h"
#include "ChildView.h"
#include "KeySettingsPopOverDelegate.h"
#include "MIDISettingsPopOverDelegate.h"
#include "ModWheelDelegate.h"
#include "MusicDevice.h"
#include "VelocityPopOverDelegate.h"
#include "Notification.h"
#include "ParentOutlets.h"
#include "SXMIDIListener.h"
#include "UIViewController.h"

class AboutController;
class Conductor;
class KeptChangesNotice;
class MIDIKnob;
class MainController;
class MoreController;
class PresetsController;
class PresetsList;
class SamplesController;

// The root screen of both deliverables: one of five panels in the top area, the navigation buttons, the display
// with the preset's name and the value being changed, the keyboard with its pads and switches. It owns the
// settings record (through its AppSettingDataManager) and hands its conductor on to the panels. It follows the
// instrument through the private notification centre: parameter changes, MIDI notes, wheels and loaded presets
// of its own conductor, whatever thread posts them; views are touched on the main thread only.
//
// Make it with std::make_shared (a storyboard scene does): observers and queued work hold it weakly.
class ParentController : public UIViewController,
                         public SXMIDIListener,
                         public ModWheelDelegate,
                         public VelocityPopOverDelegate,
                         public KeySettingsPopOverDelegate,
                         public MIDISettingsPopOverDelegate {
public:
    // Said once at the first appearance when neither the settings file nor its copy, or neither the preset list nor
    // its copy, could be used, and each was kept aside.
    static constexpr const char* unusableSettingsTitle = "Settings Could Not Be Read";
    static constexpr const char* unusablePresetsTitle = "Presets Could Not Be Read";
    static constexpr const char* unusableFilesTitle = "Settings and Presets Could Not Be Read";
    // Said the first time the settings file cannot be written, with the system's reason.
    static constexpr const char* settingsNotSavedTitle = "Settings Could Not Be Saved";
    // What the display shows while no preset is current.
    static constexpr const char* noPresetTitle = "Subhowl";

    ParentController();
    ~ParentController() override;

    bool prefersStatusBarHidden() const override { return true; }

    // The keyboard's first octave when the screen loads (the octave stepper's -1); the key settings' picture of
    // the keyboard shows the same keys.
    static constexpr int keyboardFirstOctave = 1;

    // MARK: Outlets
    void connectOutlets(const ParentOutlets& outlets) { outlets_ = outlets; }
    std::shared_ptr<UIView> topContainerView() const { return outlets_.topContainerView.lock(); }
    std::shared_ptr<TopNavButton> mainButton() const { return outlets_.mainButton.lock(); }
    std::shared_ptr<TopNavButton> moreButton() const { return outlets_.moreButton.lock(); }
    std::shared_ptr<TopNavButton> aboutButton() const { return outlets_.aboutButton.lock(); }
    std::shared_ptr<TopNavButton> sampleButton() const { return outlets_.sampleButton.lock(); }
    std::shared_ptr<SXVerticalPad> pitchPad() const { return outlets_.pitchPad.lock(); }
    std::shared_ptr<SXVerticalPad> modWheelPad() const { return outlets_.modWheelPad.lock(); }
    std::shared_ptr<SynthUIButton> settingsButton() const { return outlets_.settingsButton.lock(); }
    std::shared_ptr<SynthUIButton> configureKeyboardButton() const { return outlets_.configureKeyboardButton.lock(); }
    std::shared_ptr<SynthUIButton> velocityButton() const { return outlets_.velocityButton.lock(); }
    std::shared_ptr<SynthUIButton> wheelsButton() const { return outlets_.wheelsButton.lock(); }
    std::shared_ptr<PresetUIButton> midiPanicButton() const { return outlets_.midiPanicButton.lock(); }
    std::shared_ptr<SynthUIButton> midiLearnButton() const { return outlets_.midiLearnButton.lock(); }
    std::shared_ptr<SynthUIButton> holdToggle() const { return outlets_.holdToggle.lock(); }
    std::shared_ptr<Stepper> octaveStepper() const { return outlets_.octaveStepper.lock(); }
    std::shared_ptr<SynthKeyboard> keyboardView() const { return outlets_.keyboardView.lock(); }
    std::shared_ptr<UILabel> displayLabel() const { return outlets_.displayLabel.lock(); }
    std::shared_ptr<UIView> headsUpView() const { return outlets_.headsUpView.lock(); }
    std::shared_ptr<SXBluetoothMIDIButton> bluetoothButton() const { return outlets_.bluetoothButton.lock(); }
    std::shared_ptr<PresetUIButton> saveButton() const { return outlets_.saveButton.lock(); }
    std::shared_ptr<KeyboardContainer> keyboardContainerView() const { return outlets_.keyboardContainerView.lock(); }

    // MARK: State
    const std::vector<std::shared_ptr<TopNavButton>>& topNavButtons() const { return topNavButtons_; }
    std::optional<ChildView> topChildView() const { return topChildView_; }
    std::optional<ChildView> prevTopChildView() const { return prevTopChildView_; }
    const std::vector<std::shared_ptr<MIDIKnob>>& midiKnobs() const override { return midiKnobs_; }
    bool isLoaded() const { return isLoaded_; }
    bool isPresetsPanelVisible() const { return isPresetsPanelVisible_; }

    const std::shared_ptr<Conductor>& conductor() const override { return conductor_; }
    // Stores it and hands it to the main, more and presets panels (making them when needed), also when it is
    // the same conductor or none.
    void setConductor(std::shared_ptr<Conductor> conductor);

    AppSetting& appSettings() { return settings_.appSettings(); }
    AppSettingDataManager& settingsManager() { return settings_; }
    // The list the app restores the last preset from: the shared one unless replaced.
    std::shared_ptr<PresetsList> presetsList() const;
    void setPresetsList(std::shared_ptr<PresetsList> list) { presetsList_ = std::move(list); }

    // MARK: Panels
    // The panel, from its storyboard when the one made before is gone ("iPhone" identifiers on the phone).
    std::shared_ptr<MainController> mainController();
    std::shared_ptr<MoreController> moreController();
    std::shared_ptr<PresetsController> presetsController();
    std::shared_ptr<SamplesController> samplesController();
    std::shared_ptr<AboutController> aboutController();
    // Shows the panel in the top area; it stays a child of the container for good.
    void showChildView(ChildView view);
    // Margins of the top area that views of the container cover (the app's silence banner): every panel, also one
    // made later, is given them as its additional safe-area insets, to keep its content clear of them.
    void setPanelInsets(UIEdgeInsets insets);

    // MARK: Display and navigation
    // The text in the display, on the main queue.
    void showMessage(const std::string& text);
    // Names a parameter's change on the display, with the value the parameter holds when it shows.
    void showParameterValue(BaseParameter which, float told);
    // The current preset's name, "* " before it when the sounding values differ from it; the instrument's name
    // while no preset is current.
    void showCurrentPresetName();
    void displayLabelTapped();
    void rightPresetPressed();
    void leftPresetPressed();
    void AppNameTapped();

    // MARK: Notifications
    void addNotificationObservers();
    // The notification's user info when it comes from this container's own instrument; none otherwise.
    const Notification::UserInfo* userInfoFromOwnSynth(const Notification& notification) const;
    void receivedNotif(const Notification& notification);
    void receivedNoteOn(const Notification& notification);
    void receivedNoteOff(const Notification& notification);
    // A panic: every key shown sounding lets go (the conductor has ended the notes).
    void receivedAllNotesOff(const Notification& notification);
    void receivedModwheel(const Notification& notification);
    void receivedPitchbend(const Notification& notification);
    void presetChanged(const Notification& notification);
    virtual void MIDIKnobTouched(const Notification& notification);
    virtual void receiveMIDIControl(const Notification& notification);
    // The work after a preset load: the name shown, the preset's position saved, the knobs' double-tap values.
    // Runs on the main queue whatever thread announced the load.
    void refreshAfterPresetChange();

    // Every view of type V in the tree of `root`, depth first, a view before its subviews.
    template <typename V>
    static void collectSubviews(const std::shared_ptr<UIView>& root, std::vector<std::shared_ptr<V>>& into);

    // MARK: Pop-over delegates
    void keySettingsDidChange(std::int64_t octaveRange, std::int64_t labelMode, bool darkMode) override;
    void midiChannelDidChange(std::int64_t channel) override;
    // The keyboard's velocity, then the settings record, then the file (saved without collecting).
    void velocitySettingDidChange(KeyboardVelocitySetting setting) override;
    void collectAndSaveAppSettings() override { settings_.collectAndSaveAppSettings(); }
    // The presets screen restores them; true once it wrote the restored list.
    bool resetPresets() override;

    // MARK: Controls around the keyboard
    // Fills the pop-over of one of the four segues before it appears; ignores every other segue.
    void prepare(UIStoryboardSegue& segue, const std::any& sender) override;
    // A note-off for every note, in rising order, to each sampler of the bank, straight into its unit.
    void sendNoteOffsToSamplers();
    void holdToggled(double value);
    void midiPanic();
    void modWheelMoved(double value);
    void pitchPadEnded(bool ended, bool reset);
    // How note-offs reach a sampler's unit (the platform's call unless a test listens in).
    using MusicDeviceEventSender = std::function<OSStatus(AudioUnit, UInt32, UInt32, UInt32, UInt32)>;
    void setMusicDeviceEventSender(MusicDeviceEventSender sender) { sendMusicDeviceEvent_ = std::move(sender); }

    // MARK: MIDI learn
    void midiLearnToggled();
    void learnFromController(std::uint8_t controller);
    // The app's MIDI listener entry: runs on the MIDI thread.
    void receivedMIDIController(std::uint8_t controller, std::uint8_t value, std::uint8_t channel,
                                std::optional<MIDIUniqueID> portID, MIDITimeStamp offset) override;

    // MARK: Lifecycle
    // The body for the plug-in's interface: the keyboard hidden, then the set-up both deliverables share.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    // Wires the buttons, the stepper and the pads around the keyboard.
    void setUpControlCallbacks();
    // Keyboard, octave stepper, navigation buttons, display and the three panels, in that order.
    void setUpSharedViews();
    // Every MIDI-learnable knob of the main and more panels.
    void collectMIDIKnobs();
    // Stops with an exception naming the first outlet the scene left unconnected.
    void requireOutlets() const;
    bool isLoaded_ = false;

private:
    void setDisplayText(const std::string& text);
    // The navigation button that shows the panel; none for the presets panel, which the display shows.
    std::shared_ptr<TopNavButton> tabOf(ChildView panel) const;
    // Runs the work on the main queue with this container, when it is still there.
    void onMainQueue(std::function<void(ParentController&)> work);
    // The address the conductor posts with, read on any thread.
    const void* ownSynthObject() const { return ownSynthObject_.load(std::memory_order_acquire); }
    void refreshOnMainThread();
    void showUnusableFilesAlert(const std::optional<AppSettingDataManager::UnusableSettings>& settings,
                                const std::optional<std::vector<MirroredFile::Unusable>>& presets);
    template <typename Panel>
    std::shared_ptr<Panel> panelWithConductor(std::weak_ptr<Panel>& cache, const std::string& storyboard,
                                              const std::string& identifier);

    ParentOutlets outlets_;
    std::vector<std::shared_ptr<TopNavButton>> topNavButtons_;
    std::optional<ChildView> topChildView_;
    std::optional<ChildView> prevTopChildView_;
    std::vector<std::shared_ptr<MIDIKnob>> midiKnobs_;
    std::shared_ptr<Conductor> conductor_;
    std::atomic<const void*> ownSynthObject_{nullptr};
    AppSettingDataManager settings_;
    bool isPresetsPanelVisible_ = false;
    UIEdgeInsets panelInsets_;
    std::shared_ptr<PresetsList> presetsList_;
    // From the first appearance on: changes of the list kept in files, once saved, are told in this window.
    std::unique_ptr<KeptChangesNotice> keptChangesNotice_;
    std::weak_ptr<MainController> mainControllerCache_;
    std::weak_ptr<MoreController> moreControllerCache_;
    std::weak_ptr<SamplesController> samplesControllerCache_;
    std::weak_ptr<PresetsController> presetsControllerCache_;
    std::weak_ptr<AboutController> aboutControllerCache_;
    bool observing_ = false;
    MusicDeviceEventSender sendMusicDeviceEvent_ = MusicDeviceMIDIEvent;
};

template <typename V>
void ParentController::collectSubviews(const std::shared_ptr<UIView>& root, std::vector<std::shared_ptr<V>>& into) {
    if (!root) return;
    if (auto match = std::dynamic_pointer_cast<V>(root)) into.push_back(match);
    for (const auto& sub : root->subviews()) collectSubviews(sub, into);
}
