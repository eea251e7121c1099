/*
 * Changes made on the control thread are wrapped in closures that the hand-off applies on the
 * render side, where process() reads the tables frame by frame. Tables, readers and callbacks that
 * get replaced are retired there and freed later by the control thread. init() must come first,
 * since it makes the Soundpipe data and the readers; then tables are set up, data is loaded and
 * playback starts. The bounds are worked out anew from the sign of the rate and the one-shot
 * points whenever they are needed, so a change of either takes effect on the next frame.
 */
#include "SXWaveTableDSPKernel.h"

#include "SXKernelWaveform.h"
#include "SXLog.h"
#include "SXRenderSampleRate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The hand-off stores a void pointer with a matching function to free it, so one queue can retire
// readers, tables and callbacks alike.
void destroyReader(void* reader) {
    auto* tabread = static_cast<sp_tabread*>(reader);
    sp_tabread_destroy(&tabread);
}

void destroyCallback(void* callback) { delete static_cast<SXWaveTableDSPKernel::Callback*>(callback); }

}  // namespace

SXWaveTableDSPKernel::~SXWaveTableDSPKernel() {
    // Nothing renders any more: whatever the hand-off still holds is applied or freed with it.
    if (ftbl1) sp_ftbl_destroy(&ftbl1);
    if (ftbl2) sp_ftbl_destroy(&ftbl2);
    if (tabread1) sp_tabread_destroy(&tabread1);
    if (tabread2) sp_tabread_destroy(&tabread2);
    delete completionHandler_;
    delete loopCallback_;
}

void SXWaveTableDSPKernel::init(int32_t channelCount, double rate) {
    SXSoundpipeKernel::init(channelCount, rate);
    if (!tabread1) sp_tabread_create(&tabread1);
    if (!tabread2) sp_tabread_create(&tabread2);
    rateRamper_.init();
    volumeRamper_.init();
}

// --- Control thread ---

void SXWaveTableDSPKernel::setStartPoint(float frame) {
    handOff().perform([this, frame] {
        startPoint = frame;
        // The published position is a fraction between the bounds, so moving a bound changes it
        // even when the playback position stands still. The loop points are not part of that
        // fraction, so their setters publish nothing.
        publishPosition();
    });
}

void SXWaveTableDSPKernel::setEndPoint(float frame) {
    handOff().perform([this, frame] {
        endPoint = frame;
        publishPosition();
    });
}

void SXWaveTableDSPKernel::setTempStartPoint(float frame) {
    handOff().perform([this, frame] {
        tempStartPoint = frame;
        useTempStartPoint = true;
        publishPosition();
    });
}

void SXWaveTableDSPKernel::setTempEndPoint(float frame) {
    handOff().perform([this, frame] {
        tempEndPoint = frame;
        useTempEndPoint = true;
        publishPosition();
    });
}

void SXWaveTableDSPKernel::setLoopStartPoint(float frame) {
    handOff().perform([this, frame] { loopStartPoint = frame; });
}

void SXWaveTableDSPKernel::setLoopEndPoint(float frame) {
    handOff().perform([this, frame] { loopEndPoint = frame; });
}

void SXWaveTableDSPKernel::setLoop(bool value) {
    handOff().perform([this, value] { loop = value; });
}

void SXWaveTableDSPKernel::setRate(double value) {
    handOff().perform([this, value] {
        // Both are set because process() overwrites rate from the ramper on each frame; setting
        // rate alone would last only until the next render, and setting the ramper alone would
        // leave publishPosition() working with the old sign.
        rate = value;
        rateRamper_.setImmediate(float(value));
        publishPosition();
    });
}

void SXWaveTableDSPKernel::setVolume(float value) {
    const float clamped = std::clamp(value, kMinimumVolume, kMaximumVolume);
    handOff().perform([this, clamped] {
        volume = clamped;
        volumeRamper_.setImmediate(clamped);
    });
}

// An empty callback becomes a null pointer, which is all process() tests before calling. The new
// function object is allocated here and the old one is freed by freeRetired(), so the render
// thread does neither.
void SXWaveTableDSPKernel::replaceCallback(Callback*& slot, Callback callback) {
    Callback* fresh = callback ? new Callback(std::move(callback)) : nullptr;
    handOff().freeRetired();
    // The closure keeps the address of the member, not its present value, so the exchange retires
    // whatever the slot holds when the change is applied.
    Callback** where = &slot;
    handOff().performRetiring([this, where, fresh] {
        if (Callback* old = std::exchange(*where, fresh)) handOff().retire(old, destroyCallback);
    });
    handOff().freeRetired();
}

