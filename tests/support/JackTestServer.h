#pragma once

// A dummy JACK server of a test's own (48000 Hz, 256 frames), for tests that must control the server's
// life. It is always asked to quit first: a killed server leaves its entry in JACK's server registry,
// which holds only a few servers.

#include "JackClient.h"
#include "SpawnedProcess.h"
#include "WaitFor.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JackTestServer {
public:
    // `messagesFile`: where the server's messages go (none: nowhere).
    explicit JackTestServer(const std::string& suffix, const std::string& messagesFile = {})
        : name_(suffix + "-" + std::to_string(getpid())) {
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        process_.emplace(std::vector<std::string>{"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000",
                                                  "-p", "256"},
                         SpawnedProcess::Options{.environment = std::nullopt, .inputHeldOpen = false,
                                                 .errorsToNull = messagesFile.empty(), .errorsToFile = messagesFile});
    }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    const std::string& name() const { return name_; }

    // A client of it, once it answers; none when it does not come up.
    std::shared_ptr<JackClient> connect(const std::string& clientName = {}) const {
        std::shared_ptr<JackClient> client;
        if (process_->started()) waitFor([&] { return bool(client = JackClient::open(name_, clientName)); });
        return client;
    }

    // Asks the server to quit; kills it when it has not after five seconds.
    void stop() { process_->stop(); }

private:
    std::string name_;
    std::optional<SpawnedProcess> process_;
};

// Points JACK at a server of this name (one not started yet, as a rule) for the length of a test.
class JackServerNamed {
public:
    explicit JackServerNamed(const std::string& name) {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) saved_ = old;
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    ~JackServerNamed() {
        if (saved_) setenv("JACK_DEFAULT_SERVER", saved_->c_str(), 1);
        else unsetenv("JACK_DEFAULT_SERVER");
    }
    JackServerNamed(const JackServerNamed&) = delete;
    JackServerNamed& operator=(const JackServerNamed&) = delete;

private:
    std::optional<std::string> saved_;
};
