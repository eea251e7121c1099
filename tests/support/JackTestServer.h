#pragma once

// A dummy JACK server of a test's own (48000 Hz, 256 frames), for tests that must control the server's life. It
// runs under the tests' server guard (jack_test_server, see tests/tools/JackServerGuard.h), in a process of its
// own: however the test ends, even killed outright, the server is asked to quit and waited for, and a server that
// died holding its entry in JACK's registry (eight for the whole machine) has its name given back.

#include "BuildTreePaths.h"
#include "JackClient.h"
#include "SpawnedProcess.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

class JackTestServer {
public:
    // `messagesFile`: where the server's messages go (none: a file of its own, kept while it runs).
    explicit JackTestServer(const std::string& suffix, const std::string& messagesFile = {})
        : name_(suffix + "-" + std::to_string(getpid())),
          messagesFile_(messagesFile.empty() ? ownMessagesFile(name_) : std::filesystem::path(messagesFile)),
          ownMessagesFile_(messagesFile.empty()),
          guard_({SX_JACK_TEST_SERVER, "serve", name_, messagesFile_.string()},
                 SpawnedProcess::Options{.environment = std::nullopt, .inputHeldOpen = true, .errorsToNull = false,
                                         .errorsToFile = {}, .outputToPipe = true}) {
        guard_.waitForExit(kGuardLimit);  // the process started hands over to the guard at once
        if (!take([&] { return pid_ > 0 || ended_; }))
            ADD_FAILURE() << "the guard of jackd " << name_ << " said nothing (" << SX_JACK_TEST_SERVER << ")";
        endedAtOnce_ = pid_ == 0;
    }
    // The guard finishes: a server whose entry stays in JACK's registry fails the test.
    ~JackTestServer() {
        stop();
        guard_.writeInput("finish\n");
        if (!take([&] { return done_.has_value(); }))
            ADD_FAILURE() << "the guard of jackd " << name_ << " did not finish";
        else if (*done_ == "lost")
            ADD_FAILURE() << "jackd " << name_ << " left its entry in JACK's server registry:\n" << messages();
        if (ownMessagesFile_) std::filesystem::remove(messagesFile_);
    }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    const std::string& name() const { return name_; }
    // The server's process; 0 when jackd could not be run.
    pid_t pid() const { return pid_; }

    // A client of it, once it answers; none when it does not come up, which fails the test with what the server said:
    // at once when it ended (JACK's registry full, a name taken), else once it has not answered in time.
    std::shared_ptr<JackClient> connect(const std::string& clientName = {}) {
        std::shared_ptr<JackClient> client;
        if (pid_ == 0) {
            ADD_FAILURE() << "jackd could not be started";
            return client;
        }
        waitFor([&] {
            take([&] { return ended_.has_value(); }, std::chrono::milliseconds(0));
            return bool(client = JackClient::open(name_, clientName)) || ended_.has_value();
        });
        if (!client && ended_) {
            ADD_FAILURE() << "jackd " << name_ << " ended at once (" << *ended_ << "):\n" << messages();
            endedAtOnce_ = true;
        } else if (!client) {
            ADD_FAILURE() << "jackd " << name_ << " (" << pid_ << ") never answered a client. What it said:\n"
                          << messages();
        }
        return client;
    }

    // Asks the server to quit and waits until it has. The process's shared client, when it is one of this server's,
    // is held until then: a client that closes while its server is quitting can make the server die on the way (of
    // a broken pipe), before it takes its name out of JACK's registry.
    void stop() {
        if (stopped_ || pid_ == 0) return;
        stopped_ = true;
        {
            auto held = JackClient::sharedIfOpen();
            if (held && held->serverName() != name_) held.reset();
            guard_.writeInput("stop\n");
            if (!take([&] { return stoppedHow_.has_value(); })) {
                ADD_FAILURE() << "the guard of jackd " << name_ << " did not stop it";
                return;
            }
        }
        if (*stoppedHow_ != "exit 0" && !endedAtOnce_)
            std::cerr << "jackd " << name_ << " did not quit cleanly (" << *stoppedHow_
                      << "): its guard gives its name back to JACK's registry as the test ends\n";
    }

    // What the server has said so far.
    std::string messages() const {
        std::ifstream in(messagesFile_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // Long enough for a server that must be killed after 30 s and a name given back after it.
    static constexpr std::chrono::milliseconds kGuardLimit = std::chrono::minutes(3);

    // Takes in what the guard says until `seen` holds (whether it did) or the limit passes.
    template <typename Seen>
    bool take(Seen seen, std::chrono::milliseconds limit = kGuardLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (seen()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const auto line = guard_.readLine(std::max(left, std::chrono::milliseconds(0)));
            if (!line) return seen();
            const auto said = [&](const char* word) {
                const std::string prefix = std::string(word) + " ";
                return line->rfind(prefix, 0) == 0 ? std::optional<std::string>(line->substr(prefix.size())) : std::nullopt;
            };
            if (const auto pid = said("started")) pid_ = std::atoi(pid->c_str());
            if (const auto how = said("ended")) ended_ = how;
            if (const auto how = said("stopped")) stoppedHow_ = how;
            if (const auto outcome = said("done")) done_ = outcome;
        }
    }

    static std::filesystem::path ownMessagesFile(std::string name) {
        std::replace(name.begin(), name.end(), '/', '_');
        return std::filesystem::temp_directory_path() / ("jackd-" + name + ".log");
    }

    std::string name_;
    std::filesystem::path messagesFile_;
    bool ownMessagesFile_;
    SpawnedProcess guard_;
    pid_t pid_ = 0;
    std::optional<std::string> ended_, stoppedHow_, done_;  // as the guard said
    bool endedAtOnce_ = false;  // as connect told: it holds no entry
    bool stopped_ = false;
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
