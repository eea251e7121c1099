#pragma once

#include "AVAudioTime.h"
#include "ClosedRange.h"
#include "SXFaderAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXParameterAutomation.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>
#include <optional>

// The framework's stereo gain stage: left and right times two gains, optionally swapped or folded to mono, with
// gain changes that follow shaped curves placed on a sample-accurate timeline. Points added with
// addAutomationPoint reach the kernel as parameter-ramp events once the automation is started; taper, skew and
// offset shape the curve.
//
// The nine value properties ("gain", "leftGain", "rightGain", "dB", "taper", "skew", "offset", "flipStereo",
// "mixToMono") are published by key. Every setter sends its value, also an unchanged one: through the parameter
// once the unit is set up, else at once by address. `gain` sets both channel gains and is kept apart from them.
//
// Threads: the values are atomics; node operations run on one control thread.
class SXFader : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXFaderAudioUnit;
    static constexpr const char* initializerName = "init(_:gain:taper:skew:offset:)";
    static AudioComponentDescription ComponentDescription();
    // The bounds of the two gain parameters of fader units made from now on; 0 ... 4 at start.
    static ClosedRange<double> gainRange();
    static void setGainRange(ClosedRange<double> range);

    SXFader(double gain, double taper, double skew, double offset);
    ~SXFader() override;
    // Registers and instantiates the unit, feeds it the input (when given), sets every parameter at once and makes
    // the automation. Without a unit or tree it logs "Parameter Tree Failed" and has neither parameters nor
    // automation.
    static std::shared_ptr<SXFader> make(const std::shared_ptr<SXNode>& input = nullptr, double gain = 1,
                                         double taper = 1, double skew = 0, double offset = 0);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXFaderAudioUnit>& internalAU() const { return internalAU_; }
    // Null without a unit, and after detach.
    SXParameterAutomation* parameterAutomation() const { return automation_.get(); }
    const std::shared_ptr<AUParameter>& leftGainParameter() const { return leftGainParameter_; }
    const std::shared_ptr<AUParameter>& rightGainParameter() const { return rightGainParameter_; }
    const std::shared_ptr<AUParameter>& taperParameter() const { return taperParameter_; }
    const std::shared_ptr<AUParameter>& skewParameter() const { return skewParameter_; }
    const std::shared_ptr<AUParameter>& offsetParameter() const { return offsetParameter_; }
    const std::shared_ptr<AUParameter>& flipStereoParameter() const { return flipStereoParameter_; }
    const std::shared_ptr<AUParameter>& mixToMonoParameter() const { return mixToMonoParameter_; }

    double gain() const { return gain_.load(std::memory_order_relaxed); }
    void setGain(double gain);
    double leftGain() const { return leftGain_.load(std::memory_order_relaxed); }
    void setLeftGain(double gain);
    double rightGain() const { return rightGain_.load(std::memory_order_relaxed); }
    void setRightGain(double gain);
    // 20 log10(gain); setting it sets gain to 10^(dB / 20).
    double dB() const;
    void setDB(double dB);
    double taper() const { return taper_.load(std::memory_order_relaxed); }
    void setTaper(double taper);
    double skew() const { return skew_.load(std::memory_order_relaxed); }
    void setSkew(double skew);
    double offset() const { return offset_.load(std::memory_order_relaxed); }
    void setOffset(double offset);
    bool flipStereo() const { return flipStereo_.load(std::memory_order_relaxed); }
    void setFlipStereo(bool flip);
    bool mixToMono() const { return mixToMono_.load(std::memory_order_relaxed); }
    void setMixToMono(bool mono);

    // Playing while the unit's kernel is started; stopping bypasses the unit (the audio passes unchanged).
    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

    // Passed to the automation as they are (nothing happens without one).
    void startAutomation(const std::shared_ptr<AVAudioTime>& at, const std::shared_ptr<AVAudioTime>& duration);
    void stopAutomation();
    // The given shape values first (taper, skew, offset, each at the same time, anchor and ramp), then the value on
    // the left and on the right gain. Needs both gain parameters (else logs "Param addresses aren't valid").
    void addAutomationPoint(double value, AUEventSampleTime at, AUEventSampleTime anchorTime,
                            AUAudioFrameCount rampDuration, std::optional<double> taper = std::nullopt,
                            std::optional<double> skew = std::nullopt, std::optional<uint32_t> offset = std::nullopt);

    // Leaves the engine and drops the automation.
    void detach() override;

private:
    void send(AUParameterAddress address, const std::shared_ptr<AUParameter>& parameter, double value);
    // Sends the value, stores it in the field and tells the key's observers.
    template <typename T>
    void sendAndStore(AUParameterAddress address, const std::shared_ptr<AUParameter>& parameter, std::atomic<T>& field,
                      T value, const char* key);
    void addPointOn(const std::shared_ptr<AUParameter>& parameter, double value, AUEventSampleTime at,
                    AUEventSampleTime anchorTime, AUAudioFrameCount rampDuration);

    std::shared_ptr<SXFaderAudioUnit> internalAU_;
    std::unique_ptr<SXParameterAutomation> automation_;
    std::shared_ptr<AUParameter> leftGainParameter_, rightGainParameter_, taperParameter_, skewParameter_,
        offsetParameter_, flipStereoParameter_, mixToMonoParameter_;
    std::atomic<double> gain_{1}, leftGain_{1}, rightGain_{1}, taper_{1}, skew_{0}, offset_{0};
    std::atomic<bool> flipStereo_{false}, mixToMono_{false};
};
