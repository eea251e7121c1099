#include "AVAudioRenderGraph.h"

#include "AUArrivalCount.h"
#include "AUAudioUnit.h"
#include "AVAudioMixerNode.h"
#include "DenormalsFlushed.h"
#include "MixerVolumeRamps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Copies a source list into a destination list channel by channel: a mono source feeds every destination
// channel; missing channels are silent.
void copyChannels(const AudioBufferList* from, AudioBufferList* to, uint32_t frames) {
    for (UInt32 c = 0; c < to->mNumberBuffers; ++c) {
        auto* dst = static_cast<float*>(to->mBuffers[c].mData);
        if (!dst) continue;
        const float* src = nullptr;
        if (from && from->mNumberBuffers == 1)
            src = static_cast<const float*>(from->mBuffers[0].mData);
        else if (from && c < from->mNumberBuffers)
            src = static_cast<const float*>(from->mBuffers[c].mData);
        if (src)
            std::memcpy(dst, src, frames * sizeof(float));
        else
            std::memset(dst, 0, frames * sizeof(float));
        to->mBuffers[c].mDataByteSize = frames * sizeof(float);
    }
}

// Four samples at a time: each lane is the very operation the one-sample loop does on that sample, in the same
// order, so the sums are the same bits (no reassociation, no fused multiply-add).
using Lanes = float __attribute__((vector_size(16)));
constexpr uint32_t kLanes = 4;

Lanes loadLanes(const float* from) {
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

void storeLanes(float* to, Lanes lanes) { std::memcpy(to, &lanes, sizeof lanes); }

// The first input a mixer's channel hears: 0 + gain × src, as a cleared sum would take it. The addition is kept:
// it turns -0 into +0.
void mixFirst(float* dst, const float* src, float gain, uint32_t frames) {
    uint32_t f = 0;
    for (; f + kLanes <= frames; f += kLanes) storeLanes(dst + f, Lanes{} + gain * loadLanes(src + f));
    for (; f < frames; ++f) dst[f] = 0.0f + gain * src[f];
}

// Each further input: dst + gain × src. `src` may be `dst` itself (a mixer fed by its own output in a loop):
// every lane reads its sample before writing it.
void mixAdd(float* dst, const float* src, float gain, uint32_t frames) {
    uint32_t f = 0;
    for (; f + kLanes <= frames; f += kLanes) storeLanes(dst + f, loadLanes(dst + f) + gain * loadLanes(src + f));
    for (; f < frames; ++f) dst[f] += gain * src[f];
}

void scaleSamples(float* dst, float gain, uint32_t frames) {
    uint32_t f = 0;
    for (; f + kLanes <= frames; f += kLanes) storeLanes(dst + f, loadLanes(dst + f) * gain);
    for (; f < frames; ++f) dst[f] *= gain;
}

// Scales `frames` frames from `offset` on by one cycle of a volume glide.
void scaleByGlide(AudioBufferList* out, uint32_t offset, uint32_t frames, const VolumeGlide::Cycle& volume) {
    for (UInt32 c = 0; c < out->mNumberBuffers; ++c) {
        auto* samples = static_cast<float*>(out->mBuffers[c].mData) + offset;
        for (uint32_t f = 0; f < volume.glidingFrames; ++f) samples[f] *= volume.first + volume.step * float(f + 1);
        if (volume.settled != 1.0f)
            scaleSamples(samples + volume.glidingFrames, volume.settled, frames - volume.glidingFrames);
    }
}

// The first frame at which any channel holds a sample other than zero; `frames` when none does.
uint32_t firstSoundingFrame(const AudioBufferList* list, uint32_t frames) {
    uint32_t first = frames;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
        const auto* samples = static_cast<const float*>(list->mBuffers[c].mData);
        uint32_t f = 0;
        while (f < first && samples[f] == 0.0f) ++f;
        first = f;
    }
    return first;
}

// The graph whose cycle this thread is rendering, if any.
thread_local const AVAudioRenderGraph* tRenderingGraph = nullptr;

}  // namespace

std::atomic<bool> AVAudioRenderGraph::restsOnLastAnswers_{true};

