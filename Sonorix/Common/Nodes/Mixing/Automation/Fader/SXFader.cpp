/*
 * Keeps a stereo fader's settings in the node and forwards them to its audio unit, a common gain
 * going to the left and right parameters alike. A setter sends its value, stores it and then tells
 * the key's observers, so without a unit it still stores and notifies. Automation takes a separate
 * path through an object that make creates only when there is an AVAudioUnit, and that detach
 * drops.
 */
#include "SXFader.h"

#include "AUParameterHelpers.h"
#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXFaderDSP.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

#include <cmath>

namespace {

// One range shared by all faders, created on first use. The gain setters do not clamp to it.
ClosedRange<double>& storedGainRange() {
    static ClosedRange<double> range{0, 4};
    return range;
}

}  // namespace

AudioComponentDescription SXFader::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("fder");
    return description;
}

ClosedRange<double> SXFader::gainRange() { return storedGainRange(); }
void SXFader::setGainRange(ClosedRange<double> range) { storedGainRange() = range; }

SXFader::SXFader(double gain, double taper, double skew, double offset)
    : leftGain_(gain), rightGain_(gain), taper_(taper), skew_(skew), offset_(offset) {
    // Each key is bound to its getter and setter, so a write by key also reaches the unit.
    publish("gain", this, &SXFader::gain, &SXFader::setGain);
    publish("leftGain", this, &SXFader::leftGain, &SXFader::setLeftGain);
    publish("rightGain", this, &SXFader::rightGain, &SXFader::setRightGain);
    publish("dB", this, &SXFader::dB, &SXFader::setDB);
    publish("taper", this, &SXFader::taper, &SXFader::setTaper);
    publish("skew", this, &SXFader::skew, &SXFader::setSkew);
    publish("offset", this, &SXFader::offset, &SXFader::setOffset);
    publish("flipStereo", this, &SXFader::flipStereo, &SXFader::setFlipStereo);
    publish("mixToMono", this, &SXFader::mixToMono, &SXFader::setMixToMono);
}

SXFader::~SXFader() {
    SXLogAt(__FILE__, "deinit", __LINE__, SXSettings::general(), OSLogType::info, "* { SXFader }");
}

std::shared_ptr<SXFader> SXFader::make(const std::shared_ptr<SXNode>& input, double gain, double taper, double skew,
                                       double offset) {
    registerComponent<SXFader>();
    auto node = std::make_shared<SXFader>(gain, taper, skew, offset);
    instantiateNodeUnit(node, &SXFader::internalAU_, input);
    auto& au = node->internalAU_;
    // The node is returned even so, without parameter handles or automation. If only the tree is
    // missing, send can still reach the unit by address until it is set up.
    if (!au || !au->parameterTree()) {
        SXLogAt(__FILE__, initializerName, __LINE__, SXSettings::general(), OSLogType::info, "Parameter Tree Failed");
        return node;
    }
    const auto& tree = *au->parameterTree();
    node->leftGainParameter_ = parameterForKey(tree, "leftGain");
    node->rightGainParameter_ = parameterForKey(tree, "rightGain");
    node->taperParameter_ = parameterForKey(tree, "taper");
    node->skewParameter_ = parameterForKey(tree, "skew");
    node->offsetParameter_ = parameterForKey(tree, "offset");
    node->flipStereoParameter_ = parameterForKey(tree, "flipStereo");
    node->mixToMonoParameter_ = parameterForKey(tree, "mixToMono");
    // The index doubles as the parameter address, so the order matters: values[2], the taper, goes
    // to address 2. A new parameter needs an entry here and a higher loop bound.
    const double values[] = {gain, gain, taper, skew, offset, node->flipStereo() ? 1.0 : 0.0,
                             node->mixToMono() ? 1.0 : 0.0};
    for (AUParameterAddress address = 0; address < 7; ++address)
        au->setParameterImmediatelyWithAddress(address, float(values[address]));
    if (node->avAudioUnit()) node->automation_ = std::make_unique<SXParameterAutomation>(au, node->avAudioUnit());
    return node;
}

// Before the unit is set up the value goes in directly by address; afterwards it goes through the
// parameter handle, and a null handle means nothing is sent.
void SXFader::send(AUParameterAddress address, const std::shared_ptr<AUParameter>& parameter, double value) {
    if (!internalAU_) return;
    if (internalAU_->isSetUp()) {
        if (parameter) parameter->setValue(AUValue(value));
    } else {
        internalAU_->setParameterImmediatelyWithAddress(address, float(value));
    }
}

