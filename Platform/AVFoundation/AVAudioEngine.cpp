/*
 * Keeps the attached nodes and their connections, and renders them from a device callback or from
 * manual pulls. Edits happen under a mutex that nested calls take again; rebuild then compiles the
 * lists into a new graph and leaves it in pending_. The render side picks it up without that
 * mutex, makes it active_, acknowledges its generation and hands the old graph back through a
 * ring, which reclaim empties. While the engine runs, a unit's resources are therefore released
 * only once a graph that does not render it has been acknowledged.
 */
#include "AVAudioEngine.h"

#include "AURenderCycleHold.h"
#include "AVAudioRenderGraph.h"
#include "AVAudioUnit.h"
#include "HostTime.h"
#include "MixerInputConverters.h"
#include "NSException.h"
#include "NotificationCenter.h"
#include "OSLog.h"
#include "OSStatusError.h"
#include "PullingResampler.h"
#include "RenderThreadScope.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

[[noreturn]] void raise(const std::string& condition) {
    throw NSException(NSException::internalInconsistencyException, "required condition is false: " + condition);
}

// Sizes the pointer arrays that renderManually and renderCycle keep on the stack, so a cycle need
// not allocate them. Channel counts are cut to it first: of 70 output channels, the first 64 are
// rendered.
constexpr uint32_t kMaxDeviceChannels = 64;

// A mixer converts an input at another rate than its own of at most 16 channels; raises for more, before anything
// of the graph changes.
void requireConvertible(const std::shared_ptr<AVAudioNode>& destination, const AVAudioFormat& format) {
    auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(destination);
    // At the mixer's own rate any channel count passes. With a mixer at 48000 Hz, 17 channels at
    // 44100 Hz raise, while 17 channels at 48000 Hz do not.
    if (!mixer || format.sampleRate() == mixer->outputFormat(0).sampleRate()) return;
    if (format.channelCount() > PullingResampler::kMaximumChannels)
        throw NSException(NSException::invalidArgumentException,
                          "required condition is false: a mixer converts at most 16 channels from another sample rate");
}
// The least that compile asks units to take per cycle in device mode. With a device buffer of 512
// frames units are sized for 4096, so a later change to 1024 needs no reallocation.
constexpr AVAudioFrameCount kDeviceMaximumFrames = 4096;

const OSLog& engineLog() {
    static const OSLog log("AVFoundation", "engine");
    return log;
}

}  // namespace

std::shared_ptr<AVAudioEngine> AVAudioEngine::make(std::shared_ptr<AudioDevice> device) {
    // The object must be owned by a shared_ptr before the steps below, since the weak reference
    // and attach, through shared_from_this, depend on it.
    std::shared_ptr<AVAudioEngine> engine(new AVAudioEngine());
    engine->device_ = device ? std::move(device) : AudioDevice::makeDefault();
    engine->renderHold_ = std::make_shared<AURenderCycleHold>();
    // Made before the engine's own listener, so that the session knows the new state when the engine
    // tells of a configuration change.
    engine->sessionLink_ = std::make_unique<AVAudioSessionDeviceLink>(engine->device_, AVAudioSession::sharedInstance());
    // Held weakly by the listener, so that the device does not keep the engine alive and a late
    // event finds nothing to act on.
    std::weak_ptr<AVAudioEngine> weak = engine;
    engine->deviceListener_ = engine->device_->addEventListener([weak](AudioDeviceEvent event, int) {
        auto self = weak.lock();
        if (!self) return;
        if (event == AudioDeviceEvent::stoppedOnItsOwn) self->deviceStopped(false);
        if (event == AudioDeviceEvent::configurationChanged) self->deviceStopped(true);
    });
    engine->outputNode_ = std::make_shared<AVAudioOutputNode>();
    auto format = engine->ioFormat(false);
    engine->outputNode_->setOutputFormat(0, format);
    engine->outputNode_->setInputFormat(0, format);
    engine->attach(engine->outputNode_);
    return engine;
}

AVAudioEngine::~AVAudioEngine() {
    sessionLink_.reset();
    if (device_) {
        // The listener is removed and the device stopped before the graphs are deleted, because
        // the device's callback renders from them. With running_ false, reclaim then releases
        // waiting units without looking at generations.
        device_->removeEventListener(deviceListener_);
        if (running_ && !manual_) device_->stop();
    }
    running_ = false;
    delete pending_.exchange(nullptr);
    delete active_;
    reclaim();
    // Nodes may outlive the engine in the client's hands, so they are told that they belong to
    // none.
    for (auto& node : attached_) node->setEngine(nullptr);
}

// --- Formats and checks ---

