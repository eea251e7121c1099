#include "JackServerRegistry.h"
#include "JackTestServer.h"
#include "SpawnedProcess.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set for the test process that dies mid-run: where it writes its server's name and process, and how it ends.
constexpr const char* kReportVariable = "SX_DYING_TEST_PROCESS_REPORT";
constexpr const char* kAbortVariable = "SX_DYING_TEST_PROCESS_ABORTS";

// The processes a process started that are still its children.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child = 0; in >> child;) children.push_back(child);
    }
    return children;
}

// As ctest ends a test past its time: the process stopped, then everything it started killed, then itself.
void killWithEverythingItStarted(pid_t pid) {
    kill(pid, SIGSTOP);
    for (const pid_t child : childrenOf(pid)) killWithEverythingItStarted(child);
    kill(pid, SIGKILL);
}

// This test program again, running only the test process that dies mid-run.
std::vector<std::string> dyingTestProcess() {
    return {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=JackTestServers.theTestProcessThatDiesMidRun"};
}

// The environment of this process without what shards its tests, with the variables given.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("GTEST_", 0) != 0) environment.push_back(*e);
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

}  // namespace

// However a test process ends mid-run, its server quits and takes its name out of JACK's registry, and nothing of
// it is left, not even ended and unreaped (JACK counts such a process as a running server): killed with everything
// it started, as ctest's timeout ends a test, or aborting.
TEST(JackTestServers, aTestProcessThatDiesMidRunLeavesNeitherItsServerNorItsName) {
    for (const bool aborts : {false, true}) {
        SCOPED_TRACE(aborts ? "aborting" : "killed with everything it started");
        const fs::path report = fs::temp_directory_path() / ("sx-dying-test-" + std::to_string(getpid()));
        fs::remove(report);
        std::vector<std::string> added{std::string(kReportVariable) + "=" + report.string()};
        if (aborts) added.push_back(std::string(kAbortVariable) + "=1");
        SpawnedProcess test(dyingTestProcess(), SpawnedProcess::Options{.environment = environmentWith(added),
                                                                        .inputHeldOpen = false, .errorsToNull = true});
        std::string name;
        pid_t server = 0;
        ASSERT_TRUE(waitFor([&] {
            std::ifstream in(report);
            return bool(in >> name >> server);
        })) << "the test process never told of its server";
        EXPECT_TRUE(JackServerRegistry::entryOf(name)) << "jackd " << name << " holds no entry while it runs";

        if (!aborts) killWithEverythingItStarted(test.pid());
        EXPECT_TRUE(test.waitForExit(std::chrono::seconds(30))) << "the test process did not end";
        EXPECT_TRUE(waitFor([&] { return !fs::exists("/proc/" + std::to_string(server)); }))
            << "jackd " << name << " (" << server << ") is still there, "
            << (JackServerRegistry::processRuns(server) ? "running" : "ended and not reaped");
        EXPECT_TRUE(waitFor([&] { return !JackServerRegistry::entryOf(name); }))
            << "jackd " << name << " left its entry in JACK's registry";
        fs::remove(report);
        fs::remove(fs::temp_directory_path() / ("jackd-" + name + ".log"));
    }
}

// The test process that dies mid-run above, when it runs it: it starts a server, tells of it, and is killed while
// it waits (or aborts).
TEST(JackTestServers, theTestProcessThatDiesMidRun) {
    const char* report = std::getenv(kReportVariable);
    if (!report) GTEST_SKIP() << "run by aTestProcessThatDiesMidRunLeavesNeitherItsServerNorItsName";
    JackTestServer server("jack-dies-mid-run");
    ASSERT_TRUE(server.connect());
    {
        std::ofstream out(std::string(report) + ".part");
        out << server.name() << " " << server.pid() << "\n";
    }
    fs::rename(std::string(report) + ".part", report);
    if (std::getenv(kAbortVariable)) std::abort();
    EXPECT_TRUE(waitFor([] { return false; }, std::chrono::minutes(2))) << "never killed";
}
