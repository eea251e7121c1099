/*
 * Runs the MIDI settings scene: it loads stored state into the controls, routes their callbacks to
 * member functions and hands the results to the delegate or its conductor. Loading the view shifts
 * the channel to its displayed numbering, wires the callbacks and starts listening for source
 * changes, which replace the list behind the table. The table methods read that same list, so a
 * new list must be followed by a reload. Outlets and delegate are weak and locked when used, and
 * the control callbacks hold the controller weakly too.
 */
#include "PopUpMIDIController.h"

#include "AppSettingDataManager.h"
#include "ChannelStepper.h"
#include "Conductor.h"
#include "MIDICell.h"
#include "MIDIInput.h"
#include "MIDIKnob.h"
#include "NSLocalizedString.h"
#include "NotificationCenter.h"
#include "PopUpMIDIScene.h"
#include "SXLog.h"
#include "SXSettings.h"
#include "SubhowlParameter.h"
#include "SynthUIButton.h"
#include "ToggleSwitch.h"
#include "UIAlertAction.h"
#include "UIAlertController.h"
#include "UILabel.h"
#include "UISegmentedControl.h"

namespace {

// Puts a button back to its unpressed state after its action; a null pointer is accepted because
// callers pass the result of locking a weak outlet.
void release(const std::shared_ptr<SynthUIButton>& button) {
    if (!button) return;
    button->setValue(0);
    button->setSelected(false);
}

}  // namespace

PopUpMIDIController::PopUpMIDIController() {
    // The builder takes the controller as an argument and must not run from this constructor: the
    // scene it builds calls shared_from_this, which fails until a shared_ptr owns the controller.
    setViewBuilder([](UIViewController& controller) {
        return PopUpMIDIScene::build(static_cast<PopUpMIDIController&>(controller));
    });
}

PopUpMIDIController::~PopUpMIDIController() { NotificationCenter::defaultCenter().removeObserver(this); }

void PopUpMIDIController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->layer().setBorderColor(CGColor{0.0667, 0.0667, 0.0667, 1});
    view()->layer().setBorderWidth(2);
    if (auto table = outlets_.inputTable.lock()) {
        table->setSeparatorColor(UIColor(0.369, 0.369, 0.388, 1));
        table->registerCell(MIDICell::identifier, [] { return std::make_shared<MIDICell>(); });
        auto self = std::static_pointer_cast<PopUpMIDIController>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    }
    // The handed-in channel becomes the number shown, in place: -1 turns into 0 (omni), 0 into 1
    // and 15 into 16. It has to happen once, and before the stepper and label read the field; a
    // second run would shift the channel again.
    userChannelIn_ += 1;
    if (auto stepper = outlets_.channelStepper.lock()) {
        stepper->setMaxValue(16);
        stepper->setValue(double(userChannelIn_));
    }
    updateChannelLabel();
    setupCallbacks();
    // The conductor posts on the main queue, where this controller lives; the observation ends with it, and a
    // post that finds the controller gone does nothing.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // The null object lets posts from any conductor through; sourcesChanged sorts out those of
    // others.
    NotificationCenter::defaultCenter().addObserver(this, Conductor::midiSourcesChanged(), nullptr,
                                                    [weak](const Notification& n) {
                                                        if (auto self = weak.lock())
                                                            static_cast<PopUpMIDIController&>(*self).sourcesChanged(
                                                                n.object);
                                                    });
}

void PopUpMIDIController::sourcesChanged(const void* conductor) {
    const auto target = delegate();
    // Compares addresses, so a post from another conductor, or one arriving when the delegate or
    // its conductor is gone, leaves the list alone.
    if (!target || !target->conductor() || target->conductor().get() != conductor) return;
    // The list is replaced before the reload, since numberOfRows and cellForRow read it.
    midiSources_ = target->conductor()->midiInputs();
    if (auto table = outlets_.inputTable.lock()) table->reloadData();
}

void PopUpMIDIController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Reloads only when the view is already in a window; isViewLoaded is asked first so that
    // view() isn't called on an unloaded one.
    if (isViewLoaded() && view()->window())
        if (auto table = outlets_.inputTable.lock()) table->reloadData();
    showBufferLength();
    auto sleep = outlets_.sleepToggle.lock();
    if (!sleep) return;
    sleep->setIsOn(false);
    sleep->setNeedsDisplay();
    if (sleep->isOn()) setBackgroundAudioControlsAlpha(0);
}

