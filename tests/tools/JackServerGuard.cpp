#include "JackServerGuard.h"

#include "JackServerRegistry.h"
#include "WaitFor.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;

// How long a server taking a dead entry over is given to take it.
constexpr auto kTakeOverLimit = 10s;
// How long a server another program started is given to quit when asked, and then to be reaped.
constexpr auto kStopLimit = 30s;
constexpr int kGiveBackAttempts = 3;

volatile std::sig_atomic_t finishAsked = 0;
void askToFinish(int) { finishAsked = 1; }

// Whether the process is a JACK server (running, or ended and not reaped yet).
bool isJackd(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "jackd";
}

}  // namespace

JackServerGuard::JackServerGuard(std::string name, std::string messagesFile, std::vector<std::string> driverOptions)
    : name_(std::move(name)), messagesFile_(std::move(messagesFile)), driverOptions_(std::move(driverOptions)) {}

int JackServerGuard::serve(pid_t owner) { return guard(owner, true); }

int JackServerGuard::watch(pid_t owner) { return guard(owner, false); }

int JackServerGuard::guard(pid_t owner, bool startsServer) {
    std::signal(SIGPIPE, SIG_IGN);  // an owner gone while it is told something
    struct sigaction finishing {};
    finishing.sa_handler = askToFinish;  // without SA_RESTART: a wait ends at once
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &finishing, nullptr);
    watchOwner(owner);

    if (!startsServer) {
        say("watching");
    } else {
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        server_.emplace(name_, driverOptions_, messagesFile_);
        if (server_->pid() > 0) {
            say("started " + std::to_string(server_->pid()));
        } else {
            ended_ = server_->ended();
            say("ended " + ended_);
        }
    }
    while (!finishing_ && !finishAsked && !ownerEnded() && takeInput(50)) noteEnding();

    const Finish outcome = finish();
    say(outcome == Finish::clean ? "done clean" : outcome == Finish::givenBack ? "done given back" : "done lost");
    return outcome == Finish::lost ? 2 : 0;
}

// A process descriptor of the owner reads as ready once the owner has ended.
void JackServerGuard::watchOwner(pid_t owner) {
    owner_ = owner;
    ownerWatch_ = int(syscall(SYS_pidfd_open, owner, 0));
}

bool JackServerGuard::ownerEnded() const {
    if (ownerWatch_ >= 0) {
        pollfd watch{ownerWatch_, POLLIN, 0};
        return poll(&watch, 1, 0) > 0;
    }
    return !JackServerRegistry::processRuns(owner_);
}

bool JackServerGuard::takeInput(int milliseconds) {
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, milliseconds) <= 0) return true;  // nothing yet, or a signal (seen by the caller)
    char buffer[256];
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) return got < 0 && errno == EINTR;
    input_.append(buffer, std::size_t(got));
    for (std::size_t end; !finishing_ && (end = input_.find('\n')) != std::string::npos;) {
        const std::string command = input_.substr(0, end);
        input_.erase(0, end + 1);
        handle(command);
    }
    return true;
}

void JackServerGuard::handle(const std::string& command) {
    if (command == "stop") {
        noteEnding();
        if (server_ && ended_.empty()) ended_ = server_->stop();
        say("stopped " + ended_);
    } else if (command == "finish") {
        finishing_ = true;
    }
}

void JackServerGuard::noteEnding() {
    if (!server_ || !ended_.empty() || server_->running()) return;
    ended_ = server_->ended();
    ranUntilAsked_ = false;
    say("ended " + ended_);
}

// Watching: the server that holds the name, when it still runs, is asked to quit and killed past the limit, and then
// waited for until it is gone altogether, reaped by whoever is its parent (JACK counts an ended server that nobody
// reaped as running, and no other server may take its name meanwhile). Only a jackd is ended: the process of a
// name left behind may since be another program's.
void JackServerGuard::endServerHoldingTheName() {
    const auto entry = JackServerRegistry::entryOf(name_);
    if (!entry || entry->pid <= 0 || !isJackd(entry->pid)) return;
    const pid_t server = entry->pid;
    if (JackServerRegistry::processRuns(server)) {
        std::fprintf(stderr, "jackd %s (%d) still ran as its owner finished: it is asked to quit\n", name_.c_str(),
                     int(server));
        kill(server, SIGTERM);
        if (!waitFor([&] { return !JackServerRegistry::processRuns(server); }, kStopLimit)) kill(server, SIGKILL);
    }
    waitFor([&] { return !isJackd(server); }, kStopLimit);
}

JackServerGuard::Finish JackServerGuard::finish() {
    if (server_ && ended_.empty()) ended_ = server_->stop();
    if (!server_) endServerHoldingTheName();
    if (!JackServerRegistry::readable()) {
        // Nothing tells whether an entry was left: only a server that died may have left one.
        return ended_.rfind("exit ", 0) == 0 ? Finish::clean : Finish::lost;
    }
    if (!JackServerRegistry::holdsDeadEntry(name_)) return Finish::clean;
    if (server_)
        std::fprintf(stderr, "jackd %s did not quit cleanly (%s%s): its name goes back to JACK's registry\n",
                     name_.c_str(), ended_.c_str(), ranUntilAsked_ ? "" : ", before it was asked to");
    else
        std::fprintf(stderr, "a jackd %s died holding its name: the name goes back to JACK's registry\n",
                     name_.c_str());
    return giveBackName(name_, driverOptions_) ? Finish::givenBack : Finish::lost;
}

// A server of the name takes the dead entry over as it starts (the registry then names its process) and, asked to
// quit, takes the name out.
bool JackServerGuard::giveBackName(const std::string& name, const std::vector<std::string>& driverOptions) {
    for (int attempt = 0; attempt < kGiveBackAttempts; ++attempt) {
        if (!JackServerRegistry::holdsDeadEntry(name)) return true;
        JackServerProcess heir(name, driverOptions, "/dev/null");
        if (heir.pid() <= 0) return false;
        waitFor([&] {
            const auto entry = JackServerRegistry::entryOf(name);
            return (entry && entry->pid == heir.pid()) || !heir.running();
        }, kTakeOverLimit);
        heir.stop();
    }
    return !JackServerRegistry::holdsDeadEntry(name);
}

void JackServerGuard::say(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(1, text.data(), text.size());
}