// The store comes before the notification so that an observer reading the getter sees the new
// value. Equal values are not filtered out: they are sent and announced again.
template <typename T>
void SXFader::sendAndStore(AUParameterAddress address, const std::shared_ptr<AUParameter>& parameter,
                           std::atomic<T>& field, T value, const char* key) {
    send(address, parameter, double(value));  // a switch as 1 or 0
    field.store(value, std::memory_order_relaxed);
    didChangeValue(key);
}

void SXFader::setGain(double gain) {
    send(SXFaderDSP::leftGainAddress, leftGainParameter_, gain);
    send(SXFaderDSP::rightGainAddress, rightGainParameter_, gain);
    gain_.store(gain, std::memory_order_relaxed);
    didChangeValue("gain");
    // The dB value is computed from the gain, not stored, so its observers must be told here;
    // setDB relies on this too.
    didChangeValue("dB");
}

void SXFader::setLeftGain(double gain) {
    sendAndStore(SXFaderDSP::leftGainAddress, leftGainParameter_, leftGain_, gain, "leftGain");
}

void SXFader::setRightGain(double gain) {
    sendAndStore(SXFaderDSP::rightGainAddress, rightGainParameter_, rightGain_, gain, "rightGain");
}

// A gain of 1 gives 0 dB, 0.1 gives -20 dB, and 0 gives minus infinity.
double SXFader::dB() const { return 20.0 * std::log10(gain()); }

// The inverse of dB(): -20 gives a gain of 0.1, and minus infinity gives 0.
void SXFader::setDB(double dB) { setGain(std::pow(10.0, dB / 20.0)); }

void SXFader::setTaper(double taper) { sendAndStore(SXFaderDSP::taperAddress, taperParameter_, taper_, taper, "taper"); }

void SXFader::setSkew(double skew) { sendAndStore(SXFaderDSP::skewAddress, skewParameter_, skew_, skew, "skew"); }

void SXFader::setOffset(double offset) {
    sendAndStore(SXFaderDSP::offsetAddress, offsetParameter_, offset_, offset, "offset");
}

void SXFader::setFlipStereo(bool flip) {
    sendAndStore(SXFaderDSP::flipStereoAddress, flipStereoParameter_, flipStereo_, flip, "flipStereo");
}

void SXFader::setMixToMono(bool mono) {
    sendAndStore(SXFaderDSP::mixToMonoAddress, mixToMonoParameter_, mixToMono_, mono, "mixToMono");
}

void SXFader::start() {
    if (internalAU_) internalAU_->setShouldBypassEffect(false);
}

// Stopping bypasses the effect; it does not set the gain to zero, and the stored settings stay as
// they are.
void SXFader::stop() {
    if (internalAU_) internalAU_->setShouldBypassEffect(true);
}

void SXFader::startAutomation(const std::shared_ptr<AVAudioTime>& at, const std::shared_ptr<AVAudioTime>& duration) {
    if (automation_) automation_->startAutomationAt(at, duration);
}

void SXFader::stopAutomation() {
    if (automation_) automation_->stopAutomation();
}

// Does nothing without a handle or automation, so callers need not check either.
void SXFader::addPointOn(const std::shared_ptr<AUParameter>& parameter, double value, AUEventSampleTime at,
                         AUEventSampleTime anchorTime, AUAudioFrameCount rampDuration) {
    if (parameter && automation_)
        automation_->addPoint(parameter->address(), AUValue(value), at, anchorTime, rampDuration);
}

void SXFader::addAutomationPoint(double value, AUEventSampleTime at, AUEventSampleTime anchorTime,
                                 AUAudioFrameCount rampDuration, std::optional<double> taper,
                                 std::optional<double> skew, std::optional<uint32_t> offset) {
    // Both gain handles are required before anything is added, so a call never leaves taper, skew
    // or offset points without their gain points.
    if (!leftGainParameter_ || !rightGainParameter_) {
        SXLog("Param addresses aren't valid");
        return;
    }
    // Values left out add no point. Those given share the gain's time, anchor and ramp, so the
    // curve's shape changes together with the gain.
    if (taper) addPointOn(taperParameter_, *taper, at, anchorTime, rampDuration);
    if (skew) addPointOn(skewParameter_, *skew, at, anchorTime, rampDuration);
    if (offset) addPointOn(offsetParameter_, double(*offset), at, anchorTime, rampDuration);
    addPointOn(leftGainParameter_, value, at, anchorTime, rampDuration);
    addPointOn(rightGainParameter_, value, at, anchorTime, rampDuration);
}

void SXFader::detach() {
    SXNode::detach();
    // From here on the automation calls do nothing, since each tests this pointer and only make
    // fills it.
    automation_.reset();
}
