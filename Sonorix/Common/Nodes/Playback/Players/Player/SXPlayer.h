#pragma once

#include "AVAudioFile.h"
#include "AVAudioMixerNode.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioPlayerNode.h"
#include "SXAbstractPlayer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// The framework's audio-file player: a player node → (a mixer, when the file's format differs from the shared
// format: it converts the rate and channels) → the fader, whose node is this player's output. A file plays as
// segments straight from the file, or, when it must be processed first (normalized, reversed, looped seamlessly),
// from a buffer read from the file window and kept until the window or the processing changes.
//
// Completions of the player node come on a thread of its own; the player moves them to the main queue, where
// the loop restart and both callbacks run. A playback keeps the player alive until its completion has run.
//
// Starting refuses what cannot play (an empty or inverted window, no file, times that give no frames, a file that
// can no longer be read): the player then stays stopped with a log line, and no completion is called. Segments
// stream from disk through the player node, so a file of any length plays in little memory; one whose reading
// fails midway stops the player where its audio ended (logged), with no completion and no loop pass.
//
// Threads: one controlling thread (the main thread in practice).
class SXPlayer : public SXAbstractPlayer {
public:
    enum class BufferingType { dynamic = 0, always = 1 };
    using Callback = std::function<void()>;

    ~SXPlayer() override;
    // No file; nothing attached.
    static std::shared_ptr<SXPlayer> make();
    // None without a file at the path (silently) or when it cannot be read (logged).
    static std::shared_ptr<SXPlayer> make(const std::filesystem::path& url);
    // Attached and connected for the file; reopened from its URL first when asked (a failure keeps the file).
    static std::shared_ptr<SXPlayer> make(std::shared_ptr<AVAudioFile> audioFile, bool reopenFile = false);

    // --- State ---
    const std::shared_ptr<AVAudioPlayerNode>& playerNode() const { return playerNode_; }
    void setPlayerNode(std::shared_ptr<AVAudioPlayerNode> node) { playerNode_ = std::move(node); }
    const std::shared_ptr<AVAudioMixerNode>& mixerNode() const { return mixerNode_; }
    void setMixerNode(std::shared_ptr<AVAudioMixerNode> node) { mixerNode_ = std::move(node); }
    std::optional<int64_t> startingFrame() const { return startingFrame_; }
    std::optional<int64_t> endingFrame() const { return endingFrame_; }
    const Callback& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(Callback handler) { completionHandler_ = std::move(handler); }
    const Callback& loopCompletionHandler() const { return loopCompletionHandler_; }
    void setLoopCompletionHandler(Callback handler) { loopCompletionHandler_ = std::move(handler); }
    const std::shared_ptr<AVAudioPCMBuffer>& buffer() const { return buffer_; }
    void setBuffer(std::shared_ptr<AVAudioPCMBuffer> buffer) { buffer_ = std::move(buffer); }
    BufferingType buffering() const { return buffering_; }
    void setBuffering(BufferingType buffering) { buffering_ = buffering; }
    const std::shared_ptr<AVAudioFile>& audioFile() const { return audioFile_; }
    double volume() const { return playerNode_->volume(); }
    void setVolume(double volume) { playerNode_->setVolume(float(volume)); }
    double pan() const { return playerNode_->pan(); }
    void setPan(double pan) { playerNode_->setPan(float(pan)); }
    uint32_t frameCount() const { return frameCount_; }
    std::optional<double> pauseTime() const { return pauseTime_; }
    void setPauseTime(std::optional<double> time) {
        pauseTime_ = time;
        isPaused_ = time.has_value();
    }
    std::optional<AVAudioFormat> processingFormat() const;
    bool isBuffered() const { return isNormalized_ || isReversed_ || buffering_ == BufferingType::always; }
    bool isNormalized() const { return isNormalized_; }
    void setIsNormalized(bool normalized);
    bool isPaused() const { return isPaused_; }
    bool isReversed() const { return isReversed_; }
    void setIsReversed(bool reversed);
    bool isBufferFaded() const { return buffering_ == BufferingType::always && isLooping(); }
    bool isStarted() const { return isPlaying(); }

    RenderingMode renderingMode() const override;
    double duration() const override;
    double sampleRate() const override;
    // The fader's rate: a mixer that converts the file's rate hands the fader the shared format's.
    double automationSampleRate() const override;

    // --- Files and graph ---
    // Throws the open error.
    void load(const std::filesystem::path& url);
    // Throws NSError "Processing format doesn't match" (code 0) for a file of another processing format.
    void load(std::shared_ptr<AVAudioFile> audioFile);
    void connectNodes();
    void initialize(bool restartIfPlaying) override;
    void detach() override;

    // --- Position ---
    int64_t currentFrame() const;
    double currentTime() const;
    // Seconds of the file at that node time (now when none); the start time while the player node is stopped.
    double position(const std::shared_ptr<AVAudioTime>& at = nullptr) const;
    std::shared_ptr<AVAudioTime> audioTime(double position) const;

    // --- Playing (SXPlayer+Playback) ---
    void play() override;
    void play(double from, double to);
    void play(const std::shared_ptr<AVAudioTime>& at);
    void start(const std::shared_ptr<AVAudioTime>& at) { play(at); }
    void play(const std::shared_ptr<AVAudioTime>& at, std::optional<uint64_t> hostTime);
    // Seconds from now (or from the reference host time).
    void playWhen(double when, std::optional<uint64_t> hostTime = std::nullopt);
    void play(double from, double to, double when, std::optional<uint64_t> hostTime);
    void play(double from, double to, const std::shared_ptr<AVAudioTime>& at, std::optional<uint64_t> hostTime);
    void preroll(double from, double to);
    void prepare() { preroll(startTime(), endTime()); }
    void setPosition(double seconds);
    void stop() override;
    void stopCompletion();
    void pause();
    void resume();
    void fadeOutAndStop(double time);
    void autoFadeOutCompletion();
    void handleComplete();

    // --- Buffer (SXPlayer+Buffering) ---
    void updateBuffer(bool force = false);

private:
    explicit SXPlayer(std::shared_ptr<SXFader> fader);
    std::shared_ptr<SXPlayer> sharedPlayer();
    bool scheduleSegment(const std::shared_ptr<AVAudioTime>& at);
    bool scheduleBuffer(const std::shared_ptr<AVAudioTime>& at);
    // The node's completion of the playback being scheduled.
    AVAudioPlayerNodeEndingHandler endingCallback();
    // The buffer's window in file frames [start, end) (from the end of the file when reversed); none when the
    // times do not convert.
    std::optional<std::pair<int64_t, int64_t>> bufferWindow() const;
    // The player node's engine renders offline.
    bool playerRendersOffline() const;
    double outputSampleRate() const { return playerNode_->outputFormat(0).sampleRate(); }

    std::shared_ptr<AVAudioPlayerNode> playerNode_ = AVAudioPlayerNode::make();
    std::shared_ptr<AVAudioMixerNode> mixerNode_;
    std::optional<int64_t> startingFrame_, endingFrame_;
    Callback completionHandler_, loopCompletionHandler_;
    std::shared_ptr<AVAudioPCMBuffer> buffer_;
    BufferingType buffering_ = BufferingType::dynamic;
    std::shared_ptr<AVAudioFile> audioFile_;
    uint32_t frameCount_ = 0;
    std::optional<double> pauseTime_;
    bool isNormalized_ = false;
    bool isPaused_ = false;
    bool isReversed_ = false;
    uint64_t playbackCount_ = 0;  // the playback whose completion counts
};
