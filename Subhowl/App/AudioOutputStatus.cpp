#include "AudioOutputStatus.h"

#include "DispatchQueue.h"
#include "JackAudioDevice.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "UIWindowHost.h"

#include <cstdio>

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

}  // namespace

AudioOutputStatus::Reporter AudioOutputStatus::standardReporter() {
    return {[](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
            [](const std::string& title) {
                if (auto window = UIApplication::shared().keyWindow())
                    if (auto* host = UIWindowHost::hostOf(*window)) host->setTitle(title);
            }};
}

std::string AudioOutputStatus::noServerLine() {
    return "subhowl: no JACK server is running, so the app is silent. Start one (jackd -d alsa for the sound card, "
           "or pw-jack subhowl on a PipeWire desktop) and open the app again.";
}

std::string AudioOutputStatus::serverGoneLine() {
    return "subhowl: the JACK server went away, so the app is silent now. Start a server (jackd -d alsa) and open "
           "the app again.";
}

AudioOutputStatus::AudioOutputStatus(std::shared_ptr<AudioDevice> device, Reporter reporter)
    : device_(std::move(device)), state_(std::make_shared<State>()) {
    state_->reporter = std::move(reporter);
    auto jack = std::dynamic_pointer_cast<JackAudioDevice>(device_);
    if (!jack) {
        state_->silent = true;
        state_->reporter.printLine(noServerLine());
        state_->reporter.setTitle(silentTitle);
        return;
    }
    // The device tells of a server gone on JACK's worker thread; the report waits for the main queue.
    std::weak_ptr<State> weak = state_;
    std::weak_ptr<JackAudioDevice> weakDevice = jack;
    listener_ = jack->addEventListener([weak, weakDevice](AudioDeviceEvent event, int) {
        if (event == AudioDeviceEvent::routeChanged) return;
        auto device = weakDevice.lock();
        if (!device || device->jackClient()->alive()) return;
        DispatchQueue::main().async([weak] {
            auto state = weak.lock();
            if (!state || state->silent) return;
            state->silent = true;
            state->reporter.printLine(serverGoneLine());
            state->reporter.setTitle(silentTitle);
        });
    });
}

AudioOutputStatus::~AudioOutputStatus() {
    if (listener_ && device_) device_->removeEventListener(listener_);
}

void AudioOutputStatus::reportPlaying() const {
    auto jack = std::dynamic_pointer_cast<JackAudioDevice>(device_);
    if (!jack || state_->silent) return;
    const auto own = jack->outputPortNames();
    if (own.empty()) return;
    std::vector<std::string> connected;
    for (const auto& port : jack->outputPorts())
        connected.insert(connected.end(), port.channels.begin(), port.channels.end());
    std::string line = "subhowl: playing on JACK at " + std::to_string(int(jack->sampleRate())) + " Hz from " + joined(own);
    line += connected.empty() ? " (connect them to your outputs with any JACK patchbay)"
                              : " (connected to " + joined(connected) + ")";
    state_->reporter.printLine(line);
}
