/*
 * Turns the shared container into the app's main screen with a running instrument of its own.
 * Loading the view starts the engine, connects MIDI and creates the observers and the output
 * status; the first appearance then reads the settings and loads the last preset into that
 * instrument. The output status calls back into showSilence, which shows or removes the banner,
 * moves the panels and stops or restarts the metering.
 */
#include "StandaloneParentController.h"

#include "AVAudioEngine.h"
#include "AppAudioSession.h"
#include "Conductor.h"
#include "DispatchQueue.h"
#include "PresetsList.h"
#include "SXBluetoothMIDIButton.h"
#include "SXManager.h"
#include "SXMIDI.h"
#include "SXSettings.h"
#include "UIAlertController.h"
#include "UIDevice.h"
#include "UIDeviceModelName.h"
#include "ScreenStyle.h"
#include "UILabel.h"
#include "UIScreen.h"

#include <exception>

void StandaloneParentController::viewDidLoad() {
    UIViewController::viewDidLoad();
    requireOutlets();
    startInstrument();
    bluetoothButton()->centerPopupIn(view());
    // The keyboard stays in play: it is the app's own instrument.
    setUpSharedViews();
    if (UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad) scaleToScreen();
}

void StandaloneParentController::startInstrument() {
    // An engine already running is stopped first, so that the rate and the output are set while it
    // is at rest.
    if (SXManager::engine()->isRunning()) {
        try {
            SXManager::stop();
        } catch (const std::exception&) {
        }
    }
    // Set before the next line, so that a conductor made there is built with the device's rate
    // already in the settings.
    SXSettings::setSampleRate(SXManager::deviceSampleRate());
    // A conductor handed in earlier is kept.
    if (!conductor()) setConductor(Conductor::make());
    SXManager::setOutput(conductor()->subhowl()->finalDCBlock());
    AppAudioSession::configureAudioSession();
    // A failed start does not end the setup: MIDI, the observers and the output status are still
    // put in place.
    try {
        SXManager::start();
    } catch (const std::exception&) {
    }
    auto midi = conductor()->midi();
    midi->addListener(conductor());
    midi->addListener(std::static_pointer_cast<ParentController>(shared_from_this()));
    // Sources already there when the app starts are opened as later ones are: the setup change is not repeated
    // for them.
    conductor()->receivedMIDISetupChange();
    appObservers_ = ConductorAppObservers::addAppObservers(conductor());
    learnedControllers_ = std::make_unique<MIDILearnBindingsFollower>(conductor());
    // Weak, because this controller owns the output status that keeps the callback; a strong
    // reference would form a cycle.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // With no server the constructor calls back at once, so showSilence can run before
    // outputStatus_ is assigned. The reporter is copied here, so a different one has to be set
    // before the view loads.
    outputStatus_ = std::make_unique<AudioOutputStatus>(SXManager::engine()->device(), reporter_, [weak](bool silent) {
        if (auto self = std::static_pointer_cast<StandaloneParentController>(weak.lock())) self->showSilence(silent);
    });
    // Prints nothing while silent, or when the device is not JACK's or has no ports yet.
    outputStatus_->reportPlaying();
}

void StandaloneParentController::showSilence(bool silent) {
    // Built at the first call and reused by the later ones.
    if (!silenceBanner_) {
        silenceBanner_ = std::make_shared<UILabel>();
        silenceBanner_->setText(silenceText);
        silenceBanner_->setTextAlignment(NSTextAlignment::center);
        silenceBanner_->setTextColor(UIColor::white(1, 1));
        silenceBanner_->setBackgroundColor(UIColor(0.62, 0.12, 0.1, 0.92));
        silenceBanner_->setUserInteractionEnabled(false);
    }
    // Along the top of the panels, above everything, where the player looks; the panels keep clear of it.
    const CGFloat height = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::phone ? 22 : 30;
    if (silent) {
        const auto panels = topContainerView();
        const CGRect area = panels ? panels->frame() : view()->bounds();
        silenceBanner_->setFrame(CGRect(area.minX(), area.minY(), area.width(), height));
        // The font follows the strip: a height of 30 gives size 18, a height of 22 gives 13.2.
        silenceBanner_->setFont(ScreenStyle::captionFont(height * 0.6));
        view()->addSubview(silenceBanner_);
    } else {
        silenceBanner_->removeFromSuperview();
    }
    setPanelInsets({silent ? height : 0, 0, 0, 0});
    const auto& instrument = conductor();
    if (!instrument) return;
    // The meters read 0 while nothing renders; notes held as the sound went must not sound when it comes back.
    if (silent) {
        instrument->subhowl()->ampTracker()->stop();
        std::weak_ptr<Conductor> weakInstrument = instrument;
        // The weak reference keeps a waiting task from holding the instrument alive.
        instrument->audioQueue()->async([weakInstrument] {
            if (auto held = weakInstrument.lock()) held->endAllNotes(true);
        });
    } else {
        instrument->subhowl()->ampTracker()->start();
    }
}

void StandaloneParentController::scaleToScreen() {
    const CGFloat height = UIScreen::main().bounds().height();
    // Both factors come to height / 768, so the 1024 by 768 layout grows evenly: a height of 1152
    // gives 1.5 and a size of 1536 by 1152. The screen's width is not looked at.
    view()->setTransform(CGAffineTransform::identity().scaledBy(height * 4 / 3 / 1024, height / 768));
    CGRect frame = view()->frame();
    // Scaling works about the view's centre and so shifts the frame; this puts its corner back at
    // the top left.
    frame.origin = {0, 0};
    view()->setFrame(frame);
}

void StandaloneParentController::viewWillAppear(bool) {
    UIViewController::viewWillAppear(true);
    if (isLoaded_) return;
    settingsManager().loadOrCreate();
    // Needs the settings loaded just before, which hold the index it looks for.
    restoreLastPreset();
    collectMIDIKnobs();
    addNotificationObservers();
    const auto idiom = UIDevice::current().userInterfaceIdiom();
    if (appSettings().launches() == 2 && idiom == UIUserInterfaceIdiom::phone) {
        auto self = std::static_pointer_cast<StandaloneParentController>(shared_from_this());
        // The strong reference keeps the controller alive until the delay has passed.
        DispatchQueue::main().asyncAfter(DispatchTime::now() + headphonesDelay, [self] { self->showHeadphonesNotice(); });
    }
    settingsManager().applyFirstRunDefaults(idiom, UIDeviceModelName::modelName(UIDevice::current()));
}

void StandaloneParentController::restoreLastPreset() {
    auto list = presetsList();
    if (!list || !conductor()) return;
    // The stored index is compared with each preset's position and is not an offset into the list.
    // Without a match the instrument keeps its present values.
    for (const auto& preset : list->presets()) {
        if (preset && preset->position() == appSettings().currentPresetIndex()) {
            conductor()->loadPreset(preset, false);
            return;
        }
    }
}

void StandaloneParentController::showHeadphonesNotice() {
    auto alert = UIAlertController::make(std::string(headphonesTitle), std::string(headphonesMessage),
                                         UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("Ok", UIAlertAction::Style::defaultStyle));
    present(alert, true);
}