AVAudioRenderGraph::~AVAudioRenderGraph() {
    // The nodes still hold their units here.
    for (Node& n : nodes_)
        if (n.kind == Kind::unit && n.unit && n.pullBlock) n.unit->pullInputBlockEnding(n.pullBlock);
}

int AVAudioRenderGraph::addNode(Node node) {
    nodes_.push_back(std::move(node));
    return int(nodes_.size()) - 1;
}

void AVAudioRenderGraph::clockFrom(int index, double rate) {
    Node& n = nodes_[std::size_t(index)];
    if (n.clockRate > 0) return;  // reached already (or a loop)
    n.clockRate = rate;
    for (Input& input : n.inputs) {
        if (input.source < 0) continue;
        input.converts = n.kind == Kind::mixer && input.rate > 0 && input.rate != rate;
        clockFrom(input.source, input.converts ? input.rate : rate);
    }
}

void AVAudioRenderGraph::assignClocks() {
    if (outputIndex_ >= 0) clockFrom(outputIndex_, sampleRate_);
    // What the output does not reach renders, if pulled at all, on the graph's clock.
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].clockRate <= 0) clockFrom(int(i), sampleRate_);
}

void AVAudioRenderGraph::finish() {
    for (Node& n : nodes_) {
        if (!n.mixer) continue;
        const double frames = std::round(MixerVolumeRamps::duration(*n.mixer) * (n.clockRate > 0 ? n.clockRate : sampleRate_));
        n.outputVolumeRampFrames = frames >= 1 && frames < 1e9 ? uint32_t(frames) : 0;
    }
    // A pull hands in one buffer per channel of what it pulls: never more than the widest node has.
    uint32_t widest = 1;
    std::size_t bufferFloats = 0;
    for (Node& n : nodes_) {
        n.channels = std::max<uint32_t>(1, n.channels);
        widest = std::max(widest, n.channels);
        bufferFloats += 2 * std::size_t(n.channels) * maxFrames_;
    }
    buffers_ = ZeroedFloats(bufferFloats);
    float* nextBuffer = buffers_.data();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        Node& n = nodes_[i];
        n.samples = nextBuffer;
        n.zeroFrames = maxFrames_;  // the memory starts cleared
        nextBuffer += std::size_t(n.channels) * maxFrames_;
        n.scratch = nextBuffer;
        nextBuffer += std::size_t(n.channels) * maxFrames_;
        n.output = AudioBufferListStorage(n.channels);
        if (n.kind == Kind::unit) n.outsideStep = AudioBufferListStorage(widest);
        if (n.clockRate <= 0) n.clockRate = sampleRate_;
        for (Input& input : n.inputs) {
            if (!input.converter) continue;
            const uint32_t channels = input.converter->channels();
            input.converted.assign(std::size_t(channels) * maxFrames_, 0.0f);
            input.convertedList = AudioBufferListStorage(channels);
            for (uint32_t c = 0; c < channels; ++c)
                input.convertedList.list()->mBuffers[c] = {1, 0, input.converted.data() + std::size_t(c) * maxFrames_};
        }
        int index = int(i);
        if (n.kind == Kind::unit)
            n.pullBlock = [this, index](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                                        AUAudioFrameCount frames, int64_t bus, AudioBufferList* list) {
                if (tRenderingGraph != this) return pullFromOutside(index, bus, *ts, frames, list, flags);
                return pullInto(index, bus, *ts, frames, list, flags);
            };
        if (n.kind == Kind::unit && n.unit && n.unit->pullsOnOtherThreads()) pulledElsewhere_ = true;
        for (const Input& input : n.inputs) {
            if (input.source >= 0 && input.source == inputIndex_) inputHeard_ = true;
            if (input.converter) converts_ = true;
        }
    }
    restNodes_.reserve(nodes_.size());
    restUnits_.reserve(nodes_.size());
    restMixers_.reserve(nodes_.size());
    restMovers_.reserve(nodes_.size());
    restTimedNodes_.reserve(nodes_.size());
}

