/*
 * Swaps panels in the container's top area and sets up the keyboard, tabs and display around them.
 * Panels are cached weakly; becoming a child in showChildView() is what keeps one alive between
 * uses. viewDidLoad() checks the outlets and builds the shared controls, the first
 * viewWillAppear() loads the settings, and the first viewDidAppear() finishes the start and sets
 * isLoaded_, which turns both off afterwards. Display text goes through the main queue, so it
 * appears later than the call that sent it.
 */
#include "ParentController.h"

#include "AboutController.h"
#include "Conductor.h"
#include "DispatchQueue.h"
#include "KeptChangesNotice.h"
#include "KeyboardContainer.h"
#include "Knob.h"
#include "LocalNotificationCenter.h"
#include "MIDIKnob.h"
#include "MainController.h"
#include "MoreController.h"
#include "NSException.h"
#include "PresetUIButton.h"
#include "PresetsController.h"
#include "UIAlertController.h"
#include "PresetsList.h"
#include "SXBluetoothMIDIButton.h"
#include "SXVerticalPad.h"
#include "SaveFailureAlert.h"
#include "SamplesController.h"
#include "Stepper.h"
#include "SynthKeyboard.h"
#include "SynthUIButton.h"
#include "Thread.h"
#include "TopNavButton.h"
#include "UIDevice.h"
#include "UIDeviceModelName.h"
#include "UILabel.h"
#include "UIStoryboard.h"
#include "UITapGestureRecognizer.h"

namespace {

// The scene of a panel: the phone's identifier carries the "iPhone" prefix.
template <typename Panel>
std::shared_ptr<Panel> makePanel(const std::string& storyboard, const std::string& identifier, bool samePhoneScene = false) {
    // On the phone "MainController" becomes "iPhoneMainController"; with samePhoneScene true the
    // identifier stays as given, as for the samples panel.
    const bool phone = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::phone;
    auto made = UIStoryboard::make(storyboard)->instantiateViewController(
        phone && !samePhoneScene ? "iPhone" + identifier : identifier);
    // A scene of another class gives a null cast and ends in the exception below, so callers can
    // use the result without a null test.
    auto panel = std::dynamic_pointer_cast<Panel>(made);
    if (!panel)
        throw NSException(NSException::internalInconsistencyException,
                          "The scene " + identifier + " of " + storyboard + " is not the panel the container shows");
    return panel;
}

// Returns the living panel, or makes one and remembers it weakly. The cache does not keep it
// alive: unless the caller holds the result or makes it a child, the next call makes another.
template <typename Panel, typename Make>
std::shared_ptr<Panel> cached(std::weak_ptr<Panel>& cache, Make make) {
    if (auto alive = cache.lock()) return alive;
    auto panel = make();
    cache = panel;
    return panel;
}

void deselect(const std::shared_ptr<TopNavButton>& button) {
    if (!button) return;
    button->setValue(0);
    button->setSelected(false);
}

// Clears the rest of the button's group and leaves the button itself as it is. A member that is
// gone, or is not a TopNavButton, is passed over.
void deselectAlternates(const std::shared_ptr<TopNavButton>& button) {
    if (!button || !button->alternateButtons()) return;
    for (const auto& weak : *button->alternateButtons())
        if (auto other = std::dynamic_pointer_cast<TopNavButton>(weak.lock())) deselect(other);
}

}  // namespace

// The settings manager gets functions rather than values, because the outlets and the conductor
// are connected after construction; each call reads what is current then.
ParentController::ParentController()
    : settings_({[this] { return keyboardView(); }, [this] { return conductor_; }}) {
    // Once for the window: a settings change that cannot be written fails alike every time.
    settings_.onFirstSaveFailure([this](const std::string& failure) {
        if (auto self = weak_from_this().lock())
            SaveFailureAlert::show(self, settingsNotSavedTitle, failure,
                                   "Changes to the settings will not be kept; this is not told again.");
    });
}