void SXWaveTableDSPKernel::setCompletionHandler(Callback callback) {
    replaceCallback(completionHandler_, std::move(callback));
}

void SXWaveTableDSPKernel::setLoopCallback(Callback callback) { replaceCallback(loopCallback_, std::move(callback)); }

bool SXWaveTableDSPKernel::makeTables(uint32_t frames, sp_ftbl*& left, sp_ftbl*& right) {
    // Both start as null so that the failure path can tell which table was made and free just that
    // one.
    left = right = nullptr;
    if (sp_ftbl_create(sp, &left, frames) == SP_OK && sp_ftbl_create(sp, &right, frames) == SP_OK) return true;
    if (left) sp_ftbl_destroy(&left);
    if (right) sp_ftbl_destroy(&right);
    return false;
}

void SXWaveTableDSPKernel::handOverTables(sp_ftbl* left, sp_ftbl* right, std::optional<float> sampleRate) {
    // The first call clears what earlier swaps retired; the one after the swap frees the old
    // tables right away if the change was applied at once. Otherwise they wait for a later call.
    handOff().freeRetired();
    handOff().performRetiring([this, left, right, sampleRate] { takeTables(left, right, sampleRate); });
    handOff().freeRetired();
}

bool SXWaveTableDSPKernel::setupAudioFileTable(uint32_t size) {
    if (currentSize_ > 2) return false;
    // The size counts the floats of both channels: 2000 gives two tables of 1000 frames.
    // currentSize_ then becomes 1000, which makes the check above refuse another setup.
    const uint32_t frames = size / 2;
    sp_ftbl *left = nullptr, *right = nullptr;
    if (!makeTables(frames, left, right)) {
        SXLog("Could not make wave tables of", frames, "frames");
        return false;
    }
    currentSize_ = frames;
    tableSize_.store(frames, std::memory_order_relaxed);
    hasTables_ = true;
    handOverTables(left, right, std::nullopt);  // made empty: the source rate stays that of the data last loaded
    return true;
}

bool SXWaveTableDSPKernel::loadAudioData(const float* data, uint32_t size, float sampleRate, uint32_t channelCount) {
    if (channelCount != 1 && channelCount != 2) {
        SXLog("Wave table data refused: only mono or stereo data loads, not", channelCount, "channels");
        return false;
    }
    if (!hasTables_) {
        SXLog("Wave table data refused: no table has been set up");
        return false;
    }
    // For 2000 floats this is 1000 frames in stereo and 2000 in mono, and it is this count per
    // channel that must fit the capacity.
    const uint32_t frames = size / channelCount;
    const uint32_t capacity = this->size();
    if (frames > capacity) {
        SXLog("Wave table data refused:", frames, "frames do not fit tables of", capacity, "frames");
        return false;
    }
    if (frames > 0 && !data) {
        SXLog("Wave table data refused: no samples given");
        return false;
    }
    if (frames > 0) {
        sp_ftbl *left = nullptr, *right = nullptr;
        // The new tables get the full capacity rather than the length of the data, so tableSize_
        // stays true after a short load.
        if (!makeTables(capacity, left, right)) {
            SXLog("Wave table data refused: could not make tables of", capacity, "frames");
            return false;
        }
        // Mono data fills both tables, so playback needs no separate mono path.
        const float* second = channelCount == 2 ? data + frames : data;
        std::copy(data, data + frames, left->tbl);
        std::copy(second, second + frames, right->tbl);
        // The source rate travels with the tables in one change; handed over separately, a render
        // between the two could play new samples at the old speed.
        handOverTables(left, right, sampleRate);
    } else {
        // A load without frames keeps the present tables and changes the source rate only, yet
        // still counts as a load and calls the completion callback.
        handOff().perform([this, sampleRate] { sourceSampleRate = sampleRate; });
    }
    currentSize_ = frames;
    if (loadCompletionHandler_) loadCompletionHandler_();
    return true;
}

void SXWaveTableDSPKernel::start() {
    handOff().perform([this] { startNow(); });
}

void SXWaveTableDSPKernel::stop() {
    handOff().perform([this] { stopNow(); });
}

void SXWaveTableDSPKernel::destroy() {
    handOff().freeRetired();
    handOff().performRetiring([this] {
        // The pointers are cleared in the same change that retires them, so process() finds null
        // and writes silence instead of reading a table about to be freed.
        handOff().retire(std::exchange(ftbl1, nullptr), SXKernelWaveform::destroyTable);
        handOff().retire(std::exchange(ftbl2, nullptr), SXKernelWaveform::destroyTable);
        handOff().retire(std::exchange(tabread1, nullptr), destroyReader);
        handOff().retire(std::exchange(tabread2, nullptr), destroyReader);
    });
    hasTables_ = false;
    handOff().freeRetired();
}