void AVAudioRenderGraph::listForRest(Node& n, int index) {
    if (n.restListed) return;
    if (restNodes_.size() == restNodes_.capacity()) {  // never grows on the render thread
        restListFull_ = true;
        return;
    }
    n.restListed = true;
    restNodes_.push_back(index);
    if (n.mixer) restMixers_.push_back(n.mixer);  // as long as restNodes_: never grows here either
    if (n.kind != Kind::unit) return;
    if (n.renderable) restUnits_.push_back(n.unit);  // as long as restNodes_: never grows here either
    else restUnitUnrenderable_ = true;
    if (n.unit == lastRefusal_) refusalListed_ = true;
}

void AVAudioRenderGraph::clearRestList() {
    for (int index : restNodes_) nodes_[std::size_t(index)].restListed = false;
    restNodes_.clear();
    restUnits_.clear();
    restMixers_.clear();
    restListFull_ = false;
    restUnitUnrenderable_ = false;
    refusalListed_ = false;
}

bool AVAudioRenderGraph::noteRest() const {
    if (inputHeard_ || converts_ || pulledElsewhere_ || restListFull_ || outputIndex_ < 0) return false;
    for (int index : restNodes_)
        if (!nodes_[std::size_t(index)].silent) return false;
    return true;
}

bool AVAudioRenderGraph::restThrough(const AudioTimeStamp& ts, uint32_t frames) {
    // Read before any unit is asked, after the cycle hold's fence: an arrival the units' answers did not see
    // moves the count past this.
    const uint64_t arrivals = AUArrivalCount::current();
    if (answersKept_ && arrivals == answersArrivals_ && cycleHold_ == answersHold_ && frames <= answersFrames_ &&
        restsOnLastAnswers_.load(std::memory_order_relaxed)) {
        for (AUAudioUnit* unit : restMovers_) unit->restOnUnder(ts, frames);
        const int64_t sampleTime = int64_t(ts.mSampleTime);
        for (AVAudioNode* node : restTimedNodes_) node->noteRenderTime(sampleTime, ts.mHostTime, sampleRate_);
        return true;
    }
    answersKept_ = false;
    // Every unit is held first and asked after one fence for them all (see AUAudioUnit::holdForRest). The units
    // are listed apart from the nodes, so that asking them walks a short list of pointers.
    if (restUnitUnrenderable_) return false;  // that one must render, and so the whole graph
    // A volume waiting for its frame is applied by a cycle that renders (its mixer hears silence: it jumps there).
    for (const AVAudioMixerNode* mixer : restMixers_)
        if (!mixer->volumesIdle()) return false;
    // A silent graph kept awake by one unit is asked that unit first, alone, rather than holding them all.
    if (refusalListed_) {
        if (!lastRefusal_->enterRest(frames, cycleHold_)) return false;
        lastRefusal_->leaveRest(nullptr, frames);
    }
    // Units under the hold of the cycle this thread renders are held by it already.
    bool published = true;
    for (AUAudioUnit* unit : restUnits_)
        if (!unit->rendersUnder(cycleHold_)) {
            unit->holdForRest();
            published = false;
        }
    if (!published) AUAudioUnit::publishRestHolds();
    bool rests = true;
    for (AUAudioUnit* unit : restUnits_)
        if (!unit->mayRest(frames)) {
            rests = false;
            lastRefusal_ = unit;
            refusalListed_ = true;
            break;
        }
    for (AUAudioUnit* unit : restUnits_) unit->leaveRest(rests ? &ts : nullptr, frames);
    if (!rests) return false;
    noteRestedNodes(ts, frames);
    // Units held one by one are not covered by the cycle's hold: those are asked every cycle.
    if (published && cycleHold_) keepAnswers(arrivals, frames);
    return true;
}

void AVAudioRenderGraph::keepAnswers(uint64_t arrivals, uint32_t frames) {
    restMovers_.clear();
    restTimedNodes_.clear();
    for (int index : restNodes_) {
        const Node& n = nodes_[std::size_t(index)];
        if (n.tap) return;  // a tap hears every cycle's silence: the nodes' own bookkeeping does it
        restTimedNodes_.push_back(n.node.get());  // reserved for every node: never grows here
    }
    for (AUAudioUnit* unit : restUnits_)
        if (unit->movesWhileResting()) restMovers_.push_back(unit);
    answersKept_ = true;
    answersArrivals_ = arrivals;
    answersHold_ = cycleHold_;
    answersFrames_ = frames;
}

