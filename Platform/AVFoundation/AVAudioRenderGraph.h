#pragma once

#include "VolumeGlide.h"

#include "AURenderEvent.h"
#include "AVAudioMixingDestination.h"
#include "AVAudioNode.h"
#include "CoreAudioTypes.h"
#include "PullingResampler.h"
#include "ZeroedFloats.h"

#include <atomic>
#include <memory>
#include <vector>

class AUAudioUnit;
class AURenderCycleHold;
class AVAudioMixerNode;

// The engine's graph compiled for rendering: an immutable snapshot of nodes and connections with every
// buffer sized up front. The render thread only reads it (plus per-node cycle marks), so rendering it
// never allocates or locks. Each node renders each stretch of its clock once and keeps its output for every
// destination: once per cycle, unless a unit downstream pulls on a clock of its own.
class AVAudioRenderGraph {
public:
    enum class Kind { silent, unit, mixer, output, input };

    struct Input {
        int source = -1;  // node index; -1: nothing connected
        std::shared_ptr<AVAudioMixingDestination> mixing;  // mixer inputs only
        double rate = 0;  // the connection format's sample rate
        // A mixer input at another rate than the mixer's clock: converted, the source pulled on a clock of its
        // own. The converter lives with the mixer, so that a rebuilt graph goes on where the last one was.
        bool converts = false;
        std::shared_ptr<PullingResampler> converter;
        std::vector<float> converted;         // channels × maxFrames, this cycle's converted input
        AudioBufferListStorage convertedList;
    };

    struct Node {
        std::shared_ptr<AVAudioNode> node;
        Kind kind = Kind::silent;
        AUAudioUnit* unit = nullptr;
        bool renderable = true;  // false when the unit's allocation failed
        AURenderBlock renderBlock;
        AURenderPullInputBlock pullBlock;
        AVAudioMixerNode* mixer = nullptr;
        uint32_t outputVolumeRampFrames = 0;  // a mixer's (MixerVolumeRamps), at its clock
        VolumeGlide outputVolume;             // a mixer's output volume as it reaches the output
        bool outputWasSilent = true;          // a mixer's last cycle gave silence: nothing heard to glide from
        std::vector<Input> inputs;  // by input bus
        uint32_t channels = 2;
        double clockRate = 0;  // the rate its sample times count at: the graph's unless a converter pulls it
        float* samples = nullptr;             // channels × maxFrames, in the graph's buffer memory
        AudioBufferListStorage output;        // what the node's destinations read
        float* scratch = nullptr;             // channels × maxFrames, for pulls that hand in no buffers
        AudioBufferListStorage outsideStep;   // the steps of a long pull from outside a cycle
        std::shared_ptr<AVAudioNodeTap> tap;
        uint64_t renderedCycle = 0;
        // The stretch last rendered: a unit that pulls on a clock of its own (a varispeed) asks for other
        // stretches within one cycle, and each is rendered once, whatever the fan-out.
        double renderedTime = 0;
        uint32_t renderedFrames = 0;
        bool inProgress = false;
        // This cycle's output is silence: a unit said so with the silent-output render flag, a mixer's inputs were
        // all silent, or nothing is connected. Pulls pass it on. A unit may say so while it holds sound no one
        // hears: whether silence lasts is asked of every unit before the graph rests (AUAudioUnit::mayRest).
        bool silent = false;
        bool restListed = false;  // in restNodes_ this cycle
        // The first this many frames of every channel of `samples` are known to be +0, so that silence written
        // again need not be: a unit's render, a sum that heard something or a copy sets it back to 0.
        uint32_t zeroFrames = 0;
    };

    AVAudioRenderGraph(uint64_t generation, uint32_t maxFrames, double sampleRate)
        : generation_(generation), maxFrames_(maxFrames), sampleRate_(sampleRate) {}
    // Off the render thread: tells every unit that its pull block goes (see AUAudioUnit::pullInputBlockEnding).
    ~AVAudioRenderGraph();
    AVAudioRenderGraph(const AVAudioRenderGraph&) = delete;
    AVAudioRenderGraph& operator=(const AVAudioRenderGraph&) = delete;

    // Building (off the render thread).
    int addNode(Node node);
    Node& node(int index) { return nodes_[std::size_t(index)]; }
    int nodeCount() const { return int(nodes_.size()); }
    void setOutputIndex(int index) { outputIndex_ = index; }
    void setInputIndex(int index) { inputIndex_ = index; }
    // Once all nodes and inputs are in: gives each node the clock it renders on, from the output node down,
    // and marks the mixer inputs whose connection has another rate than that clock.
    void assignClocks();
    // Sizes buffers and makes the pull blocks; call after assignClocks, once converters are in.
    void finish();

    uint64_t generation() const { return generation_; }
    uint32_t maxFrames() const { return maxFrames_; }
    double sampleRate() const { return sampleRate_; }

