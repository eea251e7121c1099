#pragma once

// A program a test starts beside itself (a host, a guard of a JACK server): its output to /dev/null, to a file or
// to a pipe the test reads a line at a time, its input from /dev/null or from a pipe the test holds open (a program
// that reads commands ends when its input does), its errors to the test's own, to /dev/null, to a file or with its
// output. The test's ends of the pipes are closed in any program it starts later. Asked to end (SIGTERM) when the
// test lets it go, killed when it has not ended after five seconds.

#include "WaitFor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class SpawnedProcess {
public:
    struct Options {
        std::optional<std::vector<std::string>> environment;  // the test's own when none
        bool inputHeldOpen = false;
        bool errorsToNull = false;
        std::string errorsToFile = {};  // when not empty, and errorsToNull is not set: what it writes to stderr
        bool outputToPipe = false;
        std::string outputToFile = {};  // when not empty, and the output is not piped: what it writes to stdout
        bool errorsToOutput = false;    // its errors go where its output goes
    };

    // Its errors go to `errorsToFile` (else the options' file) when one is named and they are not dropped.
    SpawnedProcess(std::vector<std::string> args, const Options& options, std::string errorsToFile = {}) {
        if (errorsToFile.empty()) errorsToFile = options.errorsToFile;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = options.environment.value_or(std::vector<std::string>{});
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2] = {-1, -1}, out[2] = {-1, -1};
        if (options.inputHeldOpen && pipe2(fds, O_CLOEXEC) != 0) return;
        if (options.outputToPipe && pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (options.inputHeldOpen) {
            posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
            posix_spawn_file_actions_addclose(&actions, fds[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        if (options.outputToPipe)
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        else if (!options.outputToFile.empty())
            posix_spawn_file_actions_addopen(&actions, 1, options.outputToFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (options.errorsToOutput)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else if (options.errorsToNull)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        else if (!errorsToFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errorsToFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The program as it would run anywhere else: signals its starter catches, ignores or blocks at their defaults.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(),
                         options.environment ? envp.data() : environ) != 0)
            pid_ = 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (options.inputHeldOpen) {
            close(fds[0]);
            input_ = fds[1];
        }
        if (options.outputToPipe) {
            close(out[1]);
            output_ = out[0];
        }
    }
    ~SpawnedProcess() {
        stop();
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
    }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Its process while it has not been found ended; 0 after.
    pid_t pid() const { return pid_; }

    // Writes to its input (held open); whether all of it went. Input nobody reads any more is not written (it would
    // end the test with SIGPIPE).
    bool writeInput(const std::string& text) const {
        pollfd reader{input_, POLLOUT, 0};
        if (input_ < 0 || poll(&reader, 1, 0) < 0 || (reader.revents & POLLERR)) return false;
        return write(input_, text.data(), text.size()) == ssize_t(text.size());
    }
    // The next line of its output (piped), without its line end, once it came within the limit; none when the output
    // ended or the limit passed first (see outputEnded).
    std::optional<std::string> readLine(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto end = outputText_.find('\n'); end != std::string::npos) {
                std::string line = outputText_.substr(0, end);
                outputText_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (output_ < 0 || outputEnded_ || left.count() < 0) return std::nullopt;
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, int(std::min<std::chrono::milliseconds::rep>(left.count(), 50))) <= 0) continue;
            char buffer[512];
            const ssize_t got = read(output_, buffer, sizeof buffer);
            if (got > 0) outputText_.append(buffer, std::size_t(got));
            else outputEnded_ = got == 0 || errno != EINTR;
        }
    }
    // Whether its piped output ended (every process holding it closed it), as readLine found.
    bool outputEnded() const { return outputEnded_; }
    // Whether it still runs (one that ended is reaped here).
    bool running() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            endedOnItsOwn_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        return pid_ > 0;
    }
    // How it ended before it was asked to, as running() found it: its exit status, or minus the signal that ended it.
    std::optional<int> endedOnItsOwn() const { return endedOnItsOwn_; }

    // The exit status once it ended within the limit (-1: ended by a signal), also when running() found it ended;
    // none while it runs on.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        std::optional<int> result;
        if (pid_ <= 0) {
            if (endedOnItsOwn_) result = std::max(*endedOnItsOwn_, -1);
            return result;
        }
        waitFor([&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = 0;
            return true;
        }, limit);
        return result;
    }

    // Asks it to end and waits for it as long as `patience`; kills it after that. How it ended when asked: its exit
    // status, or minus the signal that ended it; none when it had to be killed (or was not running).
    std::optional<int> stop(std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        std::optional<int> ended;
        int status = 0;
        if (pid_ > 0 && kill(pid_, SIGTERM) == 0) {
            if (waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, patience)) {
                ended = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            } else {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        pid_ = 0;
        return ended;
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string outputText_;
    bool outputEnded_ = false;
    std::optional<int> endedOnItsOwn_;
};
