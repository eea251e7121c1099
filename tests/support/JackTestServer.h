#pragma once

// A dummy JACK server of a test's own (48000 Hz, 256 frames), for tests that must control the server's
// life. It is always asked to quit first: a killed server leaves its entry in JACK's server registry,
// which holds only a few servers.

#include "JackClient.h"
#include "WaitFor.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class JackTestServer {
public:
    explicit JackTestServer(const std::string& suffix) : name_(suffix + "-" + std::to_string(getpid())) {
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~JackTestServer() { stop(); }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // A client of it, once it answers; none when it does not come up.
    std::shared_ptr<JackClient> connect(const std::string& clientName = {}) const {
        std::shared_ptr<JackClient> client;
        if (pid_ > 0) waitFor([&] { return bool(client = JackClient::open(name_, clientName)); });
        return client;
    }

    // Asks the server to quit; kills it when it has not after five seconds.
    void stop() {
        if (pid_ > 0 && kill(pid_, SIGTERM) == 0) {
            if (!waitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        pid_ = 0;
    }

private:
    std::string name_;
    pid_t pid_ = 0;
};
