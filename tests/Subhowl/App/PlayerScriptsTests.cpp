// The scripts behind `make run` and `make play`, run by make with stand-ins for the app and for jalv, on the dummy
// driver whatever the machine has. In a terminal of their own, Ctrl-C reaches the player alone, which quits
// cleanly, so that make ends with 0. Without a terminal the player plays until the script is signalled. A server
// the scripts started ends with the last of them that plays on it; one the user started, or one another client
// still uses, is left running.
#include "BuildTreePaths.h"
#include "JackClient.h"
#include "JackTestServer.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in, under the name of the player it stands for. PLAYER_MODE=play: plays as a JACK client of its own,
// says it is ready, and quits with 0 on Ctrl-C or SIGTERM; as the console jalv, it quits at once when its input
// is at its end, as jalv does. PLAYER_MODE=leave-a-client: starts another JACK client away from the terminal,
// then ends with 0.
constexpr const char* kStandInPlayer = R"(#!/usr/bin/env bash
name=$(basename "$0")
if [ "$PLAYER_MODE" = leave-a-client ]; then
    setsid jack_midi_dump </dev/null >/dev/null 2>&1 &
    echo $! >"$PLAYER_DIR/other-client.pid"
    for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q '^midi-monitor:' && exit 0; sleep 0.05; done
    exit 1
fi
if [ "$name" = jalv ] && read -r -t 0 && ! read -r _; then
    echo "UI: None"
    echo "Exiting..."
    exit 0
fi
jack_midi_dump "player-$$" >/dev/null 2>&1 &
client=$!
quit() { kill "$client" 2>/dev/null; wait "$client" 2>/dev/null; echo "player quit"; exit 0; }
trap quit INT TERM
for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q "^player-$$:" && break; sleep 0.05; done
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

// Asks a process this test caused to start to end, when it is the program named and still runs.
void stopIfRunning(std::optional<pid_t> pid, const std::string& program) {
    if (!pid) return;
    std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != program) return;
    kill(*pid, SIGTERM);
    waitFor([&] {
        std::ifstream stat("/proc/" + std::to_string(*pid) + "/stat");
        std::string line;
        return !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
    });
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
        if (!dir.empty()) fs::remove_all(dir);
    }

    // `make <target>` on a server of this test's own name, started (when the scripts start one) on the dummy
    // driver; `display` as DISPLAY (none: unset).
    std::unique_ptr<MakeRun> make(const std::string& target, const std::string& playerMode, bool inTerminal,
                                  const std::string& display = {}) {
        // A make around the tests hands its job slots down; the make started here has none of them.
        auto replaced = [](const std::string& entry) {
            for (const char* name :
                 {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL=", "JACK_DEFAULT_SERVER=", "PATH=", "DISPLAY="})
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
        std::vector<std::string> args{"make", "--no-print-directory", "-C", dir.string(), target};
        return std::make_unique<MakeRun>(args, environment, inTerminal);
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

    bool serverAnswers() const { return JackClient::open(serverName) != nullptr; }

    fs::path dir;
    std::string serverName = "subhowl-player-scripts-" + std::to_string(getpid());
    std::vector<std::optional<pid_t>> servers;
    std::optional<pid_t> otherClient;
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

TEST_F(PlayerScripts, AServerAnotherClientStillUsesIsLeftRunningWithAWord) {
    const auto run = make("run", "leave-a-client", true);
    const auto status = run->end();
    note(*run);
    EXPECT_TRUE(endedWithZero(status)) << describe(status) << ":\n" << run->output();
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

}  // namespace