AVAudioFormat AVAudioEngine::ioFormat(bool input) const {
    // In manual mode one format stands for both directions and the device is not asked.
    if (manual_) return manualFormat_;
    uint32_t channels = input ? device_->inputChannelCount() : device_->outputChannelCount();
    // A device with no channels in this direction still gets a valid format: 0 becomes 1, and 100
    // becomes 64.
    auto format = AVAudioFormat::standardFormat(device_->sampleRate(), std::clamp<uint32_t>(channels, 1, 64));
    return format ? *format : AVAudioNode::defaultFormat();
}

void AVAudioEngine::requireAttached(const std::shared_ptr<AVAudioNode>& node, const char* role) const {
    if (!node) raise(std::string(role) + " != nil");
    if (std::find(attached_.begin(), attached_.end(), node) == attached_.end())
        raise(std::string(role) + " is attached to this engine");
}

AVAudioFormat AVAudioEngine::checkedFormat(const std::optional<AVAudioFormat>& format,
                                           const std::shared_ptr<AVAudioNode>& source, AVAudioNodeBus bus) const {
    // Without a given format, the source bus decides. The rate test is written as a negation so
    // that NaN is refused too; infinity is caught by isfinite.
    AVAudioFormat f = format ? *format : source->outputFormat(bus);
    if (f.isEmpty() || !f.isStandard() || !(f.sampleRate() > 0) || !std::isfinite(f.sampleRate()))
        throw NSException(NSException::invalidArgumentException,
                          "required condition is false: format is a standard deinterleaved float format");
    return f;
}

// --- Nodes ---

void AVAudioEngine::attach(const std::shared_ptr<AVAudioNode>& node) {
    std::lock_guard lock(mutex_);
    if (!node) raise("node != nil");
    auto owner = node->engine();
    // Attaching twice to the same engine changes nothing. A node of another engine has to be
    // detached there first.
    if (owner.get() == this) return;
    if (owner) raise("node is not attached to another engine");
    attached_.push_back(node);
    node->setEngine(shared_from_this());
    rebuild();
}

void AVAudioEngine::detach(const std::shared_ptr<AVAudioNode>& node) {
    std::lock_guard lock(mutex_);
    requireAttached(node, "node");
    if (node == outputNode_ || (inputNode_ && node == inputNode_)) raise("node is not an I/O node of the engine");
    std::erase_if(connections_, [&](const Connection& c) { return c.source == node || c.destination == node; });
    std::erase(attached_, node);
    // Forgotten here, so that the next call of mainMixerNode makes and connects a new one.
    if (node == mainMixer_) mainMixer_.reset();
    node->setEngine(nullptr);
    // The order matters: rebuild publishes a graph without the node, and deallocateWhenUnused then
    // records that graph's generation as the one to wait for.
    rebuild();
    deallocateWhenUnused(node);
}

std::vector<std::shared_ptr<AVAudioNode>> AVAudioEngine::attachedNodes() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

std::shared_ptr<AVAudioInputNode> AVAudioEngine::inputNode() {
    std::lock_guard lock(mutex_);
    // Made on first request, so an engine that is never asked for its input has no input node in
    // its graph.
    if (!inputNode_) {
        inputNode_ = std::make_shared<AVAudioInputNode>();
        inputNode_->setOutputFormat(0, ioFormat(true));
        attach(inputNode_);
    }
    return inputNode_;
}

std::shared_ptr<AVAudioMixerNode> AVAudioEngine::mainMixerNode() {
    std::lock_guard lock(mutex_);
    if (!mainMixer_) {
        auto mixer = AVAudioMixerNode::make();
        attach(mixer);
        mixer->setOutputFormat(0, outputNode_->outputFormat(0));
        // The first request for the mixer takes over bus 0 of the output node: a connection
        // already ending there is replaced by this one.
        connect(mixer, outputNode_, 0, 0, outputNode_->outputFormat(0));
        mainMixer_ = mixer;
    }
    return mainMixer_;
}

// --- Connections ---

void AVAudioEngine::setNodeFormat(const std::shared_ptr<AVAudioNode>& node, bool input, AVAudioNodeBus bus,
                                  const AVAudioFormat& format) {
    // An unchanged format returns at once, which spares a running unit the wait in quiesce and the
    // loss of its resources.
    if (input ? node->inputFormat(bus) == format : node->outputFormat(bus) == format) return;
    if (auto unit = std::dynamic_pointer_cast<AVAudioUnit>(node)) {
        auto& au = unit->auAudioUnit();
        if (au->renderResourcesAllocated()) {
            // While the engine runs, a cycle may be inside this unit. The wait ends once the
            // render side has taken a graph that leaves the unit out, and only then may its
            // resources go.
            quiesce(au);
            au->deallocateRenderResources();  // reallocated with the new format when the graph is rebuilt
        }
    }
    try {
        if (input)
            node->setInputFormat(bus, format);
        else
            node->setOutputFormat(bus, format);
    } catch (const OSStatusError& error) {
        throw NSException(NSException::invalidArgumentException, std::string("format not supported: ") + error.localizedDescription());
    }
}

