/*
 * Builds a player, wires its nodes into the engine and tells where playback stands. The make
 * functions take or open a file, put a mixer in line if its format differs from the shared one,
 * and call initialize, which attaches the nodes, resets the loop, drops the buffer and rebuilds
 * the connections. load repeats this for another file of the same format. The position methods
 * translate between node time and seconds of the file, counted from the start time.
 */
#include "SXPlayer.h"

#include "AVAudioEngine.h"
#include "AVAudioFileError.h"
#include "HostTime.h"
#include "NSError.h"
#include "SXLog.h"
#include "SXManager.h"
#include "SXSettings.h"

#include <cmath>
#include <system_error>

SXPlayer::SXPlayer(std::shared_ptr<SXFader> fader) : SXAbstractPlayer(fader->avAudioUnitOrNode(), false) {
    setFaderNode(fader);
    fader->stop();
}

SXPlayer::~SXPlayer() { SXLog("* { SXPlayer }"); }

std::shared_ptr<SXPlayer> SXPlayer::make() {
    // The constructor is private, so make_shared cannot reach it. A shared owner is needed because
    // sharedPlayer uses shared_from_this.
    return std::shared_ptr<SXPlayer>(new SXPlayer(SXFader::make(nullptr, 1.0, 1.0, 0.0, 0.0)));
}

std::shared_ptr<SXPlayer> SXPlayer::make(const std::filesystem::path& url) {
    std::error_code error;
    // With an error_code a failed lookup gives false instead of throwing, so a path that cannot be
    // examined also ends in nullptr.
    if (!std::filesystem::exists(url, error)) return nullptr;
    try {
        return make(AVAudioFile::makeForReading(url), false);
    } catch (const std::exception& e) {
        SXLog("ERROR loading " + url.string() + " " + e.what());
        return nullptr;
    }
}

std::shared_ptr<SXPlayer> SXPlayer::make(std::shared_ptr<AVAudioFile> audioFile, bool reopenFile) {
    auto player = make();
    player->audioFile_ = std::move(audioFile);
    if (reopenFile && player->audioFile_) {
        try {
            player->audioFile_ = AVAudioFile::makeForReading(player->audioFile_->url());
        } catch (const std::exception&) {
            // the given file stays
        }
    }
    auto format = player->processingFormat();
    // A player without a file has no format and gets a mixer too.
    if (!player->mixerNode_ && (!format || !(*format == SXSettings::audioFormat()))) {
        SXLog("⚠️ Warning: This file is a different format than SXSettings. A mixer is being placed in line.");
        SXLog("processingFormat:", format ? format->description() : std::string(), "SXSettings.audioFormat:",
              SXSettings::audioFormat().description());
        player->mixerNode_ = AVAudioMixerNode::make();
    }
    player->initialize(false);
    return player;
}

std::shared_ptr<SXPlayer> SXPlayer::sharedPlayer() { return std::dynamic_pointer_cast<SXPlayer>(shared_from_this()); }

std::optional<AVAudioFormat> SXPlayer::processingFormat() const {
    if (!audioFile_) return std::nullopt;
    return audioFile_->processingFormat();
}

bool SXPlayer::playerRendersOffline() const {
    auto engine = playerNode_->engine();
    // An engine in manual rendering can also run in a realtime mode, so both tests are needed. A
    // node without an engine counts as realtime.
    return engine && engine->isInManualRenderingMode() &&
           engine->manualRenderingMode() == AVAudioEngineManualRenderingMode::offline;
}

SXAbstractPlayer::RenderingMode SXPlayer::renderingMode() const {
    return playerRendersOffline() ? RenderingMode::offline : RenderingMode::realtime;
}

double SXPlayer::duration() const {
    if (!audioFile_) return 0.0;
    return double(audioFile_->length()) / audioFile_->processingFormat().sampleRate();
}

double SXPlayer::sampleRate() const { return outputSampleRate(); }

double SXPlayer::automationSampleRate() const {
    auto fader = faderNode();
    const double rate = fader ? fader->avAudioUnitOrNode()->outputFormat(0).sampleRate() : 0;
    return rate > 0 ? rate : sampleRate();
}

void SXPlayer::setIsNormalized(bool normalized) {
    isNormalized_ = normalized;
    updateBuffer(true);
}

void SXPlayer::setIsReversed(bool reversed) {
    isReversed_ = reversed;
    // The running playback ends before its buffer is rebuilt. The flag is already set because
    // isBuffered reads it.
    if (isPlaying()) stop();
    if (isFaded()) fade().needsUpdate = true;
    updateBuffer(true);
}

// --- Files and graph ---

void SXPlayer::load(const std::filesystem::path& url) { load(AVAudioFile::makeForReading(url)); }

void SXPlayer::load(std::shared_ptr<AVAudioFile> audioFile) {
    // The check throws before anything is changed, so the file loaded earlier stays in use.
    if (audioFile_ && audioFile && !(audioFile_->processingFormat() == audioFile->processingFormat())) {
        SXLog("⚠️ Warning: This file is a different format than the previously loaded one. You should make a new "
              "SXPlayer instance and reconnect. load() is only available for files that are the same format.");
        throw NSError("Processing format doesn't match", 0);
    }
    audioFile_ = std::move(audioFile);
    // The new file must be in place by now: initialize takes the loop's end from duration(), and
    // preroll(0, 0) the window's end.
    initialize(false);
    preroll(0, 0);
}

