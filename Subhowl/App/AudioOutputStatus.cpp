#include "AudioOutputStatus.h"

#include "DispatchQueue.h"
#include "JackAudioDevice.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "UIWindowHost.h"

#include <cstdio>
#include <fstream>

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// How to start a server on this machine.
std::string serverAdvice(bool playbackDevice) {
    return playbackDevice ? "jackd -d alsa for the sound card"
                          : "jackd -d dummy: this machine has no sound card that plays, so nothing reaches a speaker";
}

}  // namespace

AudioOutputStatus::Reporter AudioOutputStatus::standardReporter() {
    return {[](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
            [](const std::string& title) {
                if (auto window = UIApplication::shared().keyWindow())
                    if (auto* host = UIWindowHost::hostOf(*window)) host->setTitle(title);
            }};
}

std::string AudioOutputStatus::noServerLine(bool playbackDevice) {
    return "subhowl: no JACK server is running, so the app is silent. Start one (" + serverAdvice(playbackDevice) +
           ") and the app plays on it; on a PipeWire desktop, open the app with pw-jack subhowl instead.";
}

std::string AudioOutputStatus::serverGoneLine(bool playbackDevice) {
    return "subhowl: the JACK server went away, so the app is silent now. Start a server (" +
           serverAdvice(playbackDevice) + ") and the app plays on it again.";
}

std::string AudioOutputStatus::noServerLine() { return noServerLine(playbackDevicePresent()); }

std::string AudioOutputStatus::serverGoneLine() { return serverGoneLine(playbackDevicePresent()); }

std::string AudioOutputStatus::serverFoundLine() { return "subhowl: a JACK server is running now, so the app plays on it."; }

bool AudioOutputStatus::playbackDevicePresent(const std::string& pcmList) {
    // Each device is a line "CC-DD: id : name : playback N : capture N", naming only the directions it has. A card
    // with none (a MIDI keyboard's) lists no line at all.
    std::ifstream in(pcmList);
    std::string line;
    while (std::getline(in, line))
        if (line.find(": playback ") != std::string::npos) return true;
    return false;
}

AudioOutputStatus::AudioOutputStatus(std::shared_ptr<AudioDevice> device, Reporter reporter,
                                     SilenceChanged silenceChanged)
    : state_(std::make_shared<State>()) {
    state_->device = std::move(device);
    state_->reporter = std::move(reporter);
    state_->silenceChanged = std::move(silenceChanged);
    auto jack = std::dynamic_pointer_cast<JackAudioDevice>(state_->device);
    if (!jack) {
        state_->becomeSilent(noServerLine());
        return;
    }
    // The device tells of a server gone, or of playing on one that started or came back, on JACK's threads; the
    // report waits for the main queue. The listener goes on first and the server is looked at after: a server that
    // went away before (while the app was still starting) is reported here, one that goes away later by the
    // listener, and the silent flag keeps a server lost in between from being reported twice.
    std::weak_ptr<State> weak = state_;
    std::weak_ptr<JackAudioDevice> weakDevice = jack;
    listener_ = jack->addEventListener([weak, weakDevice](AudioDeviceEvent event, int) {
        if (event == AudioDeviceEvent::routeChanged) return;
        if (event == AudioDeviceEvent::restarted) {
            DispatchQueue::main().async([weak] {
                if (auto state = weak.lock(); state && state->silent) state->playAgain();
            });
            return;
        }
        auto device = weakDevice.lock();
        if (!device || device->hasServer()) return;
        DispatchQueue::main().async([weak] {
            auto state = weak.lock();
            if (state && !state->silent) state->becomeSilent(serverGoneLine());
        });
    });
    if (!jack->hasServer()) state_->becomeSilent(jack->jackClient() ? serverGoneLine() : noServerLine());
}

void AudioOutputStatus::State::becomeSilent(const std::string& line) {
    silent = true;
    reporter.printLine(line);
    reporter.setTitle(silentTitle);
    if (silenceChanged) silenceChanged(true);
}

void AudioOutputStatus::State::playAgain() {
    silent = false;
    reporter.printLine(serverFoundLine());
    reportPlaying();
    reporter.setTitle(playingTitle);
    if (silenceChanged) silenceChanged(false);
}

AudioOutputStatus::~AudioOutputStatus() {
    if (listener_ && state_->device) state_->device->removeEventListener(listener_);
}

void AudioOutputStatus::reportPlaying() const {
    if (!state_->silent) state_->reportPlaying();
}

void AudioOutputStatus::State::reportPlaying() const {
    auto jack = std::dynamic_pointer_cast<JackAudioDevice>(device);
    if (!jack) return;
    const auto own = jack->outputPortNames();
    if (own.empty()) return;
    std::vector<std::string> connected;
    for (const auto& port : jack->outputPorts())
        connected.insert(connected.end(), port.channels.begin(), port.channels.end());
    std::string line = "subhowl: playing on JACK at " + std::to_string(int(jack->sampleRate())) + " Hz from " + joined(own);
    line += connected.empty() ? " (connect them to your outputs with any JACK patchbay)"
                              : " (connected to " + joined(connected) + ")";
    reporter.printLine(line);
}
