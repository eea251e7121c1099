#pragma once

#include "AUAudioUnit.h"
#include "LV2PluginInfo.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class LV2InstanceFeatures;
class LV2Log;
class LV2PortBuffers;
class LV2Worker;
class LV2World;
struct LilvInstanceImpl;

// An installed LV2 plug-in as an audio unit, made from a listed component only.
//
//  - Busses: an input bus with one channel per audio input (none without any), an output bus with one per audio
//    output (two silent ones for a plug-in without). A bus set to another channel count still plays: a mono
//    input hears the mix of the channels, extra input ports repeat the last channel, and extra output channels
//    repeat the last port.
//  - Parameters: each control input at the address of its port index, with the plug-in's range, default and
//    name; control outputs are read-only parameters that read what the plug-in last wrote.
//  - Events: the render events' MIDI reaches the plug-in's MIDI (or first) atom input at its frame; its MIDI
//    output reaches the MIDIOutputEventBlock (set before render resources are allocated). A parameter event
//    splits the cycle at its frame, unless the plug-in asks for coarse blocks.
//  - Render resources: the plug-in runs at the output bus's rate with the unit's maximum frames as its largest
//    block; a change of either makes the instance anew, its state carried over.
//  - State: fullState() adds the plug-in's own state ("lv2State", Turtle) to the parameter values;
//    setFullState() restores it, while the unit renders when the plug-in allows, else holding renders off.
//
// The render path allocates nothing and takes no lock: work the plug-in schedules runs on its worker's thread, and
// what it logs while it renders is written from the main queue (LV2Log).
class LV2AudioUnit : public AUAudioUnit {
public:
    // Throws OSStatusError when the plug-in cannot be made: it requires a feature the host does not offer (the
    // message names it), has a port the host cannot connect, or lilv gives no instance. Each is also logged.
    LV2AudioUnit(std::shared_ptr<LV2World> world, const std::string& uri, const AudioComponentDescription& description,
                 AudioComponentInstantiationOptions options);
    ~LV2AudioUnit() override;

    const std::string& pluginURI() const { return info_.uri; }

    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override { return inputs_; }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;
    // Also deactivates and activates an active instance, which is how a plug-in clears what it holds.
    void reset() override;
    double latency() const override;

    nlohmann::json fullState() const override;
    void setFullState(const nlohmann::json& state) override;

private:
    // Under the world's lock. Throws OSStatusError.
    void instantiate(double sampleRate, AUAudioFrameCount maximumFrames);
    // Hands the plug-in all its worker still holds (LV2Worker::finish), then deactivates it. Nothing renders.
    void deactivate();
    void freeInstance();
    void restore(const std::string& turtle);
    std::string savedState() const;
    std::shared_ptr<AUParameterTree> makeParameterTree();
    OSStatus renderCycle(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                         AudioBufferList* output, const AURenderEvent* events,
                         const AURenderPullInputBlock& pull) noexcept;
    void runSpan(AUEventSampleTime cycleStart, AUAudioFrameCount from, AUAudioFrameCount to) noexcept;

    std::shared_ptr<LV2World> world_;
    LV2PluginInfo info_;
    std::unique_ptr<LV2Log> log_;
    std::unique_ptr<LV2Worker> worker_;
    std::unique_ptr<LV2InstanceFeatures> features_;
    std::unique_ptr<LV2PortBuffers> buffers_;
    LilvInstanceImpl* instance_ = nullptr;
    double instanceRate_ = 0;
    AUAudioFrameCount instanceFrames_ = 0;
    bool active_ = false;
    std::vector<uint32_t> audioInputPorts_, audioOutputPorts_, controlInputPorts_, controlOutputPorts_;
    bool splitsAtParameters_ = true;
    bool threadSafeRestore_ = false;
    // The values of the control ports by port index: inputs as set through the tree or by events, outputs as
    // the plug-in last wrote them.
    std::unique_ptr<std::atomic<float>[]> controls_;
    std::shared_ptr<AUAudioUnitBusArray> inputs_, outputs_;
    AUMIDIOutputEventBlock midiOutput_;
};
