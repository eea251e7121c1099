#pragma once

#include <functional>
#include <memory>
#include <string>

class AudioDevice;

// Tells the player where the app's sound goes. On JACK: one line naming the rate and the app's ports with what
// they are connected to. With no JACK server to play on (none at start, or the server went away): one line
// saying the app is silent and how to start a server, "silent" in the window's title, and the owner is told so
// that the window can show it too. When a server starts, or one that went away comes back, and the device plays
// on it, a line says so, with where it plays, and the title is the app's again. Lines go to stderr, the title to
// the key window's host, unless the reporter says otherwise. Main thread; what the device tells on its threads is
// reported on the main queue.
class AudioOutputStatus {
public:
    struct Reporter {
        std::function<void(const std::string& line)> printLine;
        std::function<void(const std::string& title)> setTitle;
    };
    static Reporter standardReporter();
    // Called with true when the app falls silent, false when it plays again.
    using SilenceChanged = std::function<void(bool silent)>;

    static constexpr const char* playingTitle = "Subhowl";
    static constexpr const char* silentTitle = "Subhowl (silent: no JACK server)";
    // The advice names the sound card's driver where the machine has a device that plays, else the dummy driver;
    // without an argument, as this machine is.
    static std::string noServerLine();
    static std::string noServerLine(bool playbackDevice);
    static std::string serverGoneLine();
    static std::string serverGoneLine(bool playbackDevice);
    static std::string serverFoundLine();
    // Whether the machine has a sound device that plays: the kernel's list of PCM devices names one with playback
    // (as the scripts that start a server decide between the sound card and the dummy driver).
    static bool playbackDevicePresent(const std::string& pcmList = "/proc/asound/pcm");

    // Reports the device as it is now, then watches it.
    AudioOutputStatus(std::shared_ptr<AudioDevice> device, Reporter reporter = standardReporter(),
                      SilenceChanged silenceChanged = {});
    ~AudioOutputStatus();
    AudioOutputStatus(const AudioOutputStatus&) = delete;
    AudioOutputStatus& operator=(const AudioOutputStatus&) = delete;

    bool isSilent() const { return state_->silent; }
    // The ports and connections, once the device has started.
    void reportPlaying() const;

private:
    struct State {
        std::shared_ptr<AudioDevice> device;
        Reporter reporter;
        SilenceChanged silenceChanged;
        bool silent = false;
        void becomeSilent(const std::string& line);
        void playAgain();
        void reportPlaying() const;
    };
    std::shared_ptr<State> state_;
    int listener_ = 0;
};
