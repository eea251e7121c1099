/*
 * Builds a wave-table node around its audio unit and turns the node's frame-based settings into
 * unit calls. make stores the settings, creates the unit, looks up its parameters and then has the
 * tables sized, from maximumSamples or by way of load. load reads a file into a float buffer, lays
 * it out channel after channel and passes it to the unit. The setters write to the unit if there
 * is one and then store the value, so a node without a unit still remembers its settings. The play
 * overloads that take frames write temporary points and then go through start, which writes the
 * four regular ones.
 */
#include "SXWaveTable.h"

#include "AUParameterHelpers.h"
#include "AVAudioPCMBuffer.h"
#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"
#include "SXSettings.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A file whose frame count, doubled for the table, no longer fits the unit's 32-bit sizes.
constexpr int64_t kWaveTableFramesLimit = int64_t(1) << 31;

}  // namespace

AudioComponentDescription SXWaveTable::ComponentDescription() { return AUDescription::instrument("smpl"); }

SXWaveTable::~SXWaveTable() {
    // internalAU() hands out shared ownership, so the unit may outlive the node; destroy() acts on
    // its kernel now instead of waiting for the last reference to go.
    if (internalAU_) internalAU_->destroy();
}

bool SXWaveTable::fitsTheTable(const SXAudioFile& file) {
    const int64_t frames = file.samplesCount();
    // The product is formed in 64 bits so that it cannot wrap before the comparison. A stereo file
    // of 2^31 - 1 frames gives 4294967294 samples and passes; the same length with three channels
    // does not.
    return frames >= 0 && frames < kWaveTableFramesLimit &&
           uint64_t(frames) * file.channelCount() <= std::numeric_limits<uint32_t>::max();
}

std::shared_ptr<SXWaveTable> SXWaveTable::make(std::shared_ptr<SXAudioFile> file, uint32_t startPoint, uint32_t endPoint,
                                               double rate, double volume, uint32_t maximumSamples,
                                               Callback completionHandler, Callback loadCompletionHandler) {
    auto node = std::shared_ptr<SXWaveTable>(new SXWaveTable());
    node->rampDuration_ = SXSettings::rampDuration();
    node->startPoint_ = startPoint;
    node->rate_ = rate;
    node->volume_ = volume;
    node->endPoint_ = endPoint;
    if (file && !fitsTheTable(*file)) {
        SXLog("SXWaveTable: the file is too long for a wave table:", file->samplesCount(), "frames");
        // Dropping the file lets make carry on as if none had been given, so the caller still gets
        // a node with the requested end point.
        file = nullptr;
    }
    if (file) {
        node->avAudiofile_ = file;
        node->endPoint_ = uint32_t(file->samplesCount());
    }
    // The table takes both channels' frames: twice the count must fit the unit's 32-bit size.
    if (maximumSamples >= kWaveTableFramesLimit) {
        SXLog("SXWaveTable: maximumSamples", maximumSamples, "is too large for a wave table; the node stays unsized");
        maximumSamples = 0;
    }
    node->maximumSamples_ = maximumSamples;
    node->completionHandler_ = completionHandler ? completionHandler : [] {};
    node->loadCompletionHandler_ = loadCompletionHandler ? loadCompletionHandler : [] {};

    registerComponent<SXWaveTable>();
    // The lambda captures copies of the two callbacks and not the node: the node owns the unit, so
    // a unit holding the node in return would keep both alive.
    instantiateNodeUnit<SXWaveTable, SXWaveTableAudioUnit>(
        node, &SXWaveTable::internalAU_, nullptr,
        [completionHandler = node->completionHandler_,
         loadCompletionHandler = node->loadCompletionHandler_](SXWaveTableAudioUnit& unit) {
            unit.setCompletionHandler(completionHandler);
            unit.setLoadCompletionHandler(loadCompletionHandler);
        });

    auto& unit = node->internalAU_;
    auto tree = unit ? unit->parameterTree() : nullptr;
    if (!unit || !tree) {
        SXLog("Parameter Tree Failed");
        // The node is returned without its parameters and without a loaded file; its stored
        // settings stay readable.
        return node;
    }
    node->rateParameter_ = parameterForKey(*tree, "rate");
    node->volumeParameter_ = parameterForKey(*tree, "volume");
    unit->setStartPoint(float(startPoint));
    unit->setEndPoint(float(node->endPoint_));
    unit->setLoopStartPoint(float(startPoint));
    unit->setLoopEndPoint(float(node->endPoint_));
    unit->setRate(rate);
    unit->setVolume(float(volume));
    // The limit check above keeps the doubled value within 32 bits. A maximumSamples of 1000 asks
    // for 2000 floats, that is two tables of 1000 frames.
    if (maximumSamples != 0) unit->setupAudioFileTable(2 * maximumSamples);
    // Comes after the sizing above, because load sizes the tables from the file when
    // maximumSamples_ is still 0. A file that load accepts also replaces the four points with 0
    // and its frame count.
    if (file) node->load(file);
    return node;
}

