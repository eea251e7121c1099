#pragma once

// A dummy JACK server of a test's own (48000 Hz, 256 frames), for tests that must control the server's
// life. It is always asked to quit, and waited for: a server that is killed, or that dies as it quits, leaves its
// entry in JACK's server registry, which holds eight servers for the whole machine.

#include "JackClient.h"
#include "SpawnedProcess.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class JackTestServer {
public:
    // `messagesFile`: where the server's messages go (none: a file of its own, kept while it runs).
    explicit JackTestServer(const std::string& suffix, const std::string& messagesFile = {})
        : name_(suffix + "-" + std::to_string(getpid())),
          messagesFile_(messagesFile.empty() ? ownMessagesFile(name_) : std::filesystem::path(messagesFile)),
          ownMessagesFile_(messagesFile.empty()) {
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        process_.emplace(arguments(), SpawnedProcess::Options{.environment = std::nullopt, .inputHeldOpen = false,
                                                              .errorsToNull = false,
                                                              .errorsToFile = messagesFile_.string()});
    }
    // A server that died on its way out, or before, has its entry in JACK's registry given back here, once the
    // test's own clients and programs are gone (a server of its name started meanwhile would meet them).
    ~JackTestServer() {
        stop();
        if (diedUncleanly_) giveBackName();
        if (ownMessagesFile_) std::filesystem::remove(messagesFile_);
    }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    const std::string& name() const { return name_; }

    // A client of it, once it answers; none when it does not come up. A server that ended at once (JACK's registry
    // full, a name taken) fails the test there and then, with what it said.
    std::shared_ptr<JackClient> connect(const std::string& clientName = {}) {
        std::shared_ptr<JackClient> client;
        if (!process_->started()) {
            ADD_FAILURE() << "jackd could not be started";
            return client;
        }
        waitFor([&] { return bool(client = JackClient::open(name_, clientName)) || !process_->running(); });
        if (!client && !process_->running()) {
            ADD_FAILURE() << "jackd " << name_ << " ended at once:\n" << messages();
            neverRan_ = true;
        }
        return client;
    }

    // Asks the server to quit and waits until it has. The process's shared client, when it is one of this server's,
    // is held until then: a client that closes while its server is quitting can make the server die on the way (of
    // a broken pipe), before it takes its name out of JACK's registry.
    void stop() {
        if (stopped_ || !process_->started()) return;
        stopped_ = true;
        std::optional<int> ended;
        if (process_->running()) {
            auto held = JackClient::sharedIfOpen();
            if (held && held->serverName() != name_) held.reset();
            ended = process_->stop(std::chrono::seconds(30));
        } else {
            ended = process_->endedOnItsOwn();
        }
        if (ended == 0 || neverRan_) return;
        std::cerr << "jackd " << name_ << " did not quit cleanly (" << (ended ? describe(*ended) : "killed")
                  << "): its name goes back to JACK's registry as the test ends\n";
        diedUncleanly_ = true;
    }

    // What the server has said so far.
    std::string messages() const {
        std::ifstream in(messagesFile_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::vector<std::string> arguments() const {
        return {"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"};
    }

    // A server of the same name takes a dead one's entry over; asked to quit, it gives the entry back.
    void giveBackName() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SpawnedProcess heir(arguments(), SpawnedProcess::Options{.environment = std::nullopt,
                                                                     .inputHeldOpen = false, .errorsToNull = true});
            const bool answered = waitFor([&] { return JackClient::open(name_, "heir") || !heir.running(); },
                                          std::chrono::seconds(10));
            if (answered && heir.running() && heir.stop(std::chrono::seconds(30)) == 0) return;
        }
        ADD_FAILURE() << "jackd " << name_ << " left its entry in JACK's server registry:\n" << messages();
    }

    static std::string describe(int ended) {
        return ended < 0 ? "signal " + std::to_string(-ended) : "status " + std::to_string(ended);
    }
    static std::filesystem::path ownMessagesFile(std::string name) {
        std::replace(name.begin(), name.end(), '/', '_');
        return std::filesystem::temp_directory_path() / ("jackd-" + name + ".log");
    }

    std::string name_;
    std::filesystem::path messagesFile_;
    bool ownMessagesFile_;
    bool neverRan_ = false;  // ended at once, as connect told: it holds no entry
    bool stopped_ = false;
    bool diedUncleanly_ = false;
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
