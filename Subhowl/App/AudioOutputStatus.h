#pragma once

#include <functional>
#include <memory>
#include <string>

class AudioDevice;

// Tells the player where the app's sound goes. On JACK: one line naming the rate and the app's ports with what
// they are connected to. With no JACK server to play on (none at start, or the server went away): one line
// saying the app is silent and how to start a server, and "silent" in the window's title. Lines go to stderr,
// the title to the key window's host, unless the reporter says otherwise. Main thread; a server that goes away
// is reported on the main queue.
class AudioOutputStatus {
public:
    struct Reporter {
        std::function<void(const std::string& line)> printLine;
        std::function<void(const std::string& title)> setTitle;
    };
    static Reporter standardReporter();

    static constexpr const char* silentTitle = "Subhowl (silent: no JACK server)";
    static std::string noServerLine();
    static std::string serverGoneLine();

    // Reports the device as it is now, then watches it.
    explicit AudioOutputStatus(std::shared_ptr<AudioDevice> device, Reporter reporter = standardReporter());
    ~AudioOutputStatus();
    AudioOutputStatus(const AudioOutputStatus&) = delete;
    AudioOutputStatus& operator=(const AudioOutputStatus&) = delete;

    bool isSilent() const { return state_->silent; }
    // The ports and connections, once the device has started.
    void reportPlaying() const;

private:
    struct State {
        Reporter reporter;
        bool silent = false;
    };
    std::shared_ptr<AudioDevice> device_;
    std::shared_ptr<State> state_;
    int listener_ = 0;
};