void AVAudioRenderGraph::noteRestedNodes(const AudioTimeStamp& ts, uint32_t frames) {
    const uint64_t cycle = cycle_.load(std::memory_order_relaxed);
    for (int index : restNodes_) {
        Node& n = nodes_[std::size_t(index)];
        if (n.tap) {
            resetOutputList(n, frames);
            clearOutput(n, frames);
            n.tap->write(n.output.list(), frames, int64_t(ts.mSampleTime));
        }
        n.node->noteRenderTime(int64_t(ts.mSampleTime), ts.mHostTime, sampleRate_);
        n.renderedCycle = cycle;
        n.renderedTime = ts.mSampleTime;
        n.renderedFrames = frames;
    }
}

void AVAudioRenderGraph::clearOutput(Node& n, uint32_t frames) {
    if (n.zeroFrames >= frames) return;
    copyChannels(nullptr, n.output.list(), frames);
    n.zeroFrames = frames;
}

void AVAudioRenderGraph::resetOutputList(Node& n, uint32_t frames) {
    AudioBufferList* list = n.output.list();
    list->mNumberBuffers = n.channels;
    for (uint32_t c = 0; c < n.channels; ++c) {
        list->mBuffers[c].mNumberChannels = 1;
        list->mBuffers[c].mDataByteSize = frames * sizeof(float);
        list->mBuffers[c].mData = n.samples + std::size_t(c) * maxFrames_;
    }
}

OSStatus AVAudioRenderGraph::pullInto(int index, int64_t bus, const AudioTimeStamp& ts, uint32_t frames,
                                      AudioBufferList* list, AudioUnitRenderActionFlags* flags) {
    Node& n = nodes_[std::size_t(index)];
    if (!list || frames > maxFrames_) return kAudio_ParamError;
    // Buffers handed in without memory get the engine's, one per channel.
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
        if (!list->mBuffers[c].mData && c < n.channels) list->mBuffers[c].mData = n.scratch + std::size_t(c) * maxFrames_;
    const AudioBufferList* from = nullptr;
    bool silent = true;
    if (bus >= 0 && std::size_t(bus) < n.inputs.size() && n.inputs[std::size_t(bus)].source >= 0) {
        int source = n.inputs[std::size_t(bus)].source;
        renderNode(source, ts, frames);
        from = nodes_[std::size_t(source)].output.list();
        silent = nodes_[std::size_t(source)].silent;
    }
    copyChannels(from, list, frames);
    if (flags && silent) *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

// A unit rendering offline on its caller's thread pulls outside the graph's own cycles: each step is a
// cycle of its own, so that what lies upstream renders afresh, and a pull of up to the unit's maximum
// (longer than the graph's cycle) is rendered in cycle-sized steps into the caller's memory.
OSStatus AVAudioRenderGraph::pullFromOutside(int index, int64_t bus, const AudioTimeStamp& ts, uint32_t frames,
                                             AudioBufferList* list, AudioUnitRenderActionFlags* flags) {
    if (!list) return kAudio_ParamError;
    if (frames <= maxFrames_) {
        cycle_.fetch_add(1, std::memory_order_relaxed);
        return pullInto(index, bus, ts, frames, list, flags);
    }
    // Silent only when every step was.
    AudioUnitRenderActionFlags allSteps = kAudioUnitRenderAction_OutputIsSilence;
    AudioBufferListStorage& step = nodes_[std::size_t(index)].outsideStep;
    if (list->mNumberBuffers > step.capacity()) return kAudio_ParamError;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
        if (!list->mBuffers[c].mData) return kAudio_ParamError;  // no memory of the graph's is that long
    step.list()->mNumberBuffers = list->mNumberBuffers;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = std::min(maxFrames_, frames - done);
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
            step.list()->mBuffers[c] = list->mBuffers[c];
            step.list()->mBuffers[c].mData = static_cast<float*>(list->mBuffers[c].mData) + done;
        }
        AudioTimeStamp stepTime = ts;
        stepTime.mSampleTime = ts.mSampleTime + done;
        cycle_.fetch_add(1, std::memory_order_relaxed);
        AudioUnitRenderActionFlags stepFlags = 0;
        if (OSStatus status = pullInto(index, bus, stepTime, count, step.list(), &stepFlags); status != noErr)
            return status;
        allSteps &= stepFlags;
        done += count;
    }
    if (flags) *flags |= allSteps;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) list->mBuffers[c].mDataByteSize = frames * sizeof(float);
    return noErr;
}