// The observers are registered under this object's address, so they are ended before that address
// goes.
ParentController::~ParentController() { LocalNotificationCenter::shared()->center().removeObserver(this); }

std::shared_ptr<PresetsList> ParentController::presetsList() const {
    return presetsList_ ? presetsList_ : PresetsList::shared();
}

// MARK: Conductor

void ParentController::setConductor(std::shared_ptr<Conductor> conductor) {
    // Set before the panels are asked for, because a panel made by the calls below takes its
    // conductor from this member.
    conductor_ = std::move(conductor);
    // The release store pairs with the acquire load in ownSynthObject(), so other threads can read
    // the address without touching conductor_. Null stands for no conductor.
    ownSynthObject_.store(conductor_ ? conductor_->notificationObject() : nullptr, std::memory_order_release);
    mainController()->setConductor(conductor_);
    moreController()->setConductor(conductor_);
    presetsController()->setConductor(conductor_);
}

// MARK: Panels

// A panel made afresh gets the container's conductor at once: the one handed over before may have gone with
// the panel that was made then and never shown.
template <typename Panel>
std::shared_ptr<Panel> ParentController::panelWithConductor(std::weak_ptr<Panel>& cache, const std::string& storyboard,
                                                            const std::string& identifier) {
    // The conductor is handed over here only when the panel is made; one found alive keeps what
    // setConductor() gave it.
    return cached(cache, [&] {
        auto panel = makePanel<Panel>(storyboard, identifier);
        panel->setConductor(conductor_);
        return panel;
    });
}

std::shared_ptr<MainController> ParentController::mainController() {
    return panelWithConductor(mainControllerCache_, "MainPanel", "MainController");
}

std::shared_ptr<MoreController> ParentController::moreController() {
    return panelWithConductor(moreControllerCache_, "MorePanel", "MoreController");
}

std::shared_ptr<PresetsController> ParentController::presetsController() {
    return panelWithConductor(presetsControllerCache_, "PresetsPanel", "PresetsController");
}

std::shared_ptr<SamplesController> ParentController::samplesController() {
    return cached(samplesControllerCache_, [] { return makePanel<SamplesController>("Samples", "SamplesController", true); });
}

std::shared_ptr<AboutController> ParentController::aboutController() {
    return cached(aboutControllerCache_, [] { return makePanel<AboutController>("About", "AboutController"); });
}

// Takes the old panel out with its disappearance calls, makes the new one a child, puts its view
// in between its own appearance calls, and records the state last. Asking for the panel already up
// takes it out and puts it back.
void ParentController::showChildView(ChildView which) {
    showCurrentPresetName();
    auto container = topContainerView();
    const bool shown = isVisible();
    // The panel whose view leaves the top area disappears; its controller stays a child.
    for (const auto& child : std::vector(children())) {
        // isViewLoaded() is asked first, because view() would load the view of a child that has
        // none yet.
        if (!child->isViewLoaded() || child->view()->superview() != container) continue;
        if (shown) child->beginAppearance(false, false);
        child->view()->removeFromSuperview();
        if (shown) child->endAppearance(false);
    }
    // Walks a copy, since each removal changes the container's subviews.
    for (const auto& leftover : std::vector(container->subviews())) leftover->removeFromSuperview();

    std::shared_ptr<UIViewController> panel;
    switch (which) {
        case ChildView::mainView: panel = mainController(); break;
        case ChildView::moreView: panel = moreController(); break;
        case ChildView::presetsView: panel = presetsController(); break;
        case ChildView::samplesView: panel = samplesController(); break;
        case ChildView::aboutView: panel = aboutController(); break;
    }
    addChild(panel);
    auto panelView = panel->view();
    // Set at each showing, so a panel made after setPanelInsets() also gets the margins.
    panel->setAdditionalSafeAreaInsets(panelInsets_);
    if (shown) panel->beginAppearance(true, false);
    container->addSubview(panelView);
    panelView->setFrame(container->bounds());
    panelView->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    if (shown) panel->endAppearance(false);
    panel->didMove(shared_from_this());

    // topChildView_ keeps the last panel other than the presets panel, which displayLabelTapped()
    // needs to find the way back. With the more panel up, opening the presets leaves it at
    // moreView.
    if (which == ChildView::presetsView) {
        isPresetsPanelVisible_ = true;
    } else {
        topChildView_ = which;
        isPresetsPanelVisible_ = false;
    }
}

