/*
 * Connects the main panel's knobs and switches to the conductor's parameters and lets the user
 * step through the sounds. The two arrow buttons go through selectSound, which sets the waveform
 * parameter on the audio queue and shows the name at once. A waveform change told from elsewhere
 * arrives in update, which shows the name of the sound the conductor then holds. Controls must be
 * connected in the scene, while meters and the name label may be missing.
 */
#include "MainController.h"

#include "AudioConstants.h"
#include "Conductor.h"
#include "DispatchQueue.h"
#include "ImageKnob.h"
#include "PanelOutlet.h"
#include "PositiveModulo.h"
#include "ToggleSwitchSubhowl.h"
#include "UIDevice.h"
#include "UIDeviceModelName.h"
#include "UILabel.h"
#include "VUMeter.h"

namespace {

template <typename V>
std::shared_ptr<V> mainOutlet(const std::weak_ptr<V>& outlet, const char* name) {
    return connectedOutlet(outlet, "main", name);
}

// The text a sound's file name shows: what comes before " NOTE"; none when the name lacks it.
std::optional<std::string> soundName(const URL& url) {
    // A file "Bell NOTE 60.wav" gives "Bell": the extension goes first, then everything from the
    // first " NOTE" on.
    const std::string name = url.deletingPathExtension().lastPathComponent();
    const auto cut = name.find(" NOTE");
    if (cut == std::string::npos) return std::nullopt;
    return name.substr(0, cut);
}

}  // namespace

std::vector<BaseParameter> MainController::parameters() const {
    using P = BaseParameter;
    // waveform has no control in controls(); it is listed so that its changes reach update, which
    // shows the sound's name.
    return {P::volume, P::length,        P::modDepth,           P::modTime, P::glide,
            P::distortEnable, P::distortAmount, P::superSustainEnable, P::waveform};
}

std::vector<std::shared_ptr<ParameterController>> MainController::controls() const {
    const auto& o = outlets_;
    return {mainOutlet(o.masterVolumeKnob, "masterVolumeKnob"), mainOutlet(o.lengthKnob, "lengthKnob"),
            mainOutlet(o.modDepthKnob, "modDepthKnob"),         mainOutlet(o.modTimeKnob, "modTimeKnob"),
            mainOutlet(o.glideTime, "glideTime"),               mainOutlet(o.ampToggle, "ampToggle"),
            mainOutlet(o.ampDistortionKnob, "ampDistortionKnob"), mainOutlet(o.superSutainToggle, "superSutainToggle")};
}

void MainController::bindControls() {
    // Runs at each appearance, so the controls take the parameters of the conductor held by then.
    // Without a conductor they are given null, which the base skips when it shows values.
    auto bind = [this](const auto& outlet, const char* name, ParameterGetter get) {
        mainOutlet(outlet, name)->setParameter(conductorParameter(get));
    };
    bind(outlets_.masterVolumeKnob, "masterVolumeKnob", &Conductor::volumeMasterControl);
    bind(outlets_.lengthKnob, "lengthKnob", &Conductor::lengthControl);
    bind(outlets_.modDepthKnob, "modDepthKnob", &Conductor::modDepthControl);
    bind(outlets_.modTimeKnob, "modTimeKnob", &Conductor::modTimeControl);
    bind(outlets_.glideTime, "glideTime", &Conductor::glideControl);
    bind(outlets_.superSutainToggle, "superSutainToggle", &Conductor::superSustainControl);
    bind(outlets_.ampToggle, "ampToggle", &Conductor::distortEnableControl);
    bind(outlets_.ampDistortionKnob, "ampDistortionKnob", &Conductor::distortAmountControl);
}

std::vector<std::shared_ptr<VUMeter>> MainController::levelMeters() const {
    // Unlike the controls, a meter the scene leaves unconnected is no error: it comes as null and
    // the meter clock passes over it.
    return {outlets_.vuMeterLeft.lock(), outlets_.vuMeterRight.lock(), outlets_.tinyVULeft.lock()};
}

void MainController::viewDidLoad() {
    MeteredControlPanel::viewDidLoad();
    // The smaller phones have room for the small meter only.
    const std::string model = UIDeviceModelName::modelName(UIDevice::current());
    // Whole names are compared, so "iPhone 8 Plus" does not match and its small meter stays as the
    // scene set it.
    if (model == "iPhone 6s" || model == "iPhone 7" || model == "iPhone 8")
        if (auto meter = outlets_.tinyVULeft.lock()) meter->setHidden(false);
}

void MainController::update(BaseParameter param, std::optional<float> value) {
    MeteredControlPanel::update(param, value);
    if (param != BaseParameter::waveform) return;
    std::weak_ptr<UIViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = std::static_pointer_cast<MainController>(weak.lock());
        if (!self) return;
        // The index is read when the block runs, not taken from the value told, so a late block
        // still shows the sound current by then.
        self->showSoundName(self->conductor() ? self->conductor()->currentSoundIndex() : 0);
    });
}

// From the first sound this asks for index -1, which selectSound wraps to the last.
void MainController::leftButtonPressed() { selectSound((conductor() ? conductor()->currentSoundIndex() : 0) - 1); }

void MainController::rightButtonPressed() { selectSound((conductor() ? conductor()->currentSoundIndex() : 0) + 1); }

void MainController::selectSound(std::int64_t index) {
    const auto& instrument = conductor();
    const auto count = std::int64_t(AudioConstants::soundURLs().size());
    if (!instrument || count == 0) return;
    // Wraps at both ends: with 5 sounds, -1 becomes 4 and 5 becomes 0. The count must not be zero
    // here, hence the return above.
    const std::int64_t sound = positiveModulo(index, count);
    // Ordered with the notes the keyboard plays on the same queue. The value is the index itself.
    std::weak_ptr<Conductor> weak = instrument;
    instrument->audioQueue()->async([weak, sound] {
        if (auto alive = weak.lock()) alive->waveformControl()->param()->setValue(float(sound));
    });
    // The change may still be waiting in the audio queue, so the name comes from the index chosen,
    // not from the conductor.
    showSoundName(sound);
}

void MainController::showSoundName(std::int64_t index) {
    const auto urls = AudioConstants::soundURLs();
    // An index outside the list leaves the label as it is.
    if (index < 0 || index >= std::int64_t(urls.size())) return;
    auto label = outlets_.soundSourceLabel.lock();
    if (!label) return;
    if (auto name = soundName(urls[std::size_t(index)])) {
        label->setText(*name);
        label->setNeedsDisplay();
    }
}
