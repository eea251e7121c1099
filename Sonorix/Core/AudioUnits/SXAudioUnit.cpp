/*
 * Builds the unit's default format, parameters and output bus on first use, and turns writes to
 * the parameter tree into scheduled ramps. The bus, format and tree getters first call
 * ensureInitialised, which runs the subclass's createParameters and stores its results through the
 * setters. The bus and format fields share one mutex. Allocating render resources sets the ramp up
 * again, because its length in frames depends on the output bus's rate.
 */
#include "SXAudioUnit.h"

#include "SXLog.h"
#include "SXSettings.h"

SXAudioUnit::SXAudioUnit(const AudioComponentDescription& componentDescription,
                         AudioComponentInstantiationOptions options, std::size_t scheduledEventCapacity)
    : AUAudioUnit(componentDescription, options, scheduledEventCapacity) {}

SXAudioUnit::~SXAudioUnit() = default;

void SXAudioUnit::ensureInitialised() const {
    if (initialised_) return;
    // Set before the work, not after: createParameters and the defaultFormat() calls below come
    // back through here and would otherwise recurse without end.
    initialised_ = true;
    auto* self = const_cast<SXAudioUnit*>(this);
    self->setDefaultFormat(
        AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()).value_or(AVAudioFormat()));
    // Runs after the default format is set, so a subclass can read it, and before the bus is made,
    // so a format the subclass puts in its place is the one the bus gets.
    self->createParameters();
    std::shared_ptr<AUAudioUnitBus> bus;
    try {
        bus = AUAudioUnitBus::make(defaultFormat());
    } catch (const std::exception& error) {
        // The unit goes on without an output bus (and so renders nothing); the log says why.
        SXLogTo(SXSettings::general(), OSLogType::error, "Could not make the output bus for",
                defaultFormat().description() + ":", error.what());
    }
    self->setOutputBus(bus);
    // Without a bus the array is still made, but empty, so outputBusses() returns it and does not
    // fall back to the platform's.
    self->setOutputBusArray(AUAudioUnitBusArray::make(
        self, AUAudioUnitBusType::output,
        bus ? std::vector<std::shared_ptr<AUAudioUnitBus>>{bus} : std::vector<std::shared_ptr<AUAudioUnitBus>>{}));
}

double SXAudioUnit::rampDuration() const { return rampDuration_; }

void SXAudioUnit::setRampDuration(double seconds) {
    if (seconds == rampDuration_) return;
    rampDuration_ = seconds;
    setUpParameterRamp();
}

void SXAudioUnit::setUpParameterRamp() {
    auto tree = parameterTree();
    auto bus = outputBus();
    // A ramp duration set before there is a tree is only stored; allocateRenderResources comes
    // here again.
    if (!tree) return;
    const double rate = bus ? bus->format().sampleRate() : 0;
    // The fraction is dropped: 0.0005 s at 44100 Hz is 22.05, so 22 frames. Without a bus the rate
    // is 0 and so is the ramp. The observer keeps this number until the next set-up.
    const auto rampFrames = AUAudioFrameCount(rampDuration_ * rate);
    // The tree holds each value before the change is scheduled: one the queue cannot take is re-read from it.
    tree->setImplementorValueObserver([this, rampFrames](AUParameter* param, AUValue value) {
        scheduleParameterChange(*param, rampFrames, value);
    });
}

std::shared_ptr<AUAudioUnitBusArray> SXAudioUnit::inputBusses() {
    auto busses = inputBusArray();
    return busses ? busses : AUAudioUnit::inputBusses();
}

std::shared_ptr<AUAudioUnitBusArray> SXAudioUnit::outputBusses() {
    auto busses = outputBusArray();
    return busses ? busses : AUAudioUnit::outputBusses();
}

std::shared_ptr<AUParameterTree> SXAudioUnit::parameterTree() const {
    ensureInitialised();
    return AUAudioUnit::parameterTree();
}

AUImplementorValueProvider SXAudioUnit::getter() const {
    auto tree = parameterTree();
    return tree ? tree->implementorValueProvider() : nullptr;
}

AUImplementorValueObserver SXAudioUnit::setter() const {
    auto tree = parameterTree();
    return tree ? tree->implementorValueObserver() : nullptr;
}

void SXAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    ensureInitialised();
    AUAudioUnit::allocateRenderResources();
    setUpParameterRamp();
}

std::shared_ptr<AUAudioUnitBus> SXAudioUnit::outputBus() const {
    ensureInitialised();
    // Locked only after ensureInitialised, whose setters take this same non-recursive mutex; the
    // other getters keep that order too.
    std::lock_guard lock(fieldsMutex_);
    return outputBus_;
}

void SXAudioUnit::setOutputBus(std::shared_ptr<AUAudioUnitBus> bus) {
    std::lock_guard lock(fieldsMutex_);
    outputBus_ = std::move(bus);
}

std::shared_ptr<AUAudioUnitBusArray> SXAudioUnit::inputBusArray() const {
    ensureInitialised();
    std::lock_guard lock(fieldsMutex_);
    return inputBusArray_;
}

void SXAudioUnit::setInputBusArray(std::shared_ptr<AUAudioUnitBusArray> busArray) {
    std::lock_guard lock(fieldsMutex_);
    inputBusArray_ = std::move(busArray);
}

std::shared_ptr<AUAudioUnitBusArray> SXAudioUnit::outputBusArray() const {
    ensureInitialised();
    std::lock_guard lock(fieldsMutex_);
    return outputBusArray_;
}

void SXAudioUnit::setOutputBusArray(std::shared_ptr<AUAudioUnitBusArray> busArray) {
    std::lock_guard lock(fieldsMutex_);
    outputBusArray_ = std::move(busArray);
}

AVAudioFormat SXAudioUnit::defaultFormat() const {
    ensureInitialised();
    std::lock_guard lock(fieldsMutex_);
    return defaultFormat_;
}

// Does not initialise first, so a format set before first use is overwritten when initialisation
// runs. One set afterwards leaves the existing output bus as it is.
void SXAudioUnit::setDefaultFormat(const AVAudioFormat& format) {
    std::lock_guard lock(fieldsMutex_);
    defaultFormat_ = format;
}