void AVAudioEngine::addConnection(const std::shared_ptr<AVAudioNode>& source, AVAudioNodeBus fromBus,
                                  const std::shared_ptr<AVAudioNode>& destination, AVAudioNodeBus toBus,
                                  const AVAudioFormat& format) {
    auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(destination);
    // Only a mixer accepts a bus beyond its present inputs. It is grown below to hold it, so bus 5
    // asks for 6 inputs.
    if (!mixer && toBus >= destination->numberOfInputs()) raise("inputBus < numberOfInputs of the destination");
    // An input bus has one source, so the new connection displaces the earlier one. An output bus
    // may feed several destinations, and those are left alone here.
    std::erase_if(connections_, [&](const Connection& c) {
        return c.destination == destination && c.destinationBus == toBus;
    });
    setNodeFormat(source, false, fromBus, format);
    setNodeFormat(destination, true, toBus, format);
    connections_.push_back(Connection{source, fromBus, destination, toBus, format});
    if (mixer) {
        mixer->growInputs(toBus + 1);
        auto settings = mixer->inputSettings(toBus);
        // The mixer's settings for this bus start from the source's own volume and pan. A source
        // without them gets full volume and centre, so values from an earlier connection on the
        // bus do not linger.
        auto* mixing = dynamic_cast<AVAudioMixing*>(source.get());
        settings->setVolume(mixing ? mixing->volume() : 1.0f);
        settings->setPan(mixing ? mixing->pan() : 0.0f);
    }
}

void AVAudioEngine::connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                            AVAudioNodeBus fromBus, AVAudioNodeBus toBus, const std::optional<AVAudioFormat>& format) {
    std::lock_guard lock(mutex_);
    requireAttached(source, "source node");
    requireAttached(destination, "destination node");
    if (fromBus >= source->numberOfOutputs()) raise("outputBus < numberOfOutputs of the source");
    auto f = checkedFormat(format, source, fromBus);
    // Both format checks come before the old connections are dropped, so a refused format leaves
    // the connections as they were.
    requireConvertible(destination, f);
    // This form makes the given destination the only one of the output bus. Feeding several takes
    // the overload with connection points.
    std::erase_if(connections_, [&](const Connection& c) { return c.source == source && c.sourceBus == fromBus; });
    addConnection(source, fromBus, destination, toBus, f);
    rebuild();
}

void AVAudioEngine::connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                            const std::optional<AVAudioFormat>& format) {
    std::lock_guard lock(mutex_);
    auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(destination);
    // A mixer of this engine offers its next free input, so repeated calls add sources instead of
    // replacing them. Other nodes use bus 0. A mixer that is not attached here is not asked for a
    // bus, and the call below raises for it.
    AVAudioNodeBus toBus = mixer && destination->engine().get() == this ? mixer->nextAvailableInputBus() : 0;
    connect(source, destination, 0, toBus, format);
}

void AVAudioEngine::connect(const std::shared_ptr<AVAudioNode>& source,
                            const std::vector<AVAudioConnectionPoint>& destinations, AVAudioNodeBus fromBus,
                            const std::optional<AVAudioFormat>& format) {
    std::lock_guard lock(mutex_);
    requireAttached(source, "source node");
    if (fromBus >= source->numberOfOutputs()) raise("outputBus < numberOfOutputs of the source");
    // Points hold their nodes weakly, and those whose node is gone are skipped in each pass. All
    // the others are checked before the first old connection is dropped.
    for (auto& point : destinations)
        if (auto node = point.node()) requireAttached(node, "destination node");
    auto f = checkedFormat(format, source, fromBus);
    for (auto& point : destinations)
        if (auto node = point.node()) requireConvertible(node, f);
    // With an empty list, or when every node is gone, this leaves the output bus unconnected.
    std::erase_if(connections_, [&](const Connection& c) { return c.source == source && c.sourceBus == fromBus; });
    for (auto& point : destinations)
        if (auto node = point.node()) addConnection(source, fromBus, node, point.bus(), f);
    rebuild();
}

// The disconnect methods do not require the node to be attached: one without matching connections
// simply removes nothing.
void AVAudioEngine::disconnectNodeInput(const std::shared_ptr<AVAudioNode>& node) {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [&](const Connection& c) { return c.destination == node; });
    rebuild();
}

void AVAudioEngine::disconnectNodeInput(const std::shared_ptr<AVAudioNode>& node, AVAudioNodeBus bus) {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [&](const Connection& c) { return c.destination == node && c.destinationBus == bus; });
    rebuild();
}

void AVAudioEngine::disconnectNodeOutput(const std::shared_ptr<AVAudioNode>& node) {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [&](const Connection& c) { return c.source == node; });
    rebuild();
}