void PopUpMIDIController::closeButton() { dismiss(true); }

void PopUpMIDIController::setupCallbacks() {
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // Wraps a member function that takes the control's value. Capturing only a weak pointer keeps
    // a control's callback from extending the controller's life; a call after its end does
    // nothing.
    auto with = [weak](void (PopUpMIDIController::*action)(double)) {
        return [weak, action](double value) {
            if (auto me = std::static_pointer_cast<PopUpMIDIController>(weak.lock())) ((*me).*action)(value);
        };
    };
    auto pressed = [weak](void (PopUpMIDIController::*action)()) {
        return [weak, action](double) {
            if (auto me = std::static_pointer_cast<PopUpMIDIController>(weak.lock())) ((*me).*action)();
        };
    };
    if (auto stepper = outlets_.channelStepper.lock()) stepper->setCallback(with(&PopUpMIDIController::channelChanged));
    if (auto button = outlets_.resetButton.lock()) button->setCallback(pressed(&PopUpMIDIController::resetMIDILearn));
    if (auto button = outlets_.midiTipsButton.lock()) button->setCallback(pressed(&PopUpMIDIController::midiTipsPressed));
    if (auto toggle = outlets_.sleepToggle.lock()) toggle->setCallback(with(&PopUpMIDIController::sleepModeToggled));
    if (auto toggle = outlets_.backgroundAudioToggle.lock())
        toggle->setCallback(with(&PopUpMIDIController::backgroundAudioToggled));
    if (auto button = outlets_.restoreFactoryPresets.lock())
        button->setCallback(pressed(&PopUpMIDIController::restorePressed));
}

void PopUpMIDIController::updateChannelLabel() {
    auto label = outlets_.channelLabel.lock();
    if (!label) return;
    label->setText(userChannelIn_ == 0 ? std::string("MIDI Channel In: Omni")
                                       : "MIDI Channel In: " + std::to_string(userChannelIn_));
}

void PopUpMIDIController::channelChanged(double value) {
    // The stepper works in shown numbers and the delegate in 0-based ones: 5 is stored and
    // labelled as 5 but sent as 4, and 0 (omni) goes out as -1.
    userChannelIn_ = std::int64_t(value);
    updateChannelLabel();
    if (auto target = delegate()) target->midiChannelDidChange(userChannelIn_ - 1);
}

void PopUpMIDIController::resetMIDILearn() {
    if (auto target = delegate()) {
        for (const auto& knob : target->midiKnobs()) {
            knob->setMidiCC(255);
            knob->hotspotView()->setBackgroundColor(MIDIKnob::unassignedHotspotColor());
            // The alert promises the assignments are gone: the parameters must stop following their controllers,
            // and the save below must not write the bindings back.
            if (auto parameter = knob->parameter()) parameter->setMidiControllers({});
        }
        target->collectAndSaveAppSettings();
    }
    release(outlets_.resetButton.lock());
    presentNotice("MIDI Learn Reset", "All MIDI learn knob assignments have been removed.");
}

void PopUpMIDIController::midiTipsPressed() {
    release(outlets_.midiTipsButton.lock());
    performSegue("SegueToMIDITips", std::any(shared_from_this()));
}

void PopUpMIDIController::sleepModeToggled(double) {
    presentNotice(NSLocalizedString("Don't Sleep Mode", "Alert Title: Don't Sleep Mode"),
                  NSLocalizedString("This mode is only available in stand alone mode.",
                                    "Alert Message: Dont Sleep Mode AU"));
}

void PopUpMIDIController::backgroundAudioToggled(double value) {
    // Only switching on brings the notice; switching off goes straight to the conductor and the
    // save.
    if (value == 1)
        presentNotice(NSLocalizedString("Important", "Alert Title: Background Audio"),
                      NSLocalizedString("Background audio will drain the battery faster. Please turn off when not in use.",
                                        "Alert Message: Background Audio"));
    auto target = delegate();
    if (!target) return;
    // A missing conductor skips the switch but not the save.
    if (const auto& conductor = target->conductor()) conductor->setBackgroundAudioEnabled(value == 1);
    target->collectAndSaveAppSettings();
}

