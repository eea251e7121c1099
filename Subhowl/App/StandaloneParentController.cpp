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
    if (SXManager::engine()->isRunning()) {
        try {
            SXManager::stop();
        } catch (const std::exception&) {
        }
    }
    SXSettings::setSampleRate(SXManager::deviceSampleRate());
    if (!conductor()) setConductor(Conductor::make());
    SXManager::setOutput(conductor()->subhowl()->finalDCBlock());
    AppAudioSession::configureAudioSession();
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
    outputStatus_ = std::make_unique<AudioOutputStatus>(SXManager::engine()->device(), reporter_);
    outputStatus_->reportPlaying();
}

void StandaloneParentController::scaleToScreen() {
    const CGFloat height = UIScreen::main().bounds().height();
    view()->setTransform(CGAffineTransform::identity().scaledBy(height * 4 / 3 / 1024, height / 768));
    CGRect frame = view()->frame();
    frame.origin = {0, 0};
    view()->setFrame(frame);
}

void StandaloneParentController::viewWillAppear(bool) {
    UIViewController::viewWillAppear(true);
    if (isLoaded_) return;
    settingsManager().loadOrCreate();
    restoreLastPreset();
    collectMIDIKnobs();
    addNotificationObservers();
    const auto idiom = UIDevice::current().userInterfaceIdiom();
    if (appSettings().launches() == 2 && idiom == UIUserInterfaceIdiom::phone) {
        auto self = std::static_pointer_cast<StandaloneParentController>(shared_from_this());
        DispatchQueue::main().asyncAfter(DispatchTime::now() + headphonesDelay, [self] { self->showHeadphonesNotice(); });
    }
    settingsManager().applyFirstRunDefaults(idiom, UIDeviceModelName::modelName(UIDevice::current()));
}

void StandaloneParentController::restoreLastPreset() {
    auto list = presetsList();
    if (!list || !conductor()) return;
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
