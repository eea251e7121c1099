#include "JackSparePorts.h"

#include <jack/midiport.h>

#include <cstring>

jack_port_t* JackSparePorts::take(jack_client_t* client, const std::string& shortName, const char* type,
                                  unsigned long flags) {
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
        jack_port_t* port = *it;
        if (std::strcmp(jack_port_type(port), type) != 0 || (unsigned long)jack_port_flags(port) != flags) continue;
        if (jack_port_rename(client, port, shortName.c_str()) != 0) continue;
        spares_.erase(it);
        stopSilencing(port);
        jack_port_disconnect(client, port);  // whoever connected the spare meanwhile: a new port has no connections
        return port;
    }
    return jack_port_register(client, shortName.c_str(), type, flags, 0);
}

void JackSparePorts::keep(jack_client_t* client, jack_port_t* port) {
    jack_port_disconnect(client, port);
    // Its old name goes free for whoever asks for it next; a spare that cannot be renamed keeps it.
    jack_port_rename(client, port, spareName(client).c_str());
    spares_.push_back(port);
    if (!(jack_port_flags(port) & JackPortIsOutput)) return;
    for (auto& slot : silenced_) {
        jack_port_t* empty = nullptr;
        if (slot.compare_exchange_strong(empty, port)) return;
    }
    // Every slot taken: it stays disconnected, and plays its last buffer only to whoever connects it again.
}

void JackSparePorts::silence(jack_nframes_t frames) noexcept {
    for (auto& slot : silenced_) {
        jack_port_t* port = slot.load(std::memory_order_acquire);
        if (!port) continue;
        void* buffer = jack_port_get_buffer(port, frames);
        if (!buffer) continue;
        if (std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) == 0) jack_midi_clear_buffer(buffer);
        else std::memset(buffer, 0, frames * sizeof(jack_default_audio_sample_t));
    }
}

void JackSparePorts::forget() {
    spares_.clear();
    for (auto& slot : silenced_) slot.store(nullptr);
}

std::string JackSparePorts::spareName(jack_client_t* client) const {
    const std::string prefix = std::string(jack_get_client_name(client)) + ":";
    for (int n = 1;; ++n) {
        std::string name = "spare_" + std::to_string(n);
        if (!jack_port_by_name(client, (prefix + name).c_str())) return name;
    }
}

void JackSparePorts::stopSilencing(jack_port_t* port) {
    for (auto& slot : silenced_) {
        jack_port_t* expected = port;
        slot.compare_exchange_strong(expected, nullptr);
    }
}