void AVAudioEngine::disconnectNodeOutput(const std::shared_ptr<AVAudioNode>& node, AVAudioNodeBus bus) {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [&](const Connection& c) { return c.source == node && c.sourceBus == bus; });
    rebuild();
}

std::vector<AVAudioConnectionPoint> AVAudioEngine::outputConnectionPoints(const std::shared_ptr<AVAudioNode>& node,
                                                                          AVAudioNodeBus bus) const {
    std::lock_guard lock(mutex_);
    std::vector<AVAudioConnectionPoint> points;
    for (auto& c : connections_)
        if (c.source == node && c.sourceBus == bus) points.emplace_back(c.destination, c.destinationBus);
    return points;
}

std::optional<AVAudioConnectionPoint> AVAudioEngine::inputConnectionPoint(const std::shared_ptr<AVAudioNode>& node,
                                                                          AVAudioNodeBus bus) const {
    std::lock_guard lock(mutex_);
    // The first match is the only one, since addConnection clears an input bus before it connects
    // to it.
    for (auto& c : connections_)
        if (c.destination == node && c.destinationBus == bus) return AVAudioConnectionPoint(c.source, c.sourceBus);
    return std::nullopt;
}

void AVAudioEngine::nodeTapsChanged() {
    std::lock_guard lock(mutex_);
    // A graph carries the taps as they were when it was compiled, so a changed tap takes effect
    // through a new graph.
    rebuild();
}

// --- Running ---

void AVAudioEngine::prepare() {
    std::lock_guard lock(mutex_);
    // From here on every rebuild compiles. Stopping leaves the flag set, so edits made while
    // stopped keep the graph current.
    prepared_ = true;
    rebuild();
}

void AVAudioEngine::start() {
    std::lock_guard lock(mutex_);
    if (running_) return;
    // Comes while running_ is still false, so publish makes the graph active at once and the
    // device's first cycle has something to render.
    prepare();
    tellNodesRendering(true);
    running_ = true;
    if (manual_) return;
    try {
        device_->start([this](uint64_t hostTime, uint32_t frames, const float* const* in, uint32_t inCh,
                              float* const* out, uint32_t outCh) { renderCycle(hostTime, frames, in, inCh, out, outCh); });
    } catch (...) {
        // A device that does not start leaves the engine stopped, with its nodes told so, before
        // the caller gets the exception.
        running_ = false;
        tellNodesRendering(false);
        throw;
    }
    sessionLink_->deviceStarted();
}

void AVAudioEngine::followDeviceRate() {
    std::lock_guard lock(mutex_);
    // Formats are moved only while the device is not rendering. In manual mode the device's rate
    // plays no part.
    if (running_ || manual_) return;
    const double from = outputNode_->outputFormat(0).sampleRate(), to = device_->sampleRate();
    if (from == to || !(to > 0)) return;
    // Only formats at the old output rate move. When the device goes from 44100 to 48000 Hz, a
    // connection at 44100 follows, while one at 22050 stays. Channel counts are kept, and a format
    // that cannot be made at the new rate stays as it is.
    auto moved = [&](const AVAudioFormat& format) {
        return format.sampleRate() == from ? AVAudioFormat::standardFormat(to, format.channelCount()).value_or(format)
                                           : format;
    };
    // Units give up their render resources here (nothing renders while stopped) and take them again at the new rate
    // as the graph is prepared. What was made at another rate than the device's stays at it, converted as before.
    for (auto& node : attached_) {
        for (AVAudioNodeBus bus = 0; bus < node->numberOfInputs(); ++bus)
            setNodeFormat(node, true, bus, moved(node->inputFormat(bus)));
        for (AVAudioNodeBus bus = 0; bus < node->numberOfOutputs(); ++bus)
            setNodeFormat(node, false, bus, moved(node->outputFormat(bus)));
    }
    for (auto& connection : connections_) connection.format = moved(connection.format);
    outputNode_->setOutputFormat(0, ioFormat(false));
}

void AVAudioEngine::stop() {
    std::lock_guard lock(mutex_);
    const bool wasRunning = running_;
    // The device stops first, because takeOverRendering replaces the active graph directly and no
    // device callback may be using it then.
    if (running_ && !manual_) device_->stop();
    running_ = false;
    takeOverRendering();
    if (wasRunning) tellNodesRendering(false);
}

void AVAudioEngine::tellNodesRendering(bool running) {
    renderHold_->waitOut();  // a manual pull still in its cycle
    for (const auto& node : attached_) tellRendering(node, running);
}

void AVAudioEngine::tellRendering(const std::shared_ptr<AVAudioNode>& node, bool running) {
    if (auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(node)) {
        // compile repeats this for the attached nodes on every rebuild, so the setters are called
        // only when the state really differs.
        if (mixer->isRendering() != running) mixer->setRendering(running);
    } else if (auto unit = std::dynamic_pointer_cast<AVAudioUnit>(node)) {
        const auto& au = unit->auAudioUnit();
        if (au && au->engineRunning() != running) au->setEngineRunning(running);
    }
}