void ParentController::setPanelInsets(UIEdgeInsets insets) {
    panelInsets_ = insets;
    for (const auto& child : children()) child->setAdditionalSafeAreaInsets(insets);
}

// MARK: Lifecycle

void ParentController::requireOutlets() const {
    // Outlets are held weakly, so one whose view has been destroyed counts as unconnected too. The
    // first in table order is the one named.
    const std::pair<const char*, bool> outlets[] = {
        {"topContainerView", !outlets_.topContainerView.expired()},
        {"mainButton", !outlets_.mainButton.expired()},
        {"moreButton", !outlets_.moreButton.expired()},
        {"aboutButton", !outlets_.aboutButton.expired()},
        {"sampleButton", !outlets_.sampleButton.expired()},
        {"pitchPad", !outlets_.pitchPad.expired()},
        {"modWheelPad", !outlets_.modWheelPad.expired()},
        {"settingsButton", !outlets_.settingsButton.expired()},
        {"configureKeyboardButton", !outlets_.configureKeyboardButton.expired()},
        {"velocityButton", !outlets_.velocityButton.expired()},
        {"wheelsButton", !outlets_.wheelsButton.expired()},
        {"midiPanicButton", !outlets_.midiPanicButton.expired()},
        {"midiLearnButton", !outlets_.midiLearnButton.expired()},
        {"holdToggle", !outlets_.holdToggle.expired()},
        {"octaveStepper", !outlets_.octaveStepper.expired()},
        {"keyboardView", !outlets_.keyboardView.expired()},
        {"displayLabel", !outlets_.displayLabel.expired()},
        {"headsUpView", !outlets_.headsUpView.expired()},
        {"bluetoothButton", !outlets_.bluetoothButton.expired()},
        {"saveButton", !outlets_.saveButton.expired()},
        {"keyboardContainerView", !outlets_.keyboardContainerView.expired()},
    };
    for (const auto& [name, connected] : outlets)
        if (!connected)
            throw NSException(NSException::internalInconsistencyException,
                              std::string("The main container's outlet ") + name + " is not connected");
}

void ParentController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Comes before the first use of an outlet, which lets the set-up use them without null tests.
    requireOutlets();
    keyboardContainerView()->setHidden(true);
    keyboardContainerView()->setUserInteractionEnabled(false);
    setUpSharedViews();
}

void ParentController::setUpSharedViews() {
    auto keyboard = keyboardView();
    keyboard->setDelegate(conductor_);
    keyboard->setPolyphonicMode(true);
    keyboard->setFirstOctave(keyboardFirstOctave);

    auto stepper = octaveStepper();
    // The range runs from -4 to 3 and starts at -1, the value that goes with keyboardFirstOctave:
    // 3 below it and 4 above.
    stepper->setMinValue(-4);
    stepper->setMaxValue(3);
    stepper->setValue(-1);

    // Cleared first, because collectSubviews() appends and a second set-up would list each button
    // twice.
    topNavButtons_.clear();
    collectSubviews(view(), topNavButtons_);
    // Each button holds the others of its group, so a second touch on the selected one deselects it.
    for (const auto& button : topNavButtons_) {
        // With four buttons each holds three others. They are held weakly, since strong references
        // among them would form cycles that are never freed.
        std::vector<std::weak_ptr<NavButton>> others;
        for (const auto& other : topNavButtons_)
            if (other != button) others.push_back(other);
        button->setAlternateButtons(std::move(others));
    }
    deselectAlternates(mainButton());
    mainButton()->setValue(1);
    mainButton()->setSelected(true);

    headsUpView()->layer().setCornerRadius(4);
    headsUpView()->layer().setBorderColor(CGColor{0, 0, 0, 1});

    // The recognizer hangs on a view of this container, so a strong capture could keep the
    // container alive through its own label.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    auto tap = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = std::static_pointer_cast<ParentController>(weak.lock())) self->displayLabelTapped();
    });
    tap->setNumberOfTapsRequired(1);
    displayLabel()->addGestureRecognizer(tap);

    bluetoothButton()->layer().setCornerRadius(2);
    bluetoothButton()->layer().setBorderWidth(1);

    setUpControlCallbacks();
    modWheelPad()->resetToPosition(0.5, 0);

    // Showing each once makes the three panels children, so their weakly cached controllers stay
    // alive and their knobs can be collected later. The main panel comes last, since the last one
    // shown stays up.
    showChildView(ChildView::presetsView);
    showChildView(ChildView::moreView);
    showChildView(ChildView::mainView);
}