void PopUpMIDIController::restorePressed() {
    auto alert = UIAlertController::make(
        "Restore Presets",
        "Are you sure you want to restore the Factory Presets? Note: This will not overwrite your custom "
        "created/named presets",
        UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("Cancel", UIAlertAction::Style::cancel, [](UIAlertAction&) {
        SXLog("User canceled");
    }));
    // The alert's action can outlive this pop-over, so it holds the controller weakly and does
    // nothing once it is gone.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    alert->addAction(UIAlertAction::make("Okay! \U0001F44D\U0001F3FC", UIAlertAction::Style::defaultStyle,
                                         [weak](UIAlertAction&) {
        auto me = std::static_pointer_cast<PopUpMIDIController>(weak.lock());
        if (!me) return;
        SXLog("reset presets");
        auto target = me->delegate();
        // Only a restore that reached the file is announced; an unreadable factory list restores nothing.
        if (!target || !target->resetPresets()) return;
        me->presentNotice("Presets Restored", "The factory presets have been restored to their original settings.");
    }));
    present(alert, true);
    // Released here and not in the actions, so the button comes up whichever answer is given.
    release(outlets_.restoreFactoryPresets.lock());
}

void PopUpMIDIController::bufferSizeChanged(UIControl&) {
    auto control = outlets_.bufferSizeSegmentedControl.lock();
    // A missing control counts as no selection, which leaves the stored length untouched; the
    // duration is still requested and the settings still saved.
    const int index = control ? control->selectedSegmentIndex() : UISegmentedControl::noSegment;
    // Segments 0 to 5 stand for raw values 5 to 10: picking "128", index 2, stores raw value 7.
    // showBufferLength subtracts the same 5, so the two must change together.
    if (index >= 0 && index < bufferSegmentCount)
        SXSettings::setBufferLength(SXSettings::BufferLength(SXSettings::BufferLength::Value(index + 5)));
    AppSettingDataManager::setPreferredBufferDuration(true);
    if (auto target = delegate()) target->collectAndSaveAppSettings();
}

int PopUpMIDIController::numberOfRows(UITableView&, int) { return int(midiSources_.size()); }

std::shared_ptr<UITableViewCell> PopUpMIDIController::cellForRow(UITableView& table, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MIDICell>(table.dequeueReusableCell(MIDICell::identifier));
    // The table needs a cell even when the dequeue yields no MIDICell, so a blank one is returned;
    // a row outside the list also comes back without being configured.
    if (!cell) return std::make_shared<MIDICell>();
    if (indexPath.row >= 0 && std::size_t(indexPath.row) < midiSources_.size())
        cell->configure(midiSources_[std::size_t(indexPath.row)]);
    return cell;
}

void PopUpMIDIController::didSelectRow(UITableView& table, const IndexPath& indexPath) {
    // Deselected first, so the row loses its highlight even when the checks below end the call.
    table.deselectRow(indexPath, false);
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= midiSources_.size()) return;
    const auto& input = midiSources_[std::size_t(indexPath.row)];
    // A source that is gone has nothing to connect: its row stays as it is until it comes back.
    if (!input->isPresent()) return;
    // The tick is what the conductor listens to: it opens or closes the source's input as it changes.
    const auto target = delegate();
    // Without a delegate or conductor only the source's own flag flips, and no one is asked to
    // open the input.
    const auto conductor = target ? target->conductor() : nullptr;
    if (conductor) conductor->setMIDIInputOpen(input, !input->isOpen());
    else input->setIsOpen(!input->isOpen());
    table.reloadData();
}

void PopUpMIDIController::presentNotice(const std::string& title, const std::string& message) {
    auto alert = UIAlertController::make(title, message, UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("Ok", UIAlertAction::Style::defaultStyle));
    present(alert, true);
}

void PopUpMIDIController::setBackgroundAudioControlsAlpha(double alpha) {
    if (auto toggle = outlets_.backgroundAudioToggle.lock()) toggle->setAlpha(alpha);
    if (auto label = outlets_.energyLabel.lock()) label->setAlpha(alpha);
}

void PopUpMIDIController::showBufferLength() {
    auto control = outlets_.bufferSizeSegmentedControl.lock();
    if (!control) return;
    control->setSelectedSegmentIndex(SXSettings::bufferLength().rawValue() - 5);
    control->setNeedsDisplay();
}

// Searches the segments for one whose sample count equals the given length exactly, without
// rounding to the nearest, using the same offset of 5 as bufferSizeChanged.
int PopUpMIDIController::segmentForBufferSize(std::uint32_t samples) {
    for (int segment = 0; segment < bufferSegmentCount; ++segment)
        if (samples == SXSettings::BufferLength(SXSettings::BufferLength::Value(segment + 5)).samplesCount())
            return segment;
    return UISegmentedControl::noSegment;
}