// The sample time survives both pause and stop, so the next start counts on from it. Only reset
// while stopped, or entering manual mode, returns it to zero.
void AVAudioEngine::pause() { stop(); }

void AVAudioEngine::reset() {
    std::lock_guard lock(mutex_);
    for (auto& node : attached_) node->reset();
    if (!running_) sampleTime_ = 0;
}

void AVAudioEngine::deviceStopped(bool configurationChanged) {
    {
        std::lock_guard lock(mutex_);
        if (!manual_ && running_) {
            device_->stop();
            running_ = false;
            takeOverRendering();
            tellNodesRendering(false);
        }
    }
    // Posted outside the lock, so observers do not run while the engine holds it. It is sent even
    // if the engine was not running or renders manually.
    if (configurationChanged)
        NotificationCenter::defaultCenter().post(AVAudioEngineConfigurationChangeNotification, this);
}

// --- Manual rendering ---

void AVAudioEngine::enableManualRenderingMode(AVAudioEngineManualRenderingMode mode, const AVAudioFormat& format,
                                              AVAudioFrameCount maximumFrameCount) {
    std::lock_guard lock(mutex_);
    if (running_) raise("!isRunning");
    if (format.isEmpty() || !format.isStandard())
        throw NSException(NSException::invalidArgumentException,
                          "required condition is false: pcmFormat is a standard deinterleaved float format");
    if (maximumFrameCount == 0) raise("maximumFrameCount > 0");
    manual_ = true;
    manualMode_ = mode;
    manualFormat_ = format;
    manualMaximumFrames_ = maximumFrameCount;
    // One run of maximumFrameCount samples per channel, for callers who pass no memory of their
    // own: two channels of 4096 frames take 8192 floats.
    manualScratch_.assign(std::size_t(format.channelCount()) * maximumFrameCount, 0.0f);
    outputNode_->setOutputFormat(0, format);
    outputNode_->setInputFormat(0, format);
    if (inputNode_) inputNode_->setOutputFormat(0, format);
    sampleTime_ = 0;
    // Manual mode counts as prepared, so the graph is compiled here already, with the new format
    // and maximum. Rendering still needs start.
    prepared_ = true;
    rebuild();
}

void AVAudioEngine::disableManualRenderingMode() {
    std::lock_guard lock(mutex_);
    if (!manual_) return;
    if (running_) raise("!isRunning");
    manual_ = false;
    outputNode_->setOutputFormat(0, ioFormat(false));
    outputNode_->setInputFormat(0, ioFormat(false));
    if (inputNode_) inputNode_->setOutputFormat(0, ioFormat(true));
    rebuild();
}

AVAudioEngineManualRenderingStatus AVAudioEngine::renderOffline(AVAudioFrameCount frames, AVAudioPCMBuffer& buffer) {
    // Unsuitable arguments and the wrong mode throw, whereas an engine that is not running is
    // reported through the returned status, with the buffer's length set to 0.
    if (!manual_) throw OSStatusError(kAudioUnitErr_InvalidOfflineRender, "the engine is not in manual rendering mode");
    if (frames > buffer.frameCapacity() || frames > manualMaximumFrames_)
        throw OSStatusError(kAudioUnitErr_TooManyFramesToProcess, "more frames than the buffer or the maximum holds");
    if (!(buffer.format() == manualFormat_))
        throw OSStatusError(kAudioUnitErr_FormatNotSupported, "the buffer is not in the manual rendering format");
    buffer.setFrameLength(frames);
    OSStatus error = noErr;
    auto status = renderManually(frames, buffer.mutableAudioBufferList(), &error);
    if (status != AVAudioEngineManualRenderingStatus::success) buffer.setFrameLength(0);
    return status;
}

AVAudioEngineManualRenderingBlock AVAudioEngine::manualRenderingBlock() {
    // The block holds the engine by plain pointer and does not keep it alive, so the engine must
    // outlive it.
    return [this](AVAudioFrameCount frames, AudioBufferList* list, OSStatus* error) {
        return renderManually(frames, list, error);
    };
}

