#pragma once

// Another client of a JACK server, registering and unregistering ports on a thread of its own while it lives, so
// that every other client keeps hearing of port changes.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class JackPortChurner {
public:
    // `serverName` empty: the server JACK_DEFAULT_SERVER names. `portType`: JACK_DEFAULT_AUDIO_TYPE or _MIDI_TYPE.
    explicit JackPortChurner(const std::string& serverName = {}, const char* portType = JACK_DEFAULT_AUDIO_TYPE) {
        jack_status_t status{};
        client_ = serverName.empty()
                      ? jack_client_open("subhowl-port-churn", JackNoStartServer, &status)
                      : jack_client_open("subhowl-port-churn", jack_options_t(JackNoStartServer | JackServerName),
                                         &status, serverName.c_str());
        if (!client_) return;
        jack_activate(client_);
        thread_ = std::thread([this, portType] {
            for (unsigned round = 0; !stop_; ++round) {
                const std::string name = "churn" + std::to_string(round % 8);
                jack_port_t* port = jack_port_register(client_, name.c_str(), portType,
                                                       round % 2 ? JackPortIsInput : JackPortIsOutput, 0);
                if (port) {
                    ++changes_;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    jack_port_unregister(client_, port);
                }
            }
        });
    }
    ~JackPortChurner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (client_) jack_client_close(client_);
    }
    JackPortChurner(const JackPortChurner&) = delete;
    JackPortChurner& operator=(const JackPortChurner&) = delete;

    bool running() const { return client_ != nullptr; }
    unsigned changes() const { return changes_; }

private:
    jack_client_t* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> changes_{0};
};