// --- Render side ---

void SXWaveTableDSPKernel::takeTables(sp_ftbl* left, sp_ftbl* right, std::optional<float> sampleRate) {
    // This may run inside a render call, so the old tables are only retired here, not destroyed.
    handOff().retire(std::exchange(ftbl1, left), SXKernelWaveform::destroyTable);
    handOff().retire(std::exchange(ftbl2, right), SXKernelWaveform::destroyTable);
    if (sampleRate) sourceSampleRate = *sampleRate;
    // A reader never stays on a table that is being freed.
    if (tabread1) tabread1->ft = ftbl1;
    if (tabread2) tabread2->ft = ftbl2;
}

// Playing backwards swaps the roles of the points: with start 0, end 100 and rate -1 the bounds
// run from 100 to 0 and are reversed. At rate 0 both stay 0, so process() takes a position above 0
// as past the end.
SXWaveTableDSPKernel::Bounds SXWaveTableDSPKernel::bounds() const {
    Bounds b;
    if (rate > 0) {
        b.start = useTempStartPoint ? tempStartPoint : startPoint;
        b.end = useTempEndPoint ? tempEndPoint : endPoint;
    } else if (rate < 0) {
        // Backwards the one-shot start bounds the far end, and alone the one-shot end changes nothing but that.
        if (useTempEndPoint) {
            b.start = useTempStartPoint ? tempEndPoint : endPoint;
            b.end = tempStartPoint;
        } else {
            b.start = endPoint;
            b.end = startPoint;
        }
    }
    b.reversed = rate != 0 && b.end < b.start;
    return b;
}

bool SXWaveTableDSPKernel::movesDownward(const Bounds& b) const {
    // In the loop phase the loop points decide the direction, and a negative rate flips it: points
    // 10 to 20 run upwards at rate 1 and downwards at rate -1. Equal points never count as
    // downward.
    if (inLoopPhase) return loopStartPoint != loopEndPoint && ((loopEndPoint < loopStartPoint) != (rate < 0));
    return b.reversed;
}

void SXWaveTableDSPKernel::startNow() {
    started_.store(true, std::memory_order_relaxed);
    if (tabread1) {
        sp_tabread_init(sp, tabread1, ftbl1, 1);
        // Mode 0 makes the reader take its index in table frames, the unit process() writes,
        // instead of a fraction of the table. It must follow the init call, which sets the mode to
        // 1.
        tabread1->mode = 0;
    }
    if (tabread2) {
        sp_tabread_init(sp, tabread2, ftbl2, 1);
        tabread2->mode = 0;
    }
    inLoopPhase = false;
    position_ = rate == 0 ? 0 : bounds().start;
    mainPlayComplete = false;
    publishPosition();
}

void SXWaveTableDSPKernel::stopNow() {
    started_.store(false, std::memory_order_relaxed);
    // The position is kept, not rewound; startNow() does that. The one-shot bounds are dropped
    // before publishing, so the fraction is measured against the regular points.
    useTempStartPoint = useTempEndPoint = false;
    publishPosition();
}

void SXWaveTableDSPKernel::publishPosition() {
    float value = 0;
    if (rate != 0) {
        const Bounds b = bounds();
        const double span = b.end - b.start;
        // For points 0 and 100 at rate -1, frame 75 gives (75 - 100) / (0 - 100) = 0.25, which is
        // turned round to 0.75, so the value falls as playback runs backwards. It is not clamped
        // to 0 ... 1.
        const float f = span != 0 ? float((position_ - b.start) / span) : 0.0f;
        value = rate > 0 ? f : 1.0f - f;
    }
    normalisedPosition_.store(value, std::memory_order_relaxed);
}

void SXWaveTableDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr) return;
    const uint32_t outputs = std::min(uint32_t(std::max(channels, 0)), outBufferListPtr->mNumberBuffers);
    auto* buffers = outBufferListPtr->mBuffers;
    if (!ftbl1 || !ftbl2 || !tabread1 || !tabread2) {
        // No table yet (or any more): silence.
        for (uint32_t c = 0; c < outputs; ++c)
            std::fill_n(static_cast<float*>(buffers[c].mData) + bufferOffset, frameCount, 0.0f);
        return;
    }
    for (uint32_t i = 0; i < frameCount; ++i) {
        // The rampers step on silent frames too, so a ramp keeps its timing whether or not
        // anything plays.
        rate = rateRamper_.getAndStep();
        volume = volumeRamper_.getAndStep();
        const double outputRate = SXRenderSampleRate::get();
        // A 44100 Hz source at a 48000 Hz output moves 0.91875 frames per output frame at rate 1.
        // Without an output rate, or before a source rate is given, the ratio is 0 and the
        // position stands still.
        const double ratio = outputRate > 0 ? double(sourceSampleRate) / outputRate : 0.0;
        const Bounds b = bounds();
        bool playing = started_.load(std::memory_order_relaxed);
        if (playing) {
            const double next = position_ + ratio * rate;
            // The next position is tested before the present one is read. From 0 to an end of 3 at
            // one frame per step, frames 0, 1 and 2 sound; at position 3 the next would be 4, so
            // the pass ends there.
            const bool pastEnd = b.isPastEnd(next);
            if (pastEnd) mainPlayComplete = true;
            if (loop) {
                const double loopTarget = rate > 0 ? loopStartPoint : rate < 0 ? loopEndPoint : 0.0;
                if (mainPlayComplete && !inLoopPhase && pastEnd) {
                    inLoopPhase = true;
                    position_ = loopTarget;
                }
                if (inLoopPhase && mainPlayComplete) {
                    const double loopLimit = rate > 0 ? loopEndPoint : rate < 0 ? loopStartPoint : 0.0;
                    const bool downward = movesDownward(b);
                    // Loop points 10 and 20 at one frame per step sound frames 10 to 19: at
                    // position 20 the next would be 21, so the position returns to 10 and that
                    // frame is read instead.
                    if (downward ? next < loopLimit : next > loopLimit) {
                        position_ = loopTarget;
                        if (loopCallback_) (*loopCallback_)();
                    }
                }
            } else if (pastEnd) {
                playing = false;
                // The flag is cleared before the handler runs, so isPlaying() already reads false
                // inside it. This frame and the rest of the call are silent.
                started_.store(false, std::memory_order_relaxed);
                useTempStartPoint = useTempEndPoint = false;
                if (completionHandler_) (*completionHandler_)();
            }
        }
        const uint32_t t = bufferOffset + i;
        if (!playing) {
            for (uint32_t c = 0; c < outputs; ++c) static_cast<float*>(buffers[c].mData)[t] = 0.0f;
            continue;
        }
        const float index = float(position_);
        tabread1->index = index;
        tabread2->index = index;
        float left = 0, right = 0;
        sp_tabread_compute(sp, tabread1, nullptr, &left);
        const double step = ratio * std::fabs(rate);
        // The step is a plain distance and its direction comes from the bounds or loop points, so
        // a start point above the end plays downwards even at a positive rate.
        position_ += movesDownward(b) ? -step : step;
        // With one output the second table is not read; outputs beyond the second repeat its
        // sample. Skipping the reader causes no drift, as its index is set from position_ on each
        // frame.
        if (outputs > 1) sp_tabread_compute(sp, tabread2, nullptr, &right);
        if (outputs > 0) static_cast<float*>(buffers[0].mData)[t] = left * volume;
        for (uint32_t c = 1; c < outputs; ++c) static_cast<float*>(buffers[c].mData)[t] = right * volume;
    }
    publishPosition();
}

// Only rate and volume can ramp; other addresses are ignored. The rate is clamped here, unlike in
// setRate().
void SXWaveTableDSPKernel::startRamp(AUParameterAddress address, float value, uint32_t duration) {
    switch (address) {
        case rateAddress: rateRamper_.startRamp(std::clamp(value, kMinimumRate, kMaximumRate), duration); break;
        case volumeAddress: volumeRamper_.startRamp(std::clamp(value, kMinimumVolume, kMaximumVolume), duration); break;
        default: break;
    }
}

void SXWaveTableDSPKernel::handleMIDIEvent(const AUMIDIEvent& midiEvent) {
    if (midiEvent.length != 3) return;
    // The mask drops the channel, so notes on all 16 MIDI channels are obeyed. The note number
    // only has to be valid and does not change the pitch.
    const uint8_t status = midiEvent.data[0] & 0xF0;
    const uint8_t note = midiEvent.data[1];
    const uint8_t velocity = midiEvent.data[2];
    if (status == 0x90 && note < 128 && velocity < 128) {
        // Velocity 127 gives volume 1 and 64 about 0.5. The ramper is set as well, or the next
        // frame would bring back the old volume. This already runs on the render thread, so
        // startNow() is called directly, without the hand-off.
        volume = std::min(float(velocity) / 127.0f, kMaximumVolume);
        volumeRamper_.setImmediate(volume);
        startNow();
    } else if (status == 0x80 && note < 128) {
        stopNow();
    }
}