void SXWaveTable::setRampDuration(double seconds) {
    if (internalAU_) internalAU_->setRampDuration(seconds);
    rampDuration_ = seconds;
}

// Takes 64 bits so that a sum of two 32-bit frame numbers arrives whole. With a size of 1000,
// frame 1300 becomes 1000 and frame 800 stays as it is.
float SXWaveTable::clampedToSize(uint64_t frame) const { return float(std::min<uint64_t>(frame, size())); }

void SXWaveTable::setStartPoint(uint32_t frame) {
    // The comparison is with the stored, unclamped frame, and the unit is written before the field
    // changes. An unchanged value is not sent again here; start() rewrites the points regardless.
    if (frame != startPoint_ && internalAU_) internalAU_->setStartPoint(clampedToSize(frame));
    startPoint_ = frame;
}

void SXWaveTable::setEndPoint(uint32_t frame) {
    if (frame != endPoint_ && internalAU_) internalAU_->setEndPoint(clampedToSize(frame));
    endPoint_ = frame;
}

void SXWaveTable::setLoopStartPoint(uint32_t frame) {
    if (frame != loopStartPoint_ && internalAU_) internalAU_->setLoopStartPoint(clampedToSize(frame));
    loopStartPoint_ = frame;
}

void SXWaveTable::setLoopEndPoint(uint32_t frame) {
    if (frame != loopEndPoint_ && internalAU_) internalAU_->setLoopEndPoint(clampedToSize(frame));
    loopEndPoint_ = frame;
}

void SXWaveTable::setRate(double rate) {
    if (rate != rate_) {
        // A unit that is set up gets the rate through its parameter, whose observer clamps it and
        // hands it to the ramper; before that it goes directly to the kernel. The node keeps the
        // rate as given, so rate() can differ from the clamped value in use.
        if (internalAU_ && internalAU_->isSetUp() && rateParameter_)
            rateParameter_->setValue(AUValue(rate));
        else if (internalAU_)
            internalAU_->setRate(rate);
    }
    rate_ = rate;
}

void SXWaveTable::setVolume(double volume) {
    if (volume != volume_) {
        if (internalAU_ && internalAU_->isSetUp() && volumeParameter_)
            volumeParameter_->setValue(AUValue(volume));
        else if (internalAU_)
            internalAU_->setVolume(float(volume));
    }
    volume_ = volume;
}

void SXWaveTable::setLoopEnabled(bool enabled) {
    if (internalAU_) internalAU_->setLoop(enabled);
    loopEnabled_ = enabled;
}

// The unit keeps a copy of the callback itself, so the render thread never reads the node's own field.
void SXWaveTable::setLoadCompletionHandler(Callback callback) {
    // The wrapper also accepts an empty callback, since calling an empty std::function throws. It
    // has to capture its copy before the next statement moves the callback away.
    if (internalAU_) internalAU_->setLoadCompletionHandler([callback] { if (callback) callback(); });
    loadCompletionHandler_ = std::move(callback);
}

void SXWaveTable::setCompletionHandler(Callback callback) {
    if (internalAU_) internalAU_->setCompletionHandler([callback] { if (callback) callback(); });
    completionHandler_ = std::move(callback);
}

void SXWaveTable::setLoopCallback(Callback callback) {
    if (internalAU_) internalAU_->setLoopCallback([callback] { if (callback) callback(); });
    loopCallback_ = std::move(callback);
}

uint32_t SXWaveTable::size() const {
    // The clamping of points and position() both depend on this value, so it has to change before
    // new points are written; load assigns avAudiofile_ first for that reason.
    return avAudiofile_ ? uint32_t(avAudiofile_->samplesCount()) : maximumSamples_;
}

std::optional<double> SXWaveTable::originalSampleRate() const {
    if (!avAudiofile_) return std::nullopt;
    return avAudiofile_->sampleRate();
}

double SXWaveTable::normalizedPosition() const { return internalAU_ ? double(internalAU_->position()) : 0.0; }

double SXWaveTable::position() const { return normalizedPosition() * double(size()); }

void SXWaveTable::start() {
    if (!internalAU_) return;
    // The stored points are unclamped, so they are clamped afresh here against the size of the
    // sample now in place.
    internalAU_->setStartPoint(clampedToSize(startPoint_));
    internalAU_->setEndPoint(clampedToSize(endPoint_));
    internalAU_->setLoopStartPoint(clampedToSize(loopStartPoint_));
    internalAU_->setLoopEndPoint(clampedToSize(loopEndPoint_));
    internalAU_->start();
}

void SXWaveTable::stop() {
    if (internalAU_) internalAU_->stop();
}