    // Render thread. One cycle of at most maxFrames frames: the device input (may be null) goes to the
    // input node; the output node's input lands in `outputs`. `cycle`: the hold whose cycle the calling thread
    // renders this in (see AURenderCycleHold), or null.
    void render(const AudioTimeStamp& timestamp, uint32_t frames, const float* const* inputs, uint32_t inputChannels,
                float* const* outputs, uint32_t outputChannels, const AURenderCycleHold* cycle = nullptr);

    // Tests only, any thread: whether resting graphs may rest on their last answers while nothing arrives
    // (see AUArrivalCount) or must ask every unit every cycle. On by default.
    static void setRestsOnLastAnswers(bool on) { restsOnLastAnswers_.store(on, std::memory_order_relaxed); }

private:
    void renderNode(int index, const AudioTimeStamp& ts, uint32_t frames);
    OSStatus pullInto(int index, int64_t bus, const AudioTimeStamp& ts, uint32_t frames, AudioBufferList* list,
                      AudioUnitRenderActionFlags* flags);
    OSStatus pullFromOutside(int index, int64_t bus, const AudioTimeStamp& ts, uint32_t frames, AudioBufferList* list,
                             AudioUnitRenderActionFlags* flags);
    void resetOutputList(Node& node, uint32_t frames);
    // Fills a node's output, its list reset first, with +0 over `frames`, unless it holds that already.
    void clearOutput(Node& node, uint32_t frames);
    // After a rendered cycle: whether every node the render thread rendered in it gave lasting silence.
    bool noteRest() const;
    // Render thread, as a node renders in a cycle of this graph: lists it for the rest bookkeeping.
    void listForRest(Node& node, int index);
    void clearRestList();
    // A cycle in which nothing can sound: when every unit of the last cycle agrees, each moves on what runs free
    // through silence instead of rendering, and the cycle's output is silence. False, with nothing changed,
    // when some unit must render.
    bool restThrough(const AudioTimeStamp& ts, uint32_t frames);
    // The part of a rest after every unit has agreed: each node marked as rendered for the cycle.
    void noteRestedNodes(const AudioTimeStamp& ts, uint32_t frames);
    // After a rest that asked every unit: keeps what a rest on those answers needs (see answersKept_).
    void keepAnswers(uint64_t arrivals, uint32_t frames);
    void clockFrom(int index, double rate);
    // Renders a converting input's source on its own clock and converts this cycle's frames into the input's
    // own buffers; false while the input is quiet.
    bool convertInput(Input& input, const AudioTimeStamp& ts, uint32_t frames);

    uint64_t generation_;
    uint32_t maxFrames_;
    double sampleRate_;
    std::vector<Node> nodes_;
    ZeroedFloats buffers_;  // every node's samples and scratch: only what cycles write to becomes resident
    int outputIndex_ = -1;
    int inputIndex_ = -1;
    std::atomic<uint64_t> cycle_{0};  // also advanced by pulls from outside a cycle
    // The hold of the cycle render() runs in: read only by the thread rendering that cycle.
    const AURenderCycleHold* cycleHold_ = nullptr;
    // The nodes the render thread rendered in the last cycle, all silent at rest when `resting_`; sized in
    // finish(). Only the render thread touches it, and it lists only what it rendered itself, so it never reads
    // a node another thread renders.
    std::vector<int> restNodes_;
    bool restListFull_ = false;  // some rendered node found no room: that cycle cannot be known silent
    std::vector<AUAudioUnit*> restUnits_;  // the units of restNodes_, in the same order
    std::vector<const AVAudioMixerNode*> restMixers_;  // and its mixers
    bool restUnitUnrenderable_ = false;    // restNodes_ holds a unit whose allocation failed
    AUAudioUnit* lastRefusal_ = nullptr;   // the unit that last kept the graph from resting, one of its own
    bool refusalListed_ = false;           // and it is among restUnits_
    bool resting_ = false;
    // The last rest that asked every unit, each standing under the cycle's hold: the arrival count read before
    // asking, the hold and the frames asked for. Until the count moves, no answer can have turned (each writer
    // that could turn one notes its arrival), so a cycle of no more frames under the same hold rests without
    // asking; the units only move on what runs through silence.
    bool answersKept_ = false;
    uint64_t answersArrivals_ = 0;
    const AURenderCycleHold* answersHold_ = nullptr;
    uint32_t answersFrames_ = 0;
    // Such a rest moves on only the units that have something to move, and gives the nodes their render time
    // (none of them has a tap then). Marking the nodes rendered in the cycle is left out: a cycle that rests
    // renders no node, and the next cycle has a count of its own. Sized in finish().
    std::vector<AUAudioUnit*> restMovers_;
    std::vector<AVAudioNode*> restTimedNodes_;
    static std::atomic<bool> restsOnLastAnswers_;
    // Some unit pulls its input on another thread too: what it pulls may be rendering there, so never rest.
    bool pulledElsewhere_ = false;
    bool inputHeard_ = false;  // the device input feeds some node: its sound is not the graph's to know
    // Some input converts its source's rate: a source on its own clock and a resampler's history do not rest.
    bool converts_ = false;
};