bool AVAudioRenderGraph::convertInput(Input& input, const AudioTimeStamp& ts, uint32_t frames) {
    PullingResampler& converter = *input.converter;
    const double ratio = converter.inputRate() / converter.outputRate();
    // The source's clock starts where the mixer's is, counted at the source's rate, and starts again there
    // whenever the mixer's clock jumps (a reset, or a pull from outside the cycles).
    if (!converter.anchored() || converter.outputTime() != ts.mSampleTime)
        converter.anchor(std::floor(ts.mSampleTime * ratio), ts.mSampleTime);
    float* out[PullingResampler::kMaximumChannels] = {};
    const uint32_t channels = converter.channels();
    for (uint32_t c = 0; c < channels; ++c) out[c] = input.converted.data() + std::size_t(c) * maxFrames_;
    const int source = input.source;
    converter.render(out, channels, frames, ratio,
                     [&](double sampleTime, uint32_t count, AudioBufferList* list, bool* silent) {
                         AudioTimeStamp sourceTime = ts;
                         sourceTime.mSampleTime = sampleTime;
                         renderNode(source, sourceTime, count);
                         const Node& from = nodes_[std::size_t(source)];
                         copyChannels(from.output.list(), list, count);
                         *silent = from.silent;
                         return noErr;
                     });
    AudioBufferList* list = input.convertedList.list();
    for (uint32_t c = 0; c < channels; ++c) list->mBuffers[c].mDataByteSize = frames * sizeof(float);
    return !converter.quiet();
}

