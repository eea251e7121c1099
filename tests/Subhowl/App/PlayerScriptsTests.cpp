// The scripts behind `make run` and `make play`, run by make with stand-ins for the app and for jalv, on the dummy
// driver whatever the machine has. In a terminal of their own, Ctrl-C reaches the player alone, which quits
// cleanly, so that make ends with 0. Without a terminal the player plays until the script is signalled. Whatever
// ends make ends the player. A server the scripts started ends with the last of them that plays on it; one the
// user started, or one another client still uses, is left running. And the Makefile configures a build once.
#include "BuildTreePaths.h"
#include "JackServerRegistry.h"
#include "JackTestServer.h"
#include "SpawnedProcess.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in, under the name of the player it stands for; it writes down its arguments (<name>.args, one a line),
// its process (<name>.pid) and the bundles its LV2_PATH holds (<name>.bundles, each resolved, one a line). As jalv,
// it reads them with lilv first, as jalv does, lilv's words going where jalv's would. PLAYER_MODE=play: plays as a JACK client named as the player's would be (the
// app's name, or the one given to jalv), says it is ready, and quits with 0 on Ctrl-C or SIGTERM; as the console
// jalv, it quits at once when its input is at its end, as jalv does. PLAYER_MODE=leave-a-client: starts another
// JACK client away from the terminal, then ends with 0, its quitting also written down in <dir>/questions.
constexpr const char* kStandInPlayer = R"(#!/usr/bin/env bash
name=$(basename "$0")
printf '%s\n' "$@" >"$PLAYER_DIR/$name.args"
echo $$ >"$PLAYER_DIR/$name.pid"
IFS=: read -ra lv2_folders <<<"${LV2_PATH:-}"
for folder in "${lv2_folders[@]}"; do
    for bundle in "$folder"/*; do [ -e "$bundle" ] && readlink -f "$bundle"; done
done >"$PLAYER_DIR/$name.bundles"
case $name in jalv*) lv2ls >/dev/null ;; esac
if [ "$PLAYER_MODE" = leave-a-client ]; then
    setsid jack_midi_dump </dev/null >/dev/null 2>&1 &
    echo $! >"$PLAYER_DIR/other-client.pid"
    for _ in $(seq 200); do
        jack_lsp 2>/dev/null | grep -q '^midi-monitor:' && { echo "player quit" | tee -a "$PLAYER_DIR/questions"; exit 0; }
        sleep 0.05
    done
    exit 1
fi
if [ "$name" = jalv ] && read -r -t 0 && ! read -r _; then
    echo "UI: None"
    echo "Exiting..."
    exit 0
fi
client=$name
while [ $# -gt 0 ]; do
    case "$1" in -n | --jack-name) client=$2; shift ;; --jack-name=*) client=${1#*=} ;; esac
    shift
done
jack_midi_dump "$client" >/dev/null 2>&1 &
dump=$!
quit() { kill "$dump" 2>/dev/null; wait "$dump" 2>/dev/null; echo "player quit"; exit 0; }
trap quit INT TERM
for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q "^$client:" && break; sleep 0.05; done
echo "player ready: $name"
while :; do sleep 0.05; done
)";

void writeExecutable(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::optional<pid_t> pidIn(const std::string& text, const std::regex& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, pattern)) return std::nullopt;
    return pid_t(std::stol(match[1]));
}

// Whether the process runs (one that ended but was not yet reaped counts as ended).
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return std::getline(stat, line) && line.find(") Z ") == std::string::npos;
}

// Whether the process is the program named, running or ended but still awaiting its parent.
bool isThere(pid_t pid, const std::string& program) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == program;
}

// Asks a process this test caused to start to end, when it is the program named and still runs, and waits until it
// is gone altogether: an ended server that awaits its parent (not this test) can still hold its name.
void stopIfRunning(std::optional<pid_t> pid, const std::string& program) {
    if (!pid || !isThere(*pid, program)) return;
    kill(*pid, SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !isThere(*pid, program); })) << program << " " << *pid << " stayed after SIGTERM";
}

// While it lives, this process adopts what the scripts leave behind as they end (a server that plays on for another
// script, a client of it), and reaps the servers and clients among them at once, as the scripts expect of whoever
// adopts them: none is left ended and unreaped (JACK counts such a server as running), and how each server ended is
// known. (A test's own server started meanwhile would have its guard adopted too, inside this process's tree.)
class Adoptions {
public:
    Adoptions() {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        reaper_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                reap();
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~Adoptions() {
        reaper_ = {};
        reap();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    Adoptions(const Adoptions&) = delete;
    Adoptions& operator=(const Adoptions&) = delete;

    // How each server reaped here ended ("exit 0" after a clean quit), by process.
    std::map<pid_t, std::string> serverEndings() const {
        std::lock_guard lock(mutex_);
        return serverEndings_;
    }

private:
    // Only what nothing here waits for: the programs this process starts itself are left to those that started
    // them.
    void reap() {
        std::error_code ignored;
        for (const auto& task : fs::directory_iterator("/proc/self/task", ignored)) {
            std::ifstream children(task.path() / "children");
            for (pid_t child = 0; children >> child;) {
                std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                std::string name;
                int status = 0;
                if (!std::getline(comm, name) || (name != "jackd" && name != "jack_midi_dump")) continue;
                if (JackServerRegistry::processRuns(child) || waitpid(child, &status, WNOHANG) != child) continue;
                if (name != "jackd") continue;
                std::lock_guard lock(mutex_);
                serverEndings_[child] = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                          : "signal " + std::to_string(WTERMSIG(status));
            }
        }
    }

    mutable std::mutex mutex_;
    std::map<pid_t, std::string> serverEndings_;
    std::jthread reaper_;
};

// The program's path on PATH, outside `skipped`; empty when there is none.
fs::path onPath(const std::string& program, const fs::path& skipped) {
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find(':', start), path.size());
        const fs::path candidate = fs::path(path.substr(start, end - start)) / program;
        if (candidate.parent_path() != skipped && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// What a command printed, its errors with it.
std::string outputOf(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// `make <target>` running: in a terminal of its own, or with no terminal at all (its input from /dev/null, its
// output to a pipe), as an editor or a desktop launcher starts it.
class MakeRun {
public:
    MakeRun(std::vector<std::string> args, std::vector<std::string> environment, bool inTerminal) {
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (inTerminal) {
            pid_ = forkpty(&output_, nullptr, nullptr, nullptr);
        } else {
            int fds[2];
            if (pipe(fds) != 0) return;
            pid_ = fork();
            if (pid_ == 0) {
                setsid();
                const int none = open("/dev/null", O_RDONLY);
                dup2(none, 0);
                dup2(fds[1], 1);
                dup2(fds[1], 2);
                close(fds[0]);
            }
            close(fds[1]);
            output_ = fds[0];
        }
        if (pid_ == 0) {
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~MakeRun() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    MakeRun(const MakeRun&) = delete;
    MakeRun& operator=(const MakeRun&) = delete;

    // Whether `text` shows in what it printed before it ended.
    bool says(const std::string& text) {
        return pump([&] { return output_text_.find(text) != std::string::npos; });
    }
    // make's wait status once it ended; none when it did not end in time.
    std::optional<int> end() {
        pump([] { return false; });
        return status_;
    }
    // Whether everything it started has ended, none of it holding its output any more, in time.
    bool everythingEnded() {
        for (const auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            char buffer[512];
            const ssize_t got = read(output_, buffer, sizeof buffer);
            if (got <= 0) return true;
            output_text_.append(buffer, std::size_t(got));
        }
        return false;
    }
    void typeCtrlC() const {
        if (write(output_, "\x03", 1) != 1) ADD_FAILURE() << "the terminal took no Ctrl-C";
    }
    void signal(int number) const { kill(pid_, number); }
    const std::string& output() const { return output_text_; }

private:
    // Reads what it prints until `done` holds or it ended; whether `done` held.
    template <typename Done>
    bool pump(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (status_ || pid_ <= 0 || std::chrono::steady_clock::now() > deadline) return false;
            int status = 0;
            const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
            // What it printed before it ended is read to the end.
            for (pollfd ready{output_, POLLIN, 0}; poll(&ready, 1, ended ? 0 : 50) > 0;) {
                char buffer[512];
                const ssize_t got = read(output_, buffer, sizeof buffer);
                if (got <= 0) break;
                output_text_.append(buffer, std::size_t(got));
                if (!ended) break;
            }
            if (ended) status_ = status;
        }
        return true;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string output_text_;
    std::optional<int> status_;
};

std::string describe(std::optional<int> status) {
    if (!status) return "make did not end";
    if (WIFSIGNALED(*status)) return "make was killed by signal " + std::to_string(WTERMSIG(*status));
    return "make ended with " + std::to_string(WEXITSTATUS(*status));
}
bool endedWithZero(std::optional<int> status) { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }

class PlayerScripts : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("subhowl-player-scripts-" + std::to_string(getpid()));
        fs::remove_all(dir);
        writeExecutable(dir / "build/Subhowl/App/subhowl", kStandInPlayer);
        writeExecutable(dir / "bin/jalv", kStandInPlayer);
        writeExecutable(dir / "bin/jalv.gtk3", kStandInPlayer);
        fs::create_directories(dir / "build/subhowl.lv2");
        std::ofstream(dir / "build/subhowl.lv2/manifest.ttl") << "<urn:subhowl:test:stand-in> a <http://lv2plug.in/ns/lv2core#Plugin> .\n";
        const std::string scripts = std::string(SX_SOURCE_DIR) + "/scripts/";
        std::ofstream(dir / "Makefile") << "run:\n\t'" << scripts << "run.sh' '" << (dir / "build").string()
                                        << "'\nplay:\n\t'" << scripts << "play.sh' '" << (dir / "build").string()
                                        << "'\n";
    }
    void TearDown() override {
        stopIfRunning(otherClient, "jack_midi_dump");
        for (auto pid : servers) stopIfRunning(pid, "jackd");
        // A server ends a moment after it shows as ended: the next test's of the same name must not meet it.
        EXPECT_TRUE(waitFor([&] { return !serverAnswers(); })) << "the server " << serverName << " still answers";
        // The scripts' servers quit cleanly, and none left its name taken in JACK's registry (it is given back).
        if (adoptions) {
            for (const auto& [pid, ended] : adoptions->serverEndings())
                EXPECT_EQ(ended, "exit 0") << "jackd " << pid << ", started by the scripts, did not quit cleanly";
        }
        adoptions.reset();
        if (JackServerRegistry::holdsDeadEntry(serverName)) {
            ADD_FAILURE() << "a server the scripts started left its name taken in JACK's registry";
            SpawnedProcess giveBack({SX_JACK_TEST_SERVER, "give-back", serverName}, SpawnedProcess::Options{});
            EXPECT_EQ(giveBack.waitForExit(3min), 0) << "its name could not be given back";
        }
        if (!dir.empty()) fs::remove_all(dir);
    }

    // `make <target>` on a server of this test's own name, started (when the scripts start one) on the dummy
    // driver; `display` as DISPLAY (none: unset); with `tee`, its output and errors piped through tee into a file.
    std::unique_ptr<MakeRun> make(const std::string& target, const std::string& playerMode, bool inTerminal,
                                  const std::string& display = {}, bool tee = false) {
        // From the first run on, not before: a test's own server started earlier keeps its guard out of this
        // process's tree.
        if (!adoptions) adoptions.emplace();
        // A make around the tests hands its job slots down; the make started here has none of them.
        auto replaced = [](const std::string& entry) {
            for (const char* name :
                 {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL=", "JACK_DEFAULT_SERVER=", "PATH=", "DISPLAY=", "HOME=",
                  "LV2_PATH="})
                if (entry.rfind(name, 0) == 0) return true;
            return false;
        };
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (!replaced(*e)) environment.push_back(*e);
        environment.push_back("JACK_DEFAULT_SERVER=" + serverName);
        environment.push_back("PATH=" + (dir / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
        environment.push_back("PLAYER_MODE=" + playerMode);
        environment.push_back("PLAYER_DIR=" + dir.string());
        environment.push_back("TMPDIR=" + dir.string());
        environment.push_back("SUBHOWL_JACKD_DRIVER=dummy");
        if (!display.empty()) environment.push_back("DISPLAY=" + display);
        environment.push_back("HOME=" + (home ? home->string() : std::string(getenv("HOME") ? getenv("HOME") : "")));
        std::vector<std::string> args{"make", "--no-print-directory", "-C", dir.string(), target};
        if (tee) args = {"bash", "-c", "make --no-print-directory -C '" + dir.string() + "' " + target + " 2>&1 | tee '" +
                                           (dir / "log").string() + "'"};
        return std::make_unique<MakeRun>(args, environment, inTerminal);
    }
    // The process of the player (the stand-in of that name) that started last.
    std::optional<pid_t> player(const std::string& name) const {
        std::ifstream in(dir / (name + ".pid"));
        if (pid_t pid = 0; in >> pid) return pid;
        return std::nullopt;
    }
    // The servers and other clients a run said it started, for the test's clean-up.
    void note(const MakeRun& run) {
        if (auto server = startedServer(run)) servers.push_back(server);
        std::ifstream in(dir / "other-client.pid");
        if (pid_t pid = 0; in >> pid) otherClient = pid;
    }
    std::optional<pid_t> startedServer(const MakeRun& run) const {
        return pidIn(run.output(), std::regex("Started jackd .* as process ([0-9]+)"));
    }

    // Plays `target` until a Ctrl-C ends it, as a user would: the player came up, and make ended with 0.
    std::unique_ptr<MakeRun> playUntilCtrlC(const std::string& target) {
        auto run = make(target, "play", true);
        EXPECT_TRUE(run->says("player ready")) << run->output();
        run->typeCtrlC();
        const auto status = run->end();
        note(*run);
        EXPECT_TRUE(endedWithZero(status)) << describe(status) << ":\n" << run->output();
        return run;
    }

    // Asked from a process of its own, given a time to answer: a client of this process that met the server in the
    // middle of ending could wait for it forever, and hold the test up to its end.
    bool serverAnswers() const {
        SpawnedProcess::Options quiet;
        quiet.errorsToNull = true;
        SpawnedProcess lister({"jack_lsp", "-s", serverName}, quiet);
        return lister.waitForExit(std::chrono::seconds(10)) == 0;
    }

    fs::path dir;
    std::optional<fs::path> home;  // HOME for make; the test's own when none
    std::string serverName = "subhowl-player-scripts-" + std::to_string(getpid());
    std::vector<std::optional<pid_t>> servers;
    std::optional<pid_t> otherClient;
    std::optional<Adoptions> adoptions;
};

TEST_F(PlayerScripts, CtrlCEndsThePlayerAloneAndMakeWithZeroAndStopsTheServerStartedForIt) {
    for (const char* target : {"run", "play"}) {
        SCOPED_TRACE(target);
        const auto run = playUntilCtrlC(target);
        EXPECT_NE(run->output().find("player quit"), std::string::npos) << run->output();
        ASSERT_TRUE(startedServer(*run)) << "no server was started:\n" << run->output();
        EXPECT_FALSE(serverAnswers()) << run->output();
    }
}

// A word, and at once: the other client is seen with one question to the server, where asking again and again
// for a while would keep make from ending for seconds on a busy machine, whose server is slow to answer each.
TEST_F(PlayerScripts, AServerAnotherClientStillUsesIsLeftRunningWithAWordAtOnce) {
    const auto lsp = onPath("jack_lsp", dir / "bin");
    ASSERT_FALSE(lsp.empty());
    const auto questions = dir / "questions";  // one line a question, then the player's quitting, then the script's
    writeExecutable(dir / "bin/jack_lsp", "#!/bin/sh\necho asked >>'" + questions.string() + "'\nexec '" +
                                              lsp.string() + "' \"$@\"\n");
    const auto run = make("run", "leave-a-client", true);
    ASSERT_TRUE(run->says("player quit")) << run->output();
    const auto status = run->end();
    note(*run);
    EXPECT_TRUE(endedWithZero(status)) << describe(status) << ":\n" << run->output();
    std::ifstream asked(questions);
    std::string line;
    while (std::getline(asked, line) && line != "player quit") {}
    int afterThePlayerQuit = 0;
    while (std::getline(asked, line)) ++afterThePlayerQuit;
    EXPECT_EQ(afterThePlayerQuit, 1) << run->output();
    const auto server = startedServer(*run);
    ASSERT_TRUE(server) << "no server was started:\n" << run->output();
    ASSERT_TRUE(otherClient) << run->output();
    EXPECT_TRUE(serverAnswers()) << run->output();
    EXPECT_NE(run->output().find("Leaving the JACK server running (pid " + std::to_string(*server) +
                                 "): other clients still use it: midi-monitor."),
              std::string::npos)
        << run->output();
}

// The script that started the server quits first while another plays on it: the server stays for the other, and
// ends when that one quits.
TEST_F(PlayerScripts, AServerTheScriptsStartedEndsWithTheLastScriptThatPlaysOnIt) {
    const auto first = make("run", "play", true);
    ASSERT_TRUE(first->says("player ready")) << first->output();
    note(*first);
    ASSERT_TRUE(startedServer(*first)) << "no server was started:\n" << first->output();
    const auto second = make("play", "play", true);
    ASSERT_TRUE(second->says("player ready")) << second->output();
    EXPECT_NE(second->output().find("Playing on the running JACK server."), std::string::npos) << second->output();

    first->typeCtrlC();
    const auto firstStatus = first->end();
    EXPECT_TRUE(endedWithZero(firstStatus)) << describe(firstStatus) << ":\n" << first->output();
    EXPECT_TRUE(serverAnswers()) << "the server went while the second still played:\n" << first->output();

    second->typeCtrlC();
    const auto secondStatus = second->end();
    EXPECT_TRUE(endedWithZero(secondStatus)) << describe(secondStatus) << ":\n" << second->output();
    EXPECT_FALSE(serverAnswers()) << "the server outlived the last script:\n" << second->output();
    // Gone, not only ended, so that the next run starts a server of the same name at once.
    EXPECT_FALSE(isThere(*startedServer(*first), "jackd")) << "the server's process is still there:\n"
                                                              << second->output();
    playUntilCtrlC("run");
}

TEST_F(PlayerScripts, AServerTheUserStartedIsLeftRunning) {
    JackTestServer own("subhowl-player-scripts");
    ASSERT_EQ(own.name(), serverName);
    ASSERT_NE(own.connect(), nullptr) << "jackd did not come up";
    for (const char* target : {"run", "play"}) {
        SCOPED_TRACE(target);
        const auto run = playUntilCtrlC(target);
        EXPECT_NE(run->output().find("Playing on the running JACK server."), std::string::npos) << run->output();
        EXPECT_TRUE(serverAnswers()) << run->output();
    }
}

// From an editor, a script or a desktop launcher: no terminal, and an input at its end. `make play` plays in
// jalv.gtk3 when there is a display, else in the console jalv, until make is asked to end.
TEST_F(PlayerScripts, WithoutATerminalMakePlayPlaysUntilItIsSignalled) {
    const struct {
        const char* display;
        const char* player;
    } cases[] = {{"", "jalv"}, {":99", "jalv.gtk3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        const auto run = make("play", "play", false, c.display);
        ASSERT_TRUE(run->says(std::string("player ready: ") + c.player + "\n")) << run->output();
        note(*run);
        run->signal(SIGTERM);
        const auto status = run->end();
        ASSERT_TRUE(status) << run->output();
        // make ends as asked, once the script and the player have: by the signal, which it passed on to them.
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << describe(status) << ":\n" << run->output();
        EXPECT_NE(run->output().find("player quit"), std::string::npos) << run->output();
        EXPECT_FALSE(serverAnswers()) << run->output();
    }
}

// Whatever ends make ends the player, and then the server started for it: Ctrl-C in a terminal with make's output
// piped through tee (the Ctrl-C ends tee too, and make with it), make asked to end in a terminal (it hands the
// request to the script), and make killed outright without a terminal.
TEST_F(PlayerScripts, WhateverEndsMakeEndsThePlayerAndTheServerStartedForIt) {
    enum class Ending { ctrlCThroughTee, makeAskedToEnd, makeKilled };
    const struct {
        const char* target;
        const char* player;
        Ending ending;
    } cases[] = {
        {"run", "subhowl", Ending::ctrlCThroughTee},
        {"play", "jalv", Ending::ctrlCThroughTee},
        {"play", "jalv", Ending::makeAskedToEnd},
        {"run", "subhowl", Ending::makeKilled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + ", ending " + std::to_string(int(c.ending)));
        fs::remove(dir / (std::string(c.player) + ".pid"));
        const bool inTerminal = c.ending != Ending::makeKilled;
        const auto run = make(c.target, "play", inTerminal, {}, c.ending == Ending::ctrlCThroughTee);
        ASSERT_TRUE(run->says("player ready")) << run->output();
        note(*run);
        ASSERT_TRUE(startedServer(*run)) << "no server was started:\n" << run->output();
        const auto pid = player(c.player);
        ASSERT_TRUE(pid) << run->output();
        switch (c.ending) {
            case Ending::ctrlCThroughTee: run->typeCtrlC(); break;
            case Ending::makeAskedToEnd: run->signal(SIGTERM); break;
            case Ending::makeKilled: run->signal(SIGKILL); break;
        }
        EXPECT_TRUE(waitFor([&] { return !runs(*pid); })) << "the player plays on:\n" << run->output();
        EXPECT_TRUE(waitFor([&] { return !serverAnswers(); })) << "the server stays:\n" << run->output();
        EXPECT_TRUE(run->end()) << run->output();
        EXPECT_TRUE(run->everythingEnded()) << run->output();
    }
}

// make play names jalv's JACK client as each front end documents it in its --help: the console jalv when there is
// no display, jalv.gtk3 in a window (whose -n hides its menus).
TEST_F(PlayerScripts, MakePlayGivesEachJalvFrontEndOnlyOptionsItsHelpDocuments) {
    const struct {
        const char* display;
        const char* frontEnd;
    } cases[] = {{"", "jalv"}, {":99", "jalv.gtk3"}};
    // "  -n NAME      JACK client name", "  -l, --load=DIR   Load state ...", "  --jack-name   JACK client name"
    const std::regex optionLine(R"(^\s+((?:--?[\w-]+(?:[ =][A-Z_]+)?)(?:, --?[\w-]+(?:[ =][A-Z_]+)?)*)\s{2,}(\S.*)$)");
    const std::regex optionName(R"(--?[\w-]+)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frontEnd);
        const auto program = onPath(c.frontEnd, dir / "bin");
        ASSERT_FALSE(program.empty()) << c.frontEnd << " is not installed (scripts/install-deps.sh installs it)";
        std::map<std::string, std::string> documented;  // option -> what it does
        std::istringstream help(outputOf("env -u DISPLAY '" + program.string() + "' --help"));
        for (std::string line; std::getline(help, line);) {
            std::smatch match;
            if (!std::regex_match(line, match, optionLine)) continue;
            const std::string options = match[1], meaning = match[2];
            for (std::sregex_iterator name(options.begin(), options.end(), optionName), end; name != end; ++name)
                documented[name->str()] = meaning;
        }
        ASSERT_FALSE(documented.empty()) << "no options in its help";

        const auto run = make("play", "play", false, c.display);
        ASSERT_TRUE(run->says(std::string("player ready: ") + c.frontEnd + "\n")) << run->output();
        note(*run);
        run->signal(SIGTERM);
        EXPECT_TRUE(run->end()) << run->output();
        std::vector<std::string> args;
        std::ifstream in(dir / (std::string(c.frontEnd) + ".args"));
        for (std::string arg; std::getline(in, arg);) args.push_back(arg);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.back().rfind("urn:", 0), 0u) << "the plug-in's URI comes last";

        std::optional<std::string> clientName;
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i].rfind("-", 0) != 0) continue;
            const auto equals = args[i].find('=');
            const auto option = args[i].substr(0, equals);
            const auto meaning = documented.find(option);
            if (meaning == documented.end()) {
                ADD_FAILURE() << option << " is not in " << c.frontEnd << "'s help";
                continue;
            }
            if (meaning->second != "JACK client name") continue;
            clientName = equals != std::string::npos ? args[i].substr(equals + 1) : args[++i];
        }
        ASSERT_TRUE(clientName) << "no option that names the JACK client, by " << c.frontEnd << "'s help";
        EXPECT_EQ(clientName->rfind("subhowl-", 0), 0u) << *clientName;
    }
}

// make play hands jalv the user's bundles of ~/.lv2 beside the build's bundle: the presets saved in the app and
// those jalv saved. An installed copy of the plug-in is left out, so that lilv has one plug-in of its URI, and
// reads the LV2 path without a word of error: it holds bundles alone.
TEST_F(PlayerScripts, MakePlayShowsTheUsersPresetsButNoInstalledCopyOfThePlugIn) {
    home = dir / "home";
    const auto bundle = [&](const std::string& name, const std::string& manifest) {
        fs::create_directories(*home / ".lv2" / name);
        std::ofstream(*home / ".lv2" / name / "manifest.ttl") << manifest;
        return fs::canonical(*home / ".lv2" / name).string();
    };
    const std::string plugin = "<urn:subhowl:test:stand-in>";
    bundle("subhowl.lv2", plugin + "\n    a <http://lv2plug.in/ns/lv2core#Plugin> .\n");
    bundle("copy-under-another-name.lv2", plugin + " a <http://lv2plug.in/ns/lv2core#Plugin> .\n");
    const std::string preset = "    a <http://lv2plug.in/ns/ext/presets#Preset> ;\n    "
                               "<http://lv2plug.in/ns/lv2core#appliesTo> " + plugin + " .\n";
    const std::set<std::string> expected{
        fs::canonical(dir / "build/subhowl.lv2").string(),
        bundle("subhowl-presets.lv2", "<urn:subhowl:user-preset:1>\n" + preset),
        bundle("Stand-in_My_bass.preset.lv2", "<file://" + home->string() + "/.lv2/x.preset.lv2/x.ttl>\n" + preset),
    };

    const auto run = make("play", "play", false);
    ASSERT_TRUE(run->says("player ready: jalv\n")) << run->output();
    note(*run);
    run->signal(SIGTERM);
    EXPECT_TRUE(run->end()) << run->output();
    std::set<std::string> seen;
    std::ifstream in(dir / "jalv.bundles");
    for (std::string line; std::getline(in, line);) seen.insert(line);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(run->output().find("error"), std::string::npos) << run->output();
}

// The Makefile configures a build folder once: `make run` and the others reconfigure it only when their CMake
// flags differ from those it was configured with (the build itself runs CMake again when the CMake files change).
// A stand-in for cmake writes down how it is called.
// An environment for make in `dir` whose cmake is a stand-in that writes down how it is called (in dir/cmake-calls,
// one call a line), with `home` as HOME when one is given.
std::vector<std::string> withStandInCMake(const fs::path& dir, const std::optional<fs::path>& home = std::nullopt) {
    writeExecutable(dir / "bin/cmake", "#!/usr/bin/env bash\necho \"$*\" >>'" + (dir / "cmake-calls").string() +
                                           "'\n" +
                                           "while [ $# -gt 0 ]; do [ \"$1\" = -B ] && mkdir -p \"$2\" && "
                                           ": >\"$2/build.ninja\"; shift; done\n");
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("MAKEFLAGS=", 0) != 0 && entry.rfind("MFLAGS=", 0) != 0 && entry.rfind("MAKELEVEL=", 0) != 0 &&
            entry.rfind("PATH=", 0) != 0 && !(home && entry.rfind("HOME=", 0) == 0))
            environment.push_back(entry);
    }
    environment.push_back("PATH=" + (dir / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
    if (home) environment.push_back("HOME=" + home->string());
    return environment;
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(MakeConfigure, ABuildIsConfiguredOnceAndAgainOnlyForOtherFlags) {
    const auto dir = fs::temp_directory_path() / ("subhowl-make-configure-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const auto calls = dir / "cmake-calls";
    const auto environment = withStandInCMake(dir);
    const struct {
        std::vector<std::string> make;  // after make -C <source> -o deps
        const char* configuredWith;     // a flag of the configure step it runs; none: it configures nothing
    } steps[] = {
        {{"configure"}, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"},
        {{"configure"}, nullptr},
        {{"install", "DEBUG_INFO=1"}, "-DSX_DEBUG_INFO=full"},
        {{"install", "DEBUG_INFO=1"}, nullptr},
        {{"configure"}, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"},
        {{"configure", "CMAKE_FLAGS=-DCMAKE_BUILD_TYPE=Debug"}, "-DCMAKE_BUILD_TYPE=Debug"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.make.front() + (step.make.size() > 1 ? " " + step.make[1] : ""));
        fs::remove(calls);
        std::vector<std::string> args{"make", "--no-print-directory", "-C", SX_SOURCE_DIR, "-o", "deps",
                                      "BUILD=" + (dir / "build").string()};
        args.insert(args.end(), step.make.begin(), step.make.end());
        MakeRun run(args, environment, false);
        const auto status = run.end();
        ASSERT_TRUE(endedWithZero(status)) << describe(status) << ":\n" << run.output();
        std::ifstream in(calls);
        std::vector<std::string> configures;
        for (std::string call; std::getline(in, call);)
            if (call.rfind("-S ", 0) == 0) configures.push_back(call);
        if (!step.configuredWith) {
            EXPECT_TRUE(configures.empty()) << configures.front();
            continue;
        }
        ASSERT_EQ(configures.size(), 1u) << run.output();
        EXPECT_NE(configures.front().find(step.configuredWith), std::string::npos) << configures.front();
    }
    fs::remove_all(dir);
}

// make install puts the bundle into ~/.lv2 of whoever runs it, whoever configured the build folder, or into PREFIX.
TEST(MakeInstall, InstallsIntoTheHomeOfWhoeverRunsItOrIntoPrefix) {
    const auto dir = fs::temp_directory_path() / ("subhowl-make-install-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const auto make = [&](const std::string& home, std::vector<std::string> settings) {
        fs::remove(dir / "cmake-calls");
        std::vector<std::string> args{"make", "--no-print-directory", "-C", SX_SOURCE_DIR, "-o", "deps",
                                      "BUILD=" + (dir / "build").string(), "install"};
        args.insert(args.end(), settings.begin(), settings.end());
        MakeRun run(args, withStandInCMake(dir, dir / home), false);
        const auto status = run.end();
        EXPECT_TRUE(endedWithZero(status)) << describe(status) << ":\n" << run.output();
        std::vector<std::string> installs;
        for (const auto& call : linesOf(dir / "cmake-calls"))
            if (call.rfind("--install ", 0) == 0) installs.push_back(call);
        return installs;
    };
    const std::string build = (dir / "build").string();
    make("configurer", {});  // configures the build folder in this home
    EXPECT_EQ(make("player", {}), std::vector<std::string>{"--install " + build + " --prefix " + (dir / "player/.lv2").string()});
    EXPECT_EQ(make("player", {"PREFIX=/opt/lv2", "DEBUG_INFO=1"}),
              (std::vector<std::string>{"--install " + build + " --prefix /opt/lv2",
                                        "--install " + build + " --component debug-info --prefix /opt/lv2"}));
    fs::remove_all(dir);
}

}  // namespace

// scripts/lv2-path.sh makes its LV2 path folder anew each time, removing the links it made there before and nothing
// else: a folder given by mistake (~/.lv2 itself, or one holding something else of a name it would link) is left as
// it is, with a word. The folder holds the links alone, the names of those it made are kept beside it (lilv takes
// every entry for a bundle), and names kept in it by an earlier version are read and go. The README's line for
// playing without make stops there too, instead of running jalv on the default LV2 path.
TEST(LV2PathScript, RemovesOnlyTheLinksItMadeAndTheReadmeLineStopsWhenItFails) {
    const auto dir = fs::temp_directory_path() / ("subhowl-lv2-path-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const auto home = dir / "home", user = home / ".lv2", play = dir / "play";
    fs::create_directories(dir / "build/subhowl.lv2");
    std::ofstream(dir / "build/subhowl.lv2/manifest.ttl") << "<urn:subhowl:test:stand-in> a <urn:test:plugin> .\n";
    for (const auto& bundle : {user / "presets.lv2", dir / "elsewhere.lv2"}) {
        fs::create_directories(bundle);
        std::ofstream(bundle / "manifest.ttl") << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    }
    fs::create_directory_symlink(dir / "elsewhere.lv2", user / "linked.lv2");
    const std::string script = std::string(SX_SOURCE_DIR) + "/scripts/lv2-path.sh";
    auto run = [&](const fs::path& folder) {
        return outputOf("(HOME='" + home.string() + "' '" + script + "' '" + (dir / "build").string() + "' '" +
                        folder.string() + "'; echo \"status $?\")");
    };
    auto links = [](const fs::path& folder) {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_symlink()) found[entry.path().filename()] = fs::read_symlink(entry.path()).string();
        return found;
    };
    const std::map<std::string, std::string> made{{"subhowl.lv2", (dir / "build/subhowl.lv2").string()},
                                                  {"presets.lv2", (user / "presets.lv2").string()},
                                                  {"linked.lv2", (user / "linked.lv2").string()}};

    auto entries = [](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
        return names;
    };
    fs::create_directories(play);
    fs::create_directory_symlink(dir / "elsewhere.lv2", play / "made-before.lv2");
    std::ofstream(play / ".lv2-path-links") << "made-before.lv2\n";

    EXPECT_EQ(run(play), play.string() + "\nstatus 0\n");
    EXPECT_EQ(links(play), made);
    EXPECT_EQ(entries(play), (std::set<std::string>{"subhowl.lv2", "presets.lv2", "linked.lv2"}));
    const auto lilvSays = outputOf("LV2_PATH='" + play.string() + "' lv2ls");
    EXPECT_EQ(lilvSays.find("error"), std::string::npos) << lilvSays;
    fs::create_directory_symlink(dir / "elsewhere.lv2", play / "mine.lv2");
    fs::remove_all(user / "presets.lv2");
    EXPECT_EQ(run(play), play.string() + "\nstatus 0\n");
    auto expected = made;
    expected.erase("presets.lv2");
    expected["mine.lv2"] = (dir / "elsewhere.lv2").string();
    EXPECT_EQ(links(play), expected) << "another's link removed, or one made before left";

    const auto before = links(user);
    const auto refused = run(user);
    EXPECT_NE(refused.find("your own LV2 folder"), std::string::npos) << refused;
    EXPECT_NE(refused.find("status 1"), std::string::npos) << refused;
    EXPECT_EQ(links(user), before) << "the user's own links removed";

    // The README's line, run where the build folder is `build`, with a jalv.gtk3 that writes down its LV2 path.
    std::ifstream readme(std::string(SX_SOURCE_DIR) + "/README.md");
    const std::string text((std::istreambuf_iterator<char>(readme)), {});
    std::smatch line;
    ASSERT_TRUE(std::regex_search(text, line, std::regex("`([^`]*lv2-path\\.sh build[^`]*jalv\\.gtk3[^`]*)`")));
    writeExecutable(dir / "bin/jalv.gtk3", "#!/usr/bin/env bash\nprintf '%s\\n' \"$LV2_PATH\" >'" +
                                               (dir / "jalv-ran").string() + "'\n");
    fs::create_directory_symlink(std::string(SX_SOURCE_DIR) + "/scripts", dir / "scripts");
    auto readmeLine = [&] {
        return outputOf("cd '" + dir.string() + "' && HOME='" + home.string() + "' PATH='" + (dir / "bin").string() +
                        ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin") + "' bash -c '" + line[1].str() +
                        "'");
    };
    fs::create_directories(dir / "build/lv2-play/subhowl.lv2");  // the user's own folder of that name
    const auto stopped = readmeLine();
    EXPECT_NE(stopped.find("was not made by this script"), std::string::npos) << stopped;
    EXPECT_FALSE(fs::exists(dir / "jalv-ran")) << "jalv ran on the default LV2 path";
    fs::remove_all(dir / "build/lv2-play");
    EXPECT_EQ(readmeLine(), "");
    std::ifstream ran(dir / "jalv-ran");
    std::string path;
    std::getline(ran, path);
    EXPECT_EQ(path, fs::canonical(dir / "build/lv2-play").string());
    fs::remove_all(dir);
}
