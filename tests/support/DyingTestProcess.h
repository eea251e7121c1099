#pragma once

// A test process that dies mid-run, for the tests of what is left of what it started (a JACK server, the server's
// name in JACK's registry): this test program again, running one test of its own, which starts a server, tells of
// it, and then aborts or waits to be killed as ctest's timeout kills a test. What the process prints is kept for a
// failure to show; its files go with it.

#include "SpawnedProcess.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

class DyingTestProcess {
public:
    // Runs the test named (Suite.Name) in a process of its own.
    DyingTestProcess(const std::string& test, bool aborts)
        : report_(std::filesystem::temp_directory_path() / ("sx-dying-test-" + std::to_string(getpid()))),
          output_(report_.string() + ".output") {
        std::filesystem::remove(report_);
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)  // without what shards this program's tests
            if (std::string(*e).rfind("GTEST_", 0) != 0) environment.push_back(*e);
        environment.push_back(std::string(kReportVariable) + "=" + report_.string());
        if (aborts) environment.push_back(std::string(kAbortVariable) + "=1");
        process_.emplace(std::vector<std::string>{std::filesystem::read_symlink("/proc/self/exe").string(),
                                                  "--gtest_filter=" + test},
                         SpawnedProcess::Options{.environment = environment, .inputHeldOpen = false,
                                                 .errorsToNull = false, .errorsToFile = {}, .outputToPipe = false,
                                                 .outputToFile = output_.string(), .errorsToOutput = true});
    }
    ~DyingTestProcess() {
        process_.reset();
        std::filesystem::remove(report_);
        std::filesystem::remove(output_);
        for (const auto& path : leftBehind_) std::filesystem::remove_all(path);
    }
    DyingTestProcess(const DyingTestProcess&) = delete;
    DyingTestProcess& operator=(const DyingTestProcess&) = delete;

    SpawnedProcess& process() { return *process_; }
    // A file or folder the process makes that it leaves behind as it dies: removed with it.
    void leavesBehind(const std::filesystem::path& path) { leftBehind_.push_back(path); }
    // Waits until it told of its server (its name and process then), or ended without telling; whether it told. It
    // is given longer than it waits for its server itself: a server that does not come up fails it first, and it
    // says why.
    bool toldOfItsServer() {
        const auto told = [&] {
            std::ifstream in(report_);
            return bool(in >> serverName_ >> server_);
        };
        waitFor([&] { return told() || !process_->running(); }, std::chrono::minutes(5));
        return told();
    }
    const std::string& serverName() const { return serverName_; }
    pid_t server() const { return server_; }
    std::string printed() const {
        std::ifstream in(output_);
        return "What the test process printed:\n" +
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // As ctest ends a test past its time: the process stopped, then everything it started killed, then itself.
    void killWithEverythingItStarted() { killWithEverythingStartedBy(process_->pid()); }

    // In the test the process runs: whether this is such a process (the test skips otherwise).
    static bool isThisProcess() { return std::getenv(kReportVariable) != nullptr; }
    // In the test the process runs: tells of its server, then aborts or waits to be killed.
    static void tellOfServerAndDie(const std::string& serverName, pid_t server) {
        const std::string report = std::getenv(kReportVariable);
        std::ofstream(report + ".part") << serverName << " " << server << "\n";
        std::filesystem::rename(report + ".part", report);
        if (std::getenv(kAbortVariable)) std::abort();
        EXPECT_TRUE(waitFor([] { return false; }, std::chrono::minutes(2))) << "never killed";
    }

private:
    static constexpr const char* kReportVariable = "SX_DYING_TEST_PROCESS_REPORT";
    static constexpr const char* kAbortVariable = "SX_DYING_TEST_PROCESS_ABORTS";

    static void killWithEverythingStartedBy(pid_t pid) {
        if (pid <= 0) return;
        kill(pid, SIGSTOP);
        std::error_code ignored;
        const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
            std::ifstream in(task.path() / "children");
            for (pid_t child = 0; in >> child;) killWithEverythingStartedBy(child);
        }
        kill(pid, SIGKILL);
    }

    std::filesystem::path report_, output_;
    std::optional<SpawnedProcess> process_;
    std::vector<std::filesystem::path> leftBehind_;
    std::string serverName_;
    pid_t server_ = 0;
};
