#pragma once

#include "AVAudioSession.h"
#include "AudioDevice.h"

#include <memory>

// Makes the audio session report an engine's device: its rate and cycle length, the system ports the
// route plays to and records from, and the device's route changes as the session's route-change
// notification (posted on the thread that noticed the change, never the render thread). Made by the
// engine with its device; while it lives, the session follows that device.
class AVAudioSessionDeviceLink {
public:
    // Reports the device at once (without a notification: the session takes the device over, the route
    // did not change under a running engine).
    AVAudioSessionDeviceLink(std::shared_ptr<AudioDevice> device, std::shared_ptr<AVAudioSession> session);
    ~AVAudioSessionDeviceLink();
    AVAudioSessionDeviceLink(const AVAudioSessionDeviceLink&) = delete;
    AVAudioSessionDeviceLink& operator=(const AVAudioSessionDeviceLink&) = delete;

    // The device started: its rate, cycle and connections may differ from when it was made.
    void deviceStarted();

    // The session's view of the device's ports: outputs and inputs, without data sources.
    static AVAudioSessionRouteDescription routeOf(const AudioDevice& device);

private:
    static void report(const AudioDevice& device, AVAudioSession& session);

    std::shared_ptr<AudioDevice> device_;
    std::shared_ptr<AVAudioSession> session_;
    int listener_ = 0;
};
