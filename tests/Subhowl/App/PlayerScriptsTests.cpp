// The scripts behind `make run` and `make play`, run by make in a terminal of their own with a stand-in for the app
// and for jalv, on a JACK server the script starts: Ctrl-C reaches the player alone, which quits cleanly, so that
// make ends with 0 and the server is stopped; a server another client still uses is left running, with a word.
#include "BuildTreePaths.h"
#include "JackClient.h"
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

// The stand-in. PLAYER_MODE=play: says it is ready, then plays until Ctrl-C, on which it quits with 0.
// PLAYER_MODE=leave-a-client: starts another JACK client away from the terminal, then ends with 0.
constexpr const char* kStandInPlayer = R"(#!/usr/bin/env bash
trap 'echo "player quit"; exit 0' INT
if [ "$PLAYER_MODE" = leave-a-client ]; then
    setsid jack_midi_dump </dev/null >/dev/null 2>&1 &
    echo $! >"$PLAYER_DIR/other-client.pid"
    for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q '^midi-monitor:' && exit 0; sleep 0.05; done
    exit 1
fi
echo "player ready"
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

struct TerminalRun {
    std::optional<int> status;  // make's wait status; none when it did not end in time
    std::string output;
};

class PlayerScripts : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::ifstream pcm("/proc/asound/pcm"); pcm) {
            std::string text((std::istreambuf_iterator<char>(pcm)), std::istreambuf_iterator<char>());
            if (text.find("playback") != std::string::npos)
                GTEST_SKIP() << "this machine has a sound card: the scripts would start JACK on it";
        }
        dir = fs::temp_directory_path() / ("subhowl-player-scripts-" + std::to_string(getpid()));
        fs::remove_all(dir);
        writeExecutable(dir / "build/Subhowl/App/subhowl", kStandInPlayer);
        writeExecutable(dir / "bin/jalv", kStandInPlayer);
        fs::create_directories(dir / "build/subhowl.lv2");
        std::ofstream(dir / "build/subhowl.lv2/manifest.ttl") << "<urn:subhowl:test:stand-in> a <http://lv2plug.in/ns/lv2core#Plugin> .\n";
        const std::string scripts = std::string(SX_SOURCE_DIR) + "/scripts/";
        std::ofstream(dir / "Makefile") << "run:\n\t'" << scripts << "run.sh' '" << (dir / "build").string()
                                        << "'\nplay:\n\t'" << scripts << "play.sh' '" << (dir / "build").string()
                                        << "'\n";
    }
    void TearDown() override {
        stopIfRunning(otherClient, "jack_midi_dump");
        stopIfRunning(server, "jackd");
        if (!dir.empty()) fs::remove_all(dir);
    }

    // `make <target>` in a new terminal, on a server of this test's own name; Ctrl-C typed once the player is ready
    // when asked.
    TerminalRun make(const std::string& target, const std::string& playerMode, bool typeCtrlC) {
        // A make around the tests hands its job slots down; the make started here has none of them.
        auto replaced = [](const std::string& entry) {
            for (const char* name : {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL=", "JACK_DEFAULT_SERVER=", "PATH="})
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
        std::vector<std::string> args{"make", "--no-print-directory", "-C", dir.string(), target};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        int terminal = -1;
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        TerminalRun run;
        if (pid < 0) return run;
        bool typed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 50) > 0) {
                char buffer[512];
                const ssize_t got = read(terminal, buffer, sizeof buffer);
                if (got > 0) run.output.append(buffer, std::size_t(got));
            }
            if (typeCtrlC && !typed && run.output.find("player ready") != std::string::npos) {
                typed = write(terminal, "\x03", 1) == 1;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                run.status = status;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
        }
        close(terminal);
        server = pidIn(run.output, std::regex("Started jackd .* as process ([0-9]+)"));
        if (auto other = pidIn(readFile(dir / "other-client.pid"), std::regex("([0-9]+)"))) otherClient = other;
        return run;
    }

    bool serverAnswers() const { return JackClient::open(serverName) != nullptr; }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
    std::string serverName = "subhowl-player-scripts-" + std::to_string(getpid());
    std::optional<pid_t> server, otherClient;
};

TEST_F(PlayerScripts, CtrlCEndsThePlayerAloneAndMakeWithZeroAndStopsTheServerStartedForIt) {
    for (const char* target : {"run", "play"}) {
        SCOPED_TRACE(target);
        const TerminalRun run = make(target, "play", true);
        ASSERT_TRUE(run.status) << "did not end:\n" << run.output;
        EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0)
            << (WIFSIGNALED(*run.status) ? "make was killed by signal " + std::to_string(WTERMSIG(*run.status))
                                         : "make ended with " + std::to_string(WEXITSTATUS(*run.status)))
            << ":\n" << run.output;
        EXPECT_NE(run.output.find("player quit"), std::string::npos) << run.output;
        ASSERT_TRUE(server) << "no server was started:\n" << run.output;
        EXPECT_FALSE(serverAnswers()) << run.output;
        stopIfRunning(server, "jackd");
    }
}

TEST_F(PlayerScripts, AServerAnotherClientStillUsesIsLeftRunningWithAWord) {
    const TerminalRun run = make("run", "leave-a-client", false);
    ASSERT_TRUE(run.status) << "did not end:\n" << run.output;
    EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0) << run.output;
    ASSERT_TRUE(server) << "no server was started:\n" << run.output;
    ASSERT_TRUE(otherClient) << run.output;
    EXPECT_TRUE(serverAnswers()) << run.output;
    EXPECT_NE(run.output.find("Leaving the JACK server running (pid " + std::to_string(*server) +
                              "): other clients still use it: midi-monitor."),
              std::string::npos)
        << run.output;
}

}  // namespace
