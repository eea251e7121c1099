#pragma once

#include "AVAudioTime.h"
#include "SXFader.h"
#include "SXNode.h"
#include "Timer.h"

#include <cstdint>
#include <memory>
#include <optional>

// The base of the framework's players: the playback window (start, end, offset), a loop region, fade settings,
// the running flags and an optional fader at the end of the concrete player's chain. Fades are not computed into
// the audio here: they become gain automation points on the fader, which plays them sample-accurately.
//
// Times that do not convert to frames (negative where they may not be, not finite, a ramp or offset of 2^32
// frames or more, a position beyond the 64-bit range) are refused with a log line and schedule nothing.
//
// Threads: one controlling thread (the main thread in practice); the fader's automation fires on the render thread.
class SXAbstractPlayer : public SXNode {
public:
    enum class RenderingMode { realtime = 0, offline = 1 };

    struct Taper {
        double in;
        double out;
    };

    // Fade settings. Changing a fade time or taper marks the record for the file player's buffer.
    class Fade {
    public:
        // The gain a fade starts from and ends at, and the taper presets; a new record takes audioTaper.
        static inline double minimumGain = 0.0;
        static inline Taper linearTaper{1.0, 1.0};
        static inline Taper audioTaper{3.0, 0.3333};
        static inline Taper reverseAudioTaper{0.3333, 3.0};

        double maximumGain = 1.0;

        double inTime() const { return inTime_; }
        void setInTime(double value) { assignMarking(inTime_, value); }
        double inTaper() const { return inTaper_; }
        void setInTaper(double value) { assignMarking(inTaper_, value); }
        double inSkew = 0.3333;
        double outTime() const { return outTime_; }
        void setOutTime(double value) { assignMarking(outTime_, value); }
        double outTaper() const { return outTaper_; }
        void setOutTaper(double value) { assignMarking(outTaper_, value); }
        double outSkew = 1.0;
        bool needsUpdate = false;

    private:
        void assignMarking(double& field, double value) {
            if (field != value) needsUpdate = true;
            field = value;
        }
        double inTime_ = 0.0;
        double inTaper_ = audioTaper.in;
        double outTime_ = 0.0;
        double outTaper_ = audioTaper.out;
    };

    // The loop region in seconds of the file; a changed bound marks it.
    class Loop {
    public:
        double start() const { return start_; }
        void setStart(double value) {
            if (start_ != value) needsUpdate = true;
            start_ = value;
        }
        double end() const { return end_; }
        void setEnd(double value) {
            if (end_ != value) needsUpdate = true;
            end_ = value;
        }
        bool needsUpdate = false;

    private:
        double start_ = 0.0;
        double end_ = 0.0;
    };

    SXAbstractPlayer();
    SXAbstractPlayer(std::shared_ptr<AVAudioUnit> avAudioUnit, bool attach);
    SXAbstractPlayer(std::shared_ptr<AVAudioNode> avAudioNode, bool attach);
    ~SXAbstractPlayer() override = default;

    virtual RenderingMode renderingMode() const;
    virtual Fade& fade() { return fade_; }
    virtual const Fade& fade() const { return fade_; }
    virtual void setFade(const Fade& fade) { fade_ = fade; }
    virtual Loop& loop() { return loop_; }
    virtual const Loop& loop() const { return loop_; }
    virtual void setLoop(const Loop& loop) { loop_ = loop; }
    virtual std::shared_ptr<SXFader> faderNode() const { return faderNode_; }
    virtual void setFaderNode(std::shared_ptr<SXFader> fader) { faderNode_ = std::move(fader); }
    virtual double stopEnvelopeTime() const { return stopEnvelopeTime_; }
    virtual void setStopEnvelopeTime(double seconds);
    virtual double gain() const { return fade_.maximumGain; }
    virtual void setGain(double gain);
    virtual double startTime() const { return startTime_; }
    virtual void setStartTime(double seconds) { startTime_ = std::max(seconds, 0.0); }
    virtual double endTime() const { return isLooping_ ? loop_.end() : endTime_; }
    virtual void setEndTime(double seconds);
    virtual double offsetTime() const { return offsetTime_; }
    virtual void setOffsetTime(double seconds) { offsetTime_ = seconds; }
    virtual bool isPlaying() const { return isPlaying_; }
    virtual bool isLooping() const { return isLooping_; }
    virtual void setIsLooping(bool looping) { isLooping_ = looping; }
    virtual bool isFaded() const { return fade_.inTime() > 0 || fade_.outTime() > 0; }
    virtual double duration() const { return 0.0; }
    virtual double sampleRate() const;
    // The rate the fader's automation counts frames at (fade lengths, offsets, positions): sampleRate here.
    virtual double automationSampleRate() const { return sampleRate(); }

    virtual void initialize(bool /*restartIfPlaying*/) {}
    virtual void play() {}
    virtual void stop() {}
    virtual void startFader();
    virtual void bypassFader();
    virtual void resetFader();
    // An immediate fade to Fade::minimumGain over the duration, with the taper or else the record's out-taper.
    virtual void fadeOut(double duration, std::optional<double> taper = std::nullopt);

    // Writes the fade-in and fade-out points of one playback into the fader's automation (its start is the
    // caller's). False, with a log line and nothing changed, when a time does not convert to frames.
    bool scheduleFader(const std::shared_ptr<AVAudioTime>& audioTime, int64_t startFrame);

    // Takes the player's own node and the fader out of the engine.
    void detach() override;

    const std::shared_ptr<Timer>& stopEnvelopeTimer() const { return stopEnvelopeTimer_; }

    // Seconds as frames of the automation's clock, truncated toward zero: a count below 2^32, or a signed position.
    std::optional<uint32_t> framesFor(double seconds) const;
    std::optional<int64_t> positionFor(double seconds) const;

protected:
    void setIsPlaying(bool playing) { isPlaying_ = playing; }
    void setStopEnvelopeTimer(std::shared_ptr<Timer> timer) { stopEnvelopeTimer_ = std::move(timer); }
    // The fader's automation stopped (its points cleared); nothing without one.
    void stopFaderAutomation();

private:
    Fade fade_;
    Loop loop_;
    std::shared_ptr<SXFader> faderNode_;
    double stopEnvelopeTime_ = 0.0;
    double startTime_ = 0.0;
    double endTime_ = 0.0;
    double offsetTime_ = 0.0;
    bool isPlaying_ = false;
    bool isLooping_ = false;
    std::shared_ptr<Timer> stopEnvelopeTimer_;
};