void ParentController::collectMIDIKnobs() {
    collectSubviews(mainController()->view(), midiKnobs_);
    collectSubviews(moreController()->view(), midiKnobs_);
}

void ParentController::viewWillAppear(bool) {
    UIViewController::viewWillAppear(true);
    if (isLoaded_) return;
    // Loaded before the first-run defaults are applied, so that those work on the loaded record.
    settings_.loadOrCreate();
    collectMIDIKnobs();
    addNotificationObservers();
    settings_.applyFirstRunDefaults(UIDevice::current().userInterfaceIdiom(),
                                    UIDeviceModelName::modelName(UIDevice::current()));
}

void ParentController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (isLoaded_) return;
    showCurrentPresetName();
    // The flag is cleared before the settings are collected and saved below, so the saved record
    // no longer asks for the intro.
    if (appSettings().firstRun()) {
        mainController()->performSegue("SegueToIntro", std::any(shared_from_this()));
        appSettings().setFirstRun(false);
    }
    isLoaded_ = true;
    // Lists saved before the factory list's version 1.1 get the newer factory presets merged in (the stored
    // version is left as it is).
    const double current = AppSetting().presetsVersion();
    // A stored 1.0 is merged when the current version is higher; a stored 1.1 is not, as it fails
    // the second test.
    const double stored = appSettings().presetsVersion();
    if (stored < current && (stored == 1.0 || stored < 1.1)) presetsController()->mergeResourcePresets({"subSubhowl"});
    AppSettingDataManager::countLaunch(appSettings());
    settings_.collectAndSaveAppSettings();
    const auto settings = settings_.takeUnusableFile();
    const auto presets = presetsList()->takeUnusableFiles();
    if (settings || presets) showUnusableFilesAlert(settings, presets);
    keptChangesNotice_ = std::make_unique<KeptChangesNotice>(shared_from_this(), presetsList());
}

void ParentController::showUnusableFilesAlert(const std::optional<AppSettingDataManager::UnusableSettings>& settings,
                                              const std::optional<std::vector<MirroredFile::Unusable>>& presets) {
    // Each file found unusable in its place, why, and where it was kept.
    auto told = [](const std::string& fileName, const std::vector<MirroredFile::Unusable>& files) {
        std::string text;
        for (const auto& file : files) {
            // A copy that was kept aside gives "The copy of", the file name, "could not be used:"
            // and the problem, then "It was kept as" and the path. Each sentence ends in a space,
            // so the closing one can follow directly.
            text += (file.place == MirroredFile::Place::copy ? "The copy of " + fileName : fileName) +
                    " could not be used: " + file.problem + ". ";
            text += file.keptAs ? "It was kept as " + file.keptAs->string() + ". " : "It could not be kept aside. ";
        }
        return text;
    };
    std::string message;
    if (settings) message += told(AppSetting::fileName, *settings) + "The default settings are used.";
    if (presets) message += (message.empty() ? "" : "\n") + told(PresetsList::fileName, *presets) +
                            "The factory presets are used.";
    const char* title = settings && presets ? unusableFilesTitle : settings ? unusableSettingsTitle : unusablePresetsTitle;
    auto alert = UIAlertController::make(std::string(title), message, UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::defaultStyle));
    present(alert, true);
}

