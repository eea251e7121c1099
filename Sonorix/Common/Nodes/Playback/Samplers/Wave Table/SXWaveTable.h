#pragma once

#include "SXAudioFile.h"
#include "SXNode.h"
#include "SXToggleable.h"
#include "SXWaveTableAudioUnit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The wave-table player: plays one mono or stereo audio file held in its unit's tables (SXWaveTableAudioUnit)
// at any speed, forwards or backwards, between a start and an end point, optionally looping between two loop
// points once the end is reached. Points are frames of the sample; the node keeps them as given and hands them
// to the unit clamped to `size`. Rate and volume go through the unit's parameters (ramped) once the unit is set
// up, straight to the unit before.
//
// The unit's tables are sized once, from maximumSamples or from the first file loaded; a later file with more
// frames than the tables hold is refused (logged) and the loaded one stays. Files of 2^31 frames or more, or
// whose samples do not fit a 32-bit count, are refused too, and so is a maximumSamples of 2^31 or more (logged:
// the node stays unsized, as with 0). A file read in another sample type than 32-bit float is converted on load.
// Nodes are made by make() only: a node without its unit could not play.
//
// Control thread only. The load-completion callback runs on the loading thread; the completion handler and the
// loop callback run on the render thread and must not block.
class SXWaveTable : public SXNode, public SXToggleable {
public:
    using SXAudioUnitType = SXWaveTableAudioUnit;
    using Callback = std::function<void()>;
    static AudioComponentDescription ComponentDescription();

    ~SXWaveTable() override;

    static std::shared_ptr<SXWaveTable> make(std::shared_ptr<SXAudioFile> file = nullptr, uint32_t startPoint = 0,
                                             uint32_t endPoint = 0, double rate = 1, double volume = 1,
                                             uint32_t maximumSamples = 0, Callback completionHandler = [] {},
                                             Callback loadCompletionHandler = [] {});

    const std::shared_ptr<SXWaveTableAudioUnit>& internalAU() const { return internalAU_; }

    double rampDuration() const { return rampDuration_; }
    void setRampDuration(double seconds);
    uint32_t startPoint() const { return startPoint_; }
    void setStartPoint(uint32_t frame);
    uint32_t endPoint() const { return endPoint_; }
    void setEndPoint(uint32_t frame);
    uint32_t loopStartPoint() const { return loopStartPoint_; }
    void setLoopStartPoint(uint32_t frame);
    uint32_t loopEndPoint() const { return loopEndPoint_; }
    void setLoopEndPoint(uint32_t frame);
    double rate() const { return rate_; }
    void setRate(double rate);
    double volume() const { return volume_; }
    void setVolume(double volume);
    bool loopEnabled() const { return loopEnabled_; }
    void setLoopEnabled(bool enabled);
    const Callback& loadCompletionHandler() const { return loadCompletionHandler_; }
    void setLoadCompletionHandler(Callback callback);
    const Callback& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(Callback callback);
    const Callback& loopCallback() const { return loopCallback_; }
    void setLoopCallback(Callback callback);

    // The loaded file's frames, or maximumSamples without a file.
    uint32_t size() const;
    std::optional<double> originalSampleRate() const;
    // From the start bound (0) to the end bound (1), as the unit reports it; 0 without a unit.
    double normalizedPosition() const;
    // normalizedPosition × size, in frames.
    double position() const;

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    // Writes the four points (clamped to size) to the unit, then starts it.
    void start() override;
    void stop() override;
    void play() { start(); }
    void play(uint32_t from);
    // To the sample's end at most, however long the length.
    void play(uint32_t from, uint32_t length);
    void playFromTo(uint32_t from, uint32_t to);
    void load(const std::shared_ptr<SXAudioFile>& file);
    // Starts the unit only (no points are written); the arguments are not used.
    void play(uint8_t noteNumber, uint8_t velocity, double frequency, uint8_t channel);
    void stop(uint8_t noteNumber);

private:
    SXWaveTable() = default;
    float clampedToSize(uint64_t frame) const;
    static bool fitsTheTable(const SXAudioFile& file);

    std::shared_ptr<SXWaveTableAudioUnit> internalAU_;
    std::shared_ptr<AUParameter> rateParameter_;
    std::shared_ptr<AUParameter> volumeParameter_;
    double rampDuration_ = 0;
    uint32_t startPoint_ = 0;
    uint32_t endPoint_ = 0;
    uint32_t loopStartPoint_ = 0;
    uint32_t loopEndPoint_ = 0;
    double rate_ = 1;
    double volume_ = 1;
    bool loopEnabled_ = false;
    std::shared_ptr<SXAudioFile> avAudiofile_;
    uint32_t maximumSamples_ = 0;
    Callback loadCompletionHandler_ = [] {};
    Callback completionHandler_ = [] {};
    Callback loopCallback_ = [] {};
};