void SXWaveTable::play(uint32_t from) {
    // The temporary point goes to the unit alone; startPoint_ keeps its value for later calls of
    // start().
    if (internalAU_) internalAU_->setTempStartPoint(clampedToSize(from));
    start();
}

void SXWaveTable::play(uint32_t from, uint32_t length) {
    if (internalAU_) {
        internalAU_->setTempStartPoint(clampedToSize(from));
        // With a size of 1000, from 800 and length 500 give 1300, which is clamped to 1000.
        internalAU_->setTempEndPoint(clampedToSize(uint64_t(from) + length));  // summed without overflow
    }
    start();
}

void SXWaveTable::playFromTo(uint32_t from, uint32_t to) {
    if (internalAU_) {
        internalAU_->setTempStartPoint(clampedToSize(from));
        internalAU_->setTempEndPoint(clampedToSize(to));
    }
    start();
}

void SXWaveTable::load(const std::shared_ptr<SXAudioFile>& file) {
    if (!file) return;
    const uint32_t channels = file->channelCount();
    if (channels == 0 || channels > 2) {
        SXLog("SXWaveTable currently only supports mono or stereo samples");
        return;
    }
    // load can be called directly, without the check in make. Passing it makes the narrowing of
    // the frame count below lossless and keeps channels * frames within 32 bits.
    if (!fitsTheTable(*file)) {
        SXLog("SXWaveTable: the file is too long for a wave table:", file->samplesCount(), "frames");
        return;
    }
    const auto frames = uint32_t(file->samplesCount());
    // The tables hold floats: a file read in another sample type is read again as floats, not taken as silence.
    std::unique_ptr<AVAudioFile> floats;
    // source points either at the caller's file or at the reopened one; floats owns the latter and
    // has to live until reading is done.
    AVAudioFile* source = file.get();
    std::shared_ptr<AVAudioPCMBuffer> buffer;
    try {
        if (file->processingFormat().commonFormat() != AVAudioCommonFormat::pcmFormatFloat32) {
            floats = std::make_unique<AVAudioFile>(file->url());
            source = floats.get();
        }
        buffer = AVAudioPCMBuffer::make(source->processingFormat(), AVAudioFrameCount(source->length()));
        if (!buffer) return;
        // Reading starts at the file's current position, and a shared file may have been read
        // before. The rewind makes sure the buffer begins with the first frame.
        source->setFramePosition(0);
        source->read(*buffer);
        // A short read counts as a failed load and ends it before the tables, the points or the
        // current file are touched.
        if (buffer->frameLength() < frames)
            throw AVAudioFileError::about(file->url(), kAudioFileInvalidFileError, "holds fewer frames than it announced");
    } catch (const NSError& error) {
        SXLog("Load audio file failed. Error was: " + error.localizedDescription());
        return;
    }
    if (maximumSamples_ == 0) {
        maximumSamples_ = frames;
        if (internalAU_) internalAU_->setupAudioFileTable(2 * frames);
    }
    // The tables are sized once: a longer file would not fit them, and the one loaded stays.
    if (internalAU_ && frames > internalAU_->size()) {
        SXLog("SXWaveTable: the file's", frames, "frames do not fit the table of", internalAU_->size(), "frames");
        return;
    }
    // Set before the points, because the setters clamp against size(). With a 1000-frame file
    // still in place, an end point of 3000 for the new one would reach the unit as 1000.
    avAudiofile_ = file;
    setStartPoint(0);
    setEndPoint(frames);
    setLoopStartPoint(0);
    setLoopEndPoint(frames);
    if (!internalAU_) return;

    // One channel follows the other: three stereo frames become L0 L1 L2 R0 R1 R2, so the second
    // channel starts at index 3.
    std::vector<float> planar(std::size_t(frames) * channels, 0.0f);
    if (auto* const* data = buffer->floatChannelData()) {
        const std::size_t stride = buffer->stride();
        const uint32_t valid = std::min(frames, buffer->frameLength());
        for (uint32_t c = 0; c < channels; ++c) {
            // Interleaved data lies entirely in data[0], with channel c starting at offset c and
            // advancing by stride; otherwise the channel has a pointer of its own. For interleaved
            // stereo, c = 1 and i = 2 read index 1 + 2 * 2 = 5.
            const float* source = stride > 1 ? data[0] + c : data[c];
            float* target = planar.data() + std::size_t(c) * frames;
            for (uint32_t i = 0; i < valid; ++i) target[i] = source[i * stride];
        }
    }
    // The size counts samples over both channels, not frames. planar is local, so the pointer is
    // valid only until load returns.
    internalAU_->loadAudioData(planar.data(), channels * frames, float(file->sampleRate()), channels);
}

void SXWaveTable::play(uint8_t, uint8_t, double, uint8_t) {
    if (internalAU_) internalAU_->start();
}

// The note number is ignored: whatever the unit is playing stops.
void SXWaveTable::stop(uint8_t) { stop(); }