AVAudioEngineManualRenderingStatus AVAudioEngine::renderManually(AVAudioFrameCount frames, AudioBufferList* list,
                                                                 OSStatus* error) {
    auto fail = [&](OSStatus status) {
        if (error) *error = status;
        return AVAudioEngineManualRenderingStatus::error;
    };
    // The engine's mutex is not taken on this path, so a pull never waits for an edit to finish.
    // The mode and running flags are read as atomics instead.
    if (!manual_.load() || !running_.load()) return fail(kAudioUnitErr_CannotDoInCurrentContext);
    if (!list || frames > manualMaximumFrames_) return fail(kAudioUnitErr_TooManyFramesToProcess);
    uint32_t channels = std::min<uint32_t>(list->mNumberBuffers, kMaxDeviceChannels);
    float* outputs[kMaxDeviceChannels];
    for (uint32_t c = 0; c < channels; ++c) {
        // A buffer without memory is pointed into the scratch space, where channel 1 starts at
        // sample 4096 if that is the maximum. Buffers beyond the format's channels stay null, and
        // renderCycle passes them on as null.
        if (!list->mBuffers[c].mData && c < manualFormat_.channelCount())
            list->mBuffers[c].mData = manualScratch_.data() + std::size_t(c) * manualMaximumFrames_;
        // The list has one buffer per channel, so 512 frames are 2048 bytes in each.
        list->mBuffers[c].mDataByteSize = frames * sizeof(float);
        outputs[c] = static_cast<float*>(list->mBuffers[c].mData);
    }
    renderCycle(AudioGetCurrentHostTime(), frames, nullptr, 0, outputs, channels);
    if (error) *error = noErr;
    return AVAudioEngineManualRenderingStatus::success;
}

// --- Rendering and graph snapshots ---

AVAudioRenderGraph* AVAudioEngine::compile(const AUAudioUnit* excluded) {
    // Units take cycles of up to maxFrames; the graph's buffers hold one device cycle (longer device
    // calls are rendered in pieces).
    uint32_t maxFrames = manual_ ? manualMaximumFrames_ : std::max(kDeviceMaximumFrames, device_->bufferSize());
    // Kept at 1 or more because renderCycle advances by at most this many frames, and a step of 0
    // would never end its loop.
    uint32_t graphFrames = manual_ ? manualMaximumFrames_ : std::max(1u, device_->bufferSize());
    double rate = manual_ ? manualFormat_.sampleRate() : device_->sampleRate();
    auto* graph = new AVAudioRenderGraph(++generation_, graphFrames, rate);
    bool rendererRuns = running_.load();
    std::vector<std::pair<AVAudioNode*, int>> indices;
    for (auto& node : attached_) {
        tellRendering(node, rendererRuns);  // a node attached since the engine started or stopped
        AVAudioRenderGraph::Node rn;
        rn.node = node;
        rn.channels = node->outputFormat(0).channelCount();
        if (node == outputNode_) {
            rn.kind = AVAudioRenderGraph::Kind::output;
            // The output node is sized by what it is fed, the others by what they give out.
            rn.channels = node->inputFormat(0).channelCount();
        } else if (node == inputNode_) {
            rn.kind = AVAudioRenderGraph::Kind::input;
        } else if (auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(node)) {
            rn.kind = AVAudioRenderGraph::Kind::mixer;
            rn.mixer = mixer.get();
        } else if (auto unit = std::dynamic_pointer_cast<AVAudioUnit>(node)) {
            auto& au = unit->auAudioUnit();
            rn.kind = AVAudioRenderGraph::Kind::unit;
            rn.unit = au.get();
            // Units count as not renderable until shown otherwise. The excluded unit stays that
            // way, which is how quiesce gets a graph that no longer runs it.
            rn.renderable = false;
            if (au.get() != excluded && prepared_) {
                // The unit must take the engine's largest cycle; resize only when no cycle can be running it.
                if (au->maximumFramesToRender() < maxFrames) {
                    if (au->renderResourcesAllocated() && !rendererRuns) au->deallocateRenderResources();
                    if (!au->renderResourcesAllocated()) au->setMaximumFramesToRender(maxFrames);
                }
                // A unit that cannot allocate is not rendered: its destinations hear silence, and the log says why.
                try {
                    if (!au->renderResourcesAllocated()) au->allocateRenderResources();
                } catch (const std::exception& error) {
                    os_log_with_type(engineLog(), OSLogType::error,
                                     "%s could not allocate its render resources (%s): it renders silence",
                                     au->audioUnitName().value_or("a unit").c_str(), error.what());
                } catch (...) {
                    os_log_with_type(engineLog(), OSLogType::error,
                                     "%s could not allocate its render resources: it renders silence",
                                     au->audioUnitName().value_or("a unit").c_str());
                }
                // A unit that was too small while the engine ran could not be resized above, so it
                // is left out here rather than given more frames than it can take.
                rn.renderable = au->renderResourcesAllocated() && au->maximumFramesToRender() >= maxFrames;
            }
            au->setRenderCycleHold(renderHold_);
            rn.renderBlock = au->renderBlock();
        }
        rn.tap = node->tapOnBus(0);
        // Connections fill these slots later. A bus without one keeps the default input.
        rn.inputs.resize(node->numberOfInputs());
        indices.emplace_back(node.get(), graph->addNode(std::move(rn)));
        if (node == outputNode_) graph->setOutputIndex(indices.back().second);
        if (node == inputNode_) graph->setInputIndex(indices.back().second);
    }
    auto indexOf = [&](const std::shared_ptr<AVAudioNode>& node) {
        // Connections name nodes, but the graph links them by index. A node that is not attached
        // yields -1, and its connection is passed over.
        for (auto& [n, i] : indices)
            if (n == node.get()) return i;
        return -1;
    };
    for (auto& c : connections_) {
        int source = indexOf(c.source), destination = indexOf(c.destination);
        if (source < 0 || destination < 0 || c.sourceBus != 0) continue;  // only output bus 0 renders
        auto& inputs = graph->node(destination).inputs;
        if (inputs.size() <= c.destinationBus) inputs.resize(c.destinationBus + 1);
        inputs[c.destinationBus].source = source;
        inputs[c.destinationBus].rate = c.format.sampleRate();
        if (auto mixer = graph->node(destination).mixer) inputs[c.destinationBus].mixing = mixer->inputSettings(c.destinationBus);
    }
    // Needed before the loop below, which reads each mixer's clock rate and whether an input
    // converts; neither is set in this method.
    graph->assignClocks();
    for (int i = 0; i < graph->nodeCount(); ++i) {
        auto& node = graph->node(i);
        if (!node.mixer) continue;
        for (std::size_t bus = 0; bus < node.inputs.size(); ++bus) {
            auto& input = node.inputs[bus];
            if (!input.converts) continue;
            const uint32_t channels = std::max<uint32_t>(1, graph->node(input.source).channels);
            input.converter = MixerInputConverters::converterFor(node.node, AVAudioNodeBus(bus), channels, input.rate,
                                                                 node.clockRate, graphFrames);
            // Never played at the wrong speed: what cannot be converted is not heard.
            if (!input.converter) {
                os_log_with_type(engineLog(), OSLogType::error,
                                 "A mixer input of %u channels at %.0f Hz cannot be converted to %.0f Hz: it is silent",
                                 channels, input.rate, node.clockRate);
                input.source = -1;
            }
        }
    }
    // Comes last, because the loop above may still cut off an input by setting its source to -1.
    graph->finish();
    return graph;
}