// MARK: Display and navigation

void ParentController::showMessage(const std::string& text) {
    // Only a weak reference and a copy of the text go into the queue: if the container is gone by
    // the time the work runs, nothing happens.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak, text] {
        if (auto self = std::static_pointer_cast<ParentController>(weak.lock())) self->setDisplayText(text);
    });
}

void ParentController::showParameterValue(BaseParameter which, float told) {
    std::weak_ptr<UIViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak, which, told] {
        auto self = std::static_pointer_cast<ParentController>(weak.lock());
        if (!self) return;
        // The value the parameter holds by now rather than the one told: a change made on the render thread is
        // told later than one made here, and may be told after a newer one.
        const auto& instrument = self->conductor();
        const float value = instrument ? instrument->parameter(which)->playingValue(told) : told;
        self->setDisplayText(which.displayName() + ": " + which.valueText(value));
    });
}

void ParentController::setDisplayText(const std::string& text) {
    if (auto label = displayLabel()) {
        label->setText(text);
        label->setNeedsDisplay();
    }
}

void ParentController::showCurrentPresetName() {
    // The preset comes from the presets panel's conductor, while the comparison uses the
    // container's own; setConductor() gives both the same one.
    auto panelConductor = presetsController()->conductor();
    auto preset = panelConductor ? panelConductor->currentPreset() : nullptr;
    if (!preset) {
        showMessage(noPresetTitle);
        return;
    }
    const bool edited = !preset->matchesValues(conductor_.get());
    showMessage((edited ? "* " : "") + preset->name());
}

// Toggles between the presets panel and the last other panel. From the more panel, the first tap
// stores moreView and opens the presets with no tab highlighted; the second brings the more panel
// back and highlights its tab.
void ParentController::displayLabelTapped() {
    for (const auto& button : topNavButtons_) deselect(button);
    if (isPresetsPanelVisible_) {
        if (!prevTopChildView_) return;
        showChildView(*prevTopChildView_);
        // Back on a panel: its tab is the one highlighted.
        if (auto tab = tabOf(*prevTopChildView_)) {
            tab->setValue(1);
            tab->setSelected(true);
        }
        return;
    }
    prevTopChildView_ = topChildView_;
    showChildView(ChildView::presetsView);
    deselectAlternates(mainButton());
}

std::shared_ptr<TopNavButton> ParentController::tabOf(ChildView panel) const {
    switch (panel) {
        case ChildView::mainView: return mainButton();
        case ChildView::moreView: return moreButton();
        case ChildView::samplesView: return sampleButton();
        case ChildView::aboutView: return aboutButton();
        case ChildView::presetsView: break;
    }
    return nullptr;
}

void ParentController::rightPresetPressed() { presetsController()->nextPreset(); }

void ParentController::leftPresetPressed() { presetsController()->previousPreset(); }

// Goes to the main panel and makes the tabs agree, also from the presets panel, where
// displayLabelTapped() has left no tab highlighted.
void ParentController::AppNameTapped() {
    deselectAlternates(mainButton());
    mainButton()->setValue(1);
    mainButton()->setSelected(true);
    showChildView(ChildView::mainView);
}

// MARK: Pop-over delegates

void ParentController::keySettingsDidChange(std::int64_t octaveRange, std::int64_t labelMode, bool darkMode) {
    settings_.keySettingsDidChange(octaveRange, labelMode, darkMode);
}

void ParentController::midiChannelDidChange(std::int64_t channel) { settings_.midiChannelDidChange(channel); }