void AVAudioRenderGraph::renderNode(int index, const AudioTimeStamp& ts, uint32_t frames) {
    Node& n = nodes_[std::size_t(index)];
    const uint64_t cycle = cycle_.load(std::memory_order_relaxed);
    if (n.renderedCycle == cycle && n.renderedTime == ts.mSampleTime && n.renderedFrames == frames) return;
    const bool ownCycle = tRenderingGraph == this;  // else a pull from outside the cycles, on another thread
    if (n.inProgress) {  // a loop in the graph: the node that closes it hears silence
        resetOutputList(n, frames);
        copyChannels(nullptr, n.output.list(), frames);
        n.silent = false;  // but its sound is still being made
        return;
    }
    n.inProgress = true;
    resetOutputList(n, frames);
    AudioBufferList* out = n.output.list();

    switch (n.kind) {
        case Kind::unit: {
            OSStatus status = kAudioUnitErr_Uninitialized;
            AudioUnitRenderActionFlags flags = 0;
            n.zeroFrames = 0;  // the unit writes its output
            // The unit's own render call, without the block's hop, when the graph knows the unit.
            if (n.renderable)
                status = n.unit ? n.unit->renderUnder(ownCycle ? cycleHold_ : nullptr, &flags, &ts, frames, 0, out,
                                                      n.pullBlock)
                                : n.renderBlock(&flags, &ts, frames, 0, out, n.pullBlock);
            // A failed unit is heard as silence, but may sound again next cycle: not at rest.
            n.silent = status == noErr && (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
            if (status != noErr) {
                resetOutputList(n, frames);
                copyChannels(nullptr, out, frames);
            }
            break;
        }
        case Kind::mixer: {
            // No clearing first: a channel's first input is stored as 0 + gain × src, and only a channel no input
            // reaches is cleared, unless it is zero already.
            // A mixer wider than the mask clears every channel first and adds every input, the same sums.
            uint64_t heard = 0;
            const UInt32 channels = out->mNumberBuffers;
            if (channels > 64) {
                copyChannels(nullptr, out, frames);
                heard = ~uint64_t(0);
            }
            n.silent = true;
            for (auto& input : n.inputs) {
                if (input.source < 0) continue;
                const AudioBufferList* in = nullptr;
                if (input.converter) {
                    if (!convertInput(input, ts, frames)) continue;
                    in = input.convertedList.list();
                } else {
                    renderNode(input.source, ts, frames);
                    in = nodes_[std::size_t(input.source)].output.list();
                }
                float volume = input.mixing ? input.mixing->volume() : 1.0f;
                float pan = input.mixing ? std::clamp(input.mixing->pan(), -1.0f, 1.0f) : 0.0f;
                // Silence adds nothing: a silent input is left out of the sum, and the next one becomes the first.
                // The bits stay those of the full sum because a sum never holds -0 (mixFirst adds to +0, and in
                // round-to-nearest only -0 + -0 gives -0), so adding a finite gain times ±0 leaves every sample,
                // NaN and infinity included, as it is. An infinite or NaN volume makes NaN of ±0: summed. (Pan
                // cannot: it fades the far side by a factor in [0, 1], 1 when it is NaN.)
                if (!input.converter && nodes_[std::size_t(input.source)].silent && std::isfinite(volume)) continue;
                n.silent = false;
                n.zeroFrames = 0;
                for (UInt32 c = 0; c < channels; ++c) {
                    const float* src = in->mNumberBuffers == 1   ? static_cast<const float*>(in->mBuffers[0].mData)
                                       : c < in->mNumberBuffers ? static_cast<const float*>(in->mBuffers[c].mData)
                                                                : nullptr;
                    if (!src) continue;
                    float gain = volume;
                    if (out->mNumberBuffers == 2)  // balance: the far side fades, the near side stays
                        gain *= c == 0 ? std::min(1.0f, 1.0f - pan) : std::min(1.0f, 1.0f + pan);
                    auto* dst = static_cast<float*>(out->mBuffers[c].mData);
                    const uint64_t bit = c < 64 ? uint64_t(1) << c : ~uint64_t(0);
                    if (heard & bit) {
                        mixAdd(dst, src, gain, frames);
                    } else {
                        mixFirst(dst, src, gain, frames);
                        heard |= bit;
                    }
                }
            }
            for (UInt32 c = 0; c < channels && c < 64; ++c)
                if (!(heard & (uint64_t(1) << c)) && n.zeroFrames < frames)
                    std::memset(out->mBuffers[c].mData, 0, frames * sizeof(float));
            if (n.silent) n.zeroFrames = std::max(n.zeroFrames, frames);
            // A volume timed within the cycle starts its glide at its frame: the cycle is scaled in segments. One
            // set while nothing was heard (the last cycle silent, or this one up to its first sound, that sound's
            // own frame included) has nothing to glide from.
            const auto cycleStart = int64_t(ts.mSampleTime);
            const bool wasSilent = std::exchange(n.outputWasSilent, n.silent);
            if (n.mixer) n.mixer->beginVolumeCycle(cycleStart, frames);
            const auto nextTimed = [&](int64_t& at) { return n.mixer && n.mixer->nextVolumeTime(at); };
            const auto applied = [&] { return n.mixer ? n.mixer->renderedVolume() : 1.0f; };
            if (n.silent) {
                if (n.mixer) n.mixer->applyVolumesUntil(cycleStart + int64_t(frames) - 1);
                n.outputVolume.jumpTo(applied());
                break;
            }
            if (wasSilent) {
                if (int64_t at = 0; n.mixer && nextTimed(at) && at < cycleStart + int64_t(frames))
                    n.mixer->applyVolumesUntil(cycleStart + int64_t(std::min(firstSoundingFrame(out, frames), frames - 1)));
                n.outputVolume.jumpTo(applied());
            }
            int64_t at = 0;
            bool scaled = false;
            for (uint32_t done = 0; done < frames;) {
                if (n.mixer) n.mixer->applyVolumesUntil(cycleStart + int64_t(done));
                const uint32_t segment = nextTimed(at) && at < cycleStart + int64_t(frames)
                                             ? uint32_t(at - cycleStart) - done
                                             : frames - done;
                const float target = applied();
                const VolumeGlide::Cycle volume = n.outputVolume.advance(target, n.outputVolumeRampFrames, segment);
                if (volume.glidingFrames > 0 || volume.settled != 1.0f) {
                    scaleByGlide(out, done, segment, volume);
                    scaled = true;
                }
                done += segment;
            }
            if (scaled) n.zeroFrames = 0;
            break;
        }
        case Kind::output: {
            n.zeroFrames = 0;
            AudioUnitRenderActionFlags flags = 0;
            pullInto(index, 0, ts, frames, out, &flags);
            n.silent = (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
            break;
        }
        case Kind::input: break;  // filled at the start of the cycle
        case Kind::silent:
            clearOutput(n, frames);
            n.silent = true;
            break;
    }
    if (n.tap) n.tap->write(out, frames, int64_t(ts.mSampleTime));
    n.node->noteRenderTime(int64_t(ts.mSampleTime), ts.mHostTime, n.clockRate);
    n.renderedCycle = cycle;
    n.renderedTime = ts.mSampleTime;
    n.renderedFrames = frames;
    n.inProgress = false;
    if (n.kind != Kind::input && ownCycle) listForRest(n, index);
}

void AVAudioRenderGraph::render(const AudioTimeStamp& ts, uint32_t frames, const float* const* inputs,
                                uint32_t inputChannels, float* const* outputs, uint32_t outputChannels,
                                const AURenderCycleHold* cycle) {
    // Denormals cost time in filters' tails; the caller's own mode comes back when the cycle ends.
    const DenormalsFlushed flushed;
    cycleHold_ = cycle;
    cycle_.fetch_add(1, std::memory_order_relaxed);
    if (inputIndex_ >= 0) {
        Node& in = nodes_[std::size_t(inputIndex_)];
        resetOutputList(in, frames);
        in.zeroFrames = 0;
        for (uint32_t c = 0; c < in.channels; ++c) {
            float* dst = in.samples + std::size_t(c) * maxFrames_;
            if (inputs && c < inputChannels && inputs[c])
                std::memcpy(dst, inputs[c], frames * sizeof(float));
            else
                std::memset(dst, 0, frames * sizeof(float));
        }
        if (in.tap) in.tap->write(in.output.list(), frames, int64_t(ts.mSampleTime));
        in.node->noteRenderTime(int64_t(ts.mSampleTime), ts.mHostTime, in.clockRate);
        in.renderedCycle = cycle_.load(std::memory_order_relaxed);
        in.renderedTime = ts.mSampleTime;
        in.renderedFrames = frames;
    }
    // A graph at rest stays so, unrendered, until a unit has something to render: an event, a request, a
    // sound it holds.
    const AudioBufferList* result = nullptr;
    if (resting_ && restThrough(ts, frames)) {
        for (uint32_t c = 0; c < outputChannels; ++c)
            if (outputs[c]) std::memset(outputs[c], 0, frames * sizeof(float));
        return;
    }
    // Marked only now: a rest pulls nothing, and in a shared library each access to the mark is a call.
    const AVAudioRenderGraph* outerGraph = tRenderingGraph;
    tRenderingGraph = this;
    clearRestList();
    answersKept_ = false;  // the units rendered: their answers are asked afresh
    if (outputIndex_ >= 0) {
        renderNode(outputIndex_, ts, frames);
        result = nodes_[std::size_t(outputIndex_)].output.list();
    }
    resting_ = noteRest();
    for (uint32_t c = 0; c < outputChannels; ++c) {
        if (!outputs[c]) continue;
        const float* src = nullptr;
        if (result && result->mNumberBuffers == 1)
            src = static_cast<const float*>(result->mBuffers[0].mData);
        else if (result && c < result->mNumberBuffers)
            src = static_cast<const float*>(result->mBuffers[c].mData);
        if (src)
            std::memcpy(outputs[c], src, frames * sizeof(float));
        else
            std::memset(outputs[c], 0, frames * sizeof(float));
    }
    tRenderingGraph = outerGraph;
}