void SXPlayer::initialize(bool restartIfPlaying) {
    const bool restart = isPlaying() && restartIfPlaying;
    // pause reads the position from the node, so it has to run before the connections are cut.
    // resume at the end continues from there.
    if (restart) pause();
    auto engine = SXManager::engine();
    auto attachOrDisconnect = [&](const std::shared_ptr<AVAudioNode>& node) {
        if (node->engine())
            node->engine()->disconnectNodeOutput(node);
        else
            engine->attach(node);
    };
    attachOrDisconnect(playerNode_);
    if (mixerNode_) attachOrDisconnect(mixerNode_);
    // The fader is attached but not disconnected here, so this step leaves its output connection
    // in place.
    if (auto fader = faderNode(); fader && !fader->avAudioUnitOrNode()->engine())
        engine->attach(fader->avAudioUnitOrNode());
    loop().setStart(0);
    loop().setEnd(duration());
    buffer_ = nullptr;
    connectNodes();
    if (restart) resume();
}

void SXPlayer::connectNodes() {
    auto format = processingFormat();
    if (!format) {
        SXLog("Error: the audioFile processingFormat is nil, so nothing can be connected.");
        return;
    }
    auto fader = faderNode();
    if (mixerNode_) {
        // The player feeds the mixer in the file's format, and the mixer feeds the fader in the
        // shared one. With a 44100 file and a shared rate of 48000, the conversion happens in the
        // mixer.
        SXManager::connect(playerNode_, mixerNode_, 0, 0, *format);
        if (fader) SXManager::connect(mixerNode_, fader->avAudioUnitOrNode(), 0, 0, SXSettings::audioFormat());
    } else if (fader) {
        SXManager::connect(playerNode_, fader->avAudioUnitOrNode(), 0, 0, *format);
    }
    if (fader) fader->stop();
}

void SXPlayer::detach() {
    // Playback stops while the fader and the engine are still in place, since stopping works on
    // both.
    stop();
    if (auto node = avAudioUnitOrNode(); node && node->engine()) SXManager::detach({node});
    if (auto fader = faderNode()) fader->detach();
    setFaderNode(nullptr);
    audioFile_ = nullptr;
    buffer_ = nullptr;
    if (playerNode_->engine()) SXManager::detach({playerNode_});
    if (mixerNode_) {
        if (mixerNode_->engine()) SXManager::detach({mixerNode_});
        mixerNode_ = nullptr;
    }
}

// --- Position ---

int64_t SXPlayer::currentFrame() const {
    // 0 also stands for a node without a player time, and the completion code depends on that to
    // tell a stopped node from one that played to its end.
    if (playerNode_->engine())
        if (auto last = playerNode_->lastRenderTime())
            if (auto playerTime = playerNode_->playerTimeForNodeTime(last)) return playerTime->sampleTime();
    SXLogTo(SXSettings::general(), OSLogType::error, "Error getting currentFrame, player may have been detached");
    return 0;
}

double SXPlayer::currentTime() const {
    double span = endTime() - startTime();
    if (span == 0) span = duration();
    double paused = 0;
    if (pauseTime_ && *pauseTime_ > startTime()) paused = *pauseTime_ - startTime();
    double elapsed = 0;
    if (auto last = playerNode_->lastRenderTime())
        if (auto playerTime = playerNode_->playerTimeForNodeTime(last); playerTime && playerTime->sampleRate() > 0)
            elapsed = double(playerTime->sampleTime()) / playerTime->sampleRate();
    // With nothing to play (no file, or a window of 0) the position is the start, not a remainder by 0.
    if (span == 0) return paused + startTime();
    // The node's time keeps growing while a buffer loops, so it is wrapped into the window: from 2
    // s to 6 s with 9 s elapsed, the remainder is 1 and the result 3 s.
    return paused + startTime() + std::fmod(elapsed, span);
}

double SXPlayer::position(const std::shared_ptr<AVAudioTime>& at) const {
    auto nodeTime = at ? at : AVAudioTime::make(AudioGetCurrentHostTime());
    auto playerTime = playerNode_->playerTimeForNodeTime(nodeTime);
    if (!playerTime || playerTime->sampleRate() <= 0) return startTime();
    return startTime() + double(playerTime->sampleTime()) / playerTime->sampleRate();
}

std::shared_ptr<AVAudioTime> SXPlayer::audioTime(double position) const {
    const double rate = outputSampleRate();
    // The reverse of position: with a start of 2 s, position 3.5 at 48000 is player frame 72000.
    const double frames = rate * (position - startTime());
    if (!std::isfinite(frames) || std::fabs(frames) >= 9.2e18) return nullptr;
    return playerNode_->nodeTimeForPlayerTime(AVAudioTime::make(int64_t(frames), rate));
}