void AVAudioEngine::rebuild(const AUAudioUnit* excluded) {
    reclaim();
    // Before prepare, edits only change the lists, and the first compile picks them all up
    // together.
    if (!prepared_) return;
    publish(compile(excluded));
}

void AVAudioEngine::publish(AVAudioRenderGraph* graph) {
    // Emptying the ring before every publish keeps it from filling: the renderer retires at most one graph per
    // graph it adopts, and adopts at most the two published since the last reclaim.
    reclaim();
    // A graph still pending was never seen by the renderer: it can go at once.
    delete pending_.exchange(graph, std::memory_order_acq_rel);
    // With the engine stopped no cycle would come to adopt the graph, so it is adopted on this
    // thread.
    if (!running_) takeOverRendering();
}

// Plays the render side's part while nothing renders. The old graph is deleted directly instead of
// going through the ring, so no cycle may be running. Storing the generation keeps the
// acknowledgement right for later waits.
void AVAudioEngine::takeOverRendering() {
    if (auto* graph = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
        delete active_;
        active_ = graph;
        acknowledged_.store(graph->generation(), std::memory_order_release);
    }
    reclaim();
}

void AVAudioEngine::reclaim() {
    std::size_t tail = retiredTail_.load(std::memory_order_relaxed);
    // Head and tail only ever grow, and a slot is the count modulo the capacity. With tail 3 and
    // head 5, the graphs handed back as 3 and 4 are deleted. The tail moves on after its slot is
    // emptied, so the render side sees room only where there is some.
    while (tail != retiredHead_.load(std::memory_order_acquire)) {
        delete retired_[tail % kRetiredCapacity].exchange(nullptr);
        retiredTail_.store(++tail, std::memory_order_release);
    }
    // The render thread only counts these cases. Logging waits until this side runs, and reports
    // the increase since the last time.
    const uint64_t deferred = adoptionsDeferred_.load(std::memory_order_relaxed);
    if (deferred != adoptionsDeferredLogged_) {
        os_log_with_type(engineLog(), OSLogType::error,
                         "The render thread kept an older graph %llu times: no room to hand it back",
                         static_cast<unsigned long long>(deferred - adoptionsDeferredLogged_));
        adoptionsDeferredLogged_ = deferred;
    }
    auto acknowledged = acknowledged_.load(std::memory_order_acquire);
    std::erase_if(deallocateLater_, [&](const auto& entry) {
        // A unit detached with generation 12 waits while only 11 is acknowledged, since the render
        // side may still use the older graph. A stopped engine need not wait.
        if (running_ && entry.second > acknowledged) return false;
        // A node attached here again in the meantime keeps its resources, and its entry is simply
        // dropped.
        if (entry.first->engine().get() != this)
            if (auto unit = std::dynamic_pointer_cast<AVAudioUnit>(entry.first))
                unit->auAudioUnit()->deallocateRenderResources();
        return true;
    });
}

