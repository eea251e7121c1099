#pragma once

#include "AudioDevicePort.h"
#include "CoreAudioTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What happens to a device that its user must hear of.
enum class AudioDeviceEvent {
    stoppedOnItsOwn,       // the device stopped calling (server gone, device unplugged)
    configurationChanged,  // rate, buffer size or channels changed; the device has stopped
    routeChanged,          // a port came or went; the device keeps running
    restarted,             // started again after it stopped on its own (its server came back)
};

// An audio device as the engine uses it: started with a render callback that the device calls on its
// real-time thread once per cycle with `frames` frames in non-interleaved float buffers, one per channel, and the
// host time (AudioGetCurrentHostTime's clock, which MIDI time stamps share) of the cycle's first frame, by the
// device's own clock where it has one: what ties a MIDI event's time stamp to a frame of the output.
// The callback must not allocate, lock or block.
class AudioDevice {
public:
    using RenderCallback = std::function<void(uint64_t hostTime, uint32_t frames, const float* const* inputs,
                                              uint32_t inputChannels, float* const* outputs, uint32_t outputChannels)>;
    using EventListener = std::function<void(AudioDeviceEvent event, int reason)>;

    virtual ~AudioDevice() = default;

    virtual std::string name() const = 0;
    virtual double sampleRate() const = 0;
    // The frames of one cycle.
    virtual uint32_t bufferSize() const = 0;
    virtual uint32_t outputChannelCount() const = 0;
    virtual uint32_t inputChannelCount() const = 0;

    // Starts calling the callback. Throws OSStatusError when the device cannot start.
    virtual void start(RenderCallback callback) = 0;
    // Stops; once it returns the callback is not running and will not be called again.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The system's devices the output and input currently go to and come from (none for a device
    // without hardware). A route change event's reason is an AudioDeviceRouteChangeReason.
    virtual std::vector<AudioDevicePort> outputPorts() const { return {}; }
    virtual std::vector<AudioDevicePort> inputPorts() const { return {}; }

    // Listeners hear device events on the thread that noticed them (never the render thread).
    int addEventListener(EventListener listener);
    void removeEventListener(int token);

    // The device engines use unless given another: the factory's when one is set, else the JACK device (silent
    // until a server starts, when none runs yet) where the process may connect to a JACK server, else the null
    // device.
    static std::shared_ptr<AudioDevice> makeDefault();
    static void setDefaultFactory(std::function<std::shared_ptr<AudioDevice>()> factory);

protected:
    void notify(AudioDeviceEvent event, int reason = 0);

private:
    std::mutex listenersMutex_;
    std::map<int, EventListener> listeners_;
    int nextToken_ = 1;
};
