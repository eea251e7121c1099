#pragma once

// Another client of a JACK server that notes which ports of one client were unregistered while it listened: each
// of that client's ports is noted by the name it was registered under (a port renamed later keeps its id), and
// counted when the server says it was unregistered. A client that closes unregisters all of its ports: look
// before it does.

#include <jack/jack.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class JackUnregisteredPorts {
public:
    // `serverName` empty: the server JACK_DEFAULT_SERVER names.
    JackUnregisteredPorts(const std::string& serverName, const std::string& watchedClient)
        : prefix_(watchedClient + ":") {
        jack_status_t status{};
        client_ = serverName.empty()
                      ? jack_client_open("port-watch", JackNoStartServer, &status)
                      : jack_client_open("port-watch", jack_options_t(JackNoStartServer | JackServerName), &status,
                                         serverName.c_str());
        if (!client_) return;
        jack_set_port_registration_callback(client_, heard, this);
        jack_activate(client_);
    }
    ~JackUnregisteredPorts() {
        if (client_) jack_client_close(client_);
    }
    JackUnregisteredPorts(const JackUnregisteredPorts&) = delete;
    JackUnregisteredPorts& operator=(const JackUnregisteredPorts&) = delete;

    bool listening() const { return client_ != nullptr; }
    std::vector<std::string> unregistered() const {
        std::lock_guard lock(mutex_);
        return unregistered_;
    }

private:
    // On libjack's notification thread.
    static void heard(jack_port_id_t id, int registered, void* arg) {
        auto* self = static_cast<JackUnregisteredPorts*>(arg);
        std::lock_guard lock(self->mutex_);
        if (registered) {
            const jack_port_t* port = jack_port_by_id(self->client_, id);
            const char* name = port ? jack_port_name(port) : nullptr;
            if (name && std::string(name).rfind(self->prefix_, 0) == 0) self->watched_[id] = name;
            else self->watched_.erase(id);
        } else if (auto it = self->watched_.find(id); it != self->watched_.end()) {
            self->unregistered_.push_back(it->second);
            self->watched_.erase(it);
        }
    }

    std::string prefix_;
    jack_client_t* client_ = nullptr;
    mutable std::mutex mutex_;
    std::map<jack_port_id_t, std::string> watched_;
    std::vector<std::string> unregistered_;
};