void AVAudioEngine::deallocateWhenUnused(const std::shared_ptr<AVAudioNode>& node) {
    if (!std::dynamic_pointer_cast<AVAudioUnit>(node)) return;
    // Expects the graph without the node to be published already, as detach does, because the
    // current generation is the one waited for.
    deallocateLater_.emplace_back(node, generation_);
    reclaim();
}

void AVAudioEngine::quiesce(const std::shared_ptr<AUAudioUnit>& unit) {
    // Without a running, prepared engine no cycle can be using the unit, so there is nothing to
    // wait for.
    if (!running_ || !prepared_) return;
    publish(compile(unit.get()));
    auto wanted = generation_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The render side only stores its generation and signals nobody, so this polls. If no cycle
    // adopts the graph within two seconds, for instance because nobody pulls in manual mode, the
    // call raises instead of blocking for good.
    while (acknowledged_.load(std::memory_order_acquire) < wanted) {
        if (std::chrono::steady_clock::now() > deadline) raise("the engine finished a render cycle");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reclaim();
}

void AVAudioEngine::adoptPendingGraph() {
    // Most cycles have no new graph and end here after a single load.
    if (!pending_.load(std::memory_order_acquire)) return;
    const std::size_t head = retiredHead_.load(std::memory_order_relaxed);
    if (active_ && head - retiredTail_.load(std::memory_order_acquire) >= kRetiredCapacity) {
        // No room to hand the old graph back: keep rendering it and leave the new one pending, where the builder
        // still owns it (and frees it when a newer one replaces it). Only the builder frees slots, so the room
        // seen here cannot shrink before the old graph is handed back below.
        adoptionsDeferred_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    auto* graph = pending_.exchange(nullptr, std::memory_order_acq_rel);
    // The pending graph may have been taken by takeOverRendering since the first look.
    if (!graph) return;
    if (active_) {
        retired_[head % kRetiredCapacity].store(active_, std::memory_order_relaxed);
        // The release store of the head makes the slot written just before it visible to reclaim.
        // The other way round, reclaim could find the slot still empty.
        retiredHead_.store(head + 1, std::memory_order_release);
    }
    active_ = graph;
    // Stored after the switch, so whoever reads this generation knows that the older graph is no
    // longer rendered from.
    acknowledged_.store(graph->generation(), std::memory_order_release);
}

void AVAudioEngine::renderCycle(uint64_t hostTime, uint32_t frames, const float* const* inputs, uint32_t inputChannels,
                                float* const* outputs, uint32_t outputChannels) {
    const RenderThreadScope rendering;  // a device's or a manual pull's render thread
    // One hold on the resources of every unit the cycle renders, in place of each unit's own count.
    const AURenderCycleHold::Cycle held(*renderHold_);
    adoptPendingGraph();
    outputChannels = std::min(outputChannels, kMaxDeviceChannels);
    inputChannels = std::min(inputChannels, kMaxDeviceChannels);
    AVAudioRenderGraph* graph = active_;
    // Before any graph is adopted the outputs are cleared, so the device does not play what its
    // buffers happened to hold.
    if (!graph) {
        for (uint32_t c = 0; c < outputChannels; ++c)
            if (outputs[c]) std::memset(outputs[c], 0, frames * sizeof(float));
        return;
    }
    const float* in[kMaxDeviceChannels];
    float* out[kMaxDeviceChannels];
    const double nanosecondsPerFrame = 1e9 / graph->sampleRate();
    // A call longer than the graph's buffers is rendered in pieces: 1200 frames with a maximum of
    // 512 become 512, 512 and 176.
    for (uint32_t done = 0; done < frames;) {
        uint32_t chunk = std::min(frames - done, graph->maxFrames());
        for (uint32_t c = 0; c < inputChannels; ++c) in[c] = inputs && inputs[c] ? inputs[c] + done : nullptr;
        for (uint32_t c = 0; c < outputChannels; ++c) out[c] = outputs[c] ? outputs[c] + done : nullptr;
        AudioTimeStamp ts;
        ts.mSampleTime = double(sampleTime_.load(std::memory_order_relaxed));
        // Each piece gets its own time. At 48000 Hz the piece that starts at frame 512 is stamped
        // 10666667 nanoseconds after the first.
        ts.mHostTime = hostTime + uint64_t(std::llround(done * nanosecondsPerFrame));
        ts.mRateScalar = 1;
        ts.mFlags = kAudioTimeStampSampleHostTimeValid;
        graph->render(ts, chunk, inputs ? in : nullptr, inputChannels, out, outputChannels, renderHold_.get());
        // Advances after each piece, so the next one's sample time continues without a gap, across
        // calls as well.
        sampleTime_.fetch_add(chunk, std::memory_order_relaxed);
        done += chunk;
    }
}
