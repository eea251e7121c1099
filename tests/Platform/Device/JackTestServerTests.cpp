#include "BuildTreePaths.h"
#include "DyingTestProcess.h"
#include "JackClient.h"
#include "JackServerRegistry.h"
#include "JackTestServer.h"
#include "SpawnedProcess.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// The process's parent (0 when it is gone).
pid_t parentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto close = line.rfind(')');  // after the command's name, which may hold anything
    if (close == std::string::npos) return 0;
    char state = 0;
    pid_t parent = 0;
    return std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

}  // namespace

// However a test process ends mid-run, its server quits and takes its name out of JACK's registry, and nothing of
// it is left, not even ended and unreaped (JACK counts such a process as a running server): killed with everything
// it started, as ctest's timeout ends a test, or aborting.
TEST(JackTestServers, aTestProcessThatDiesMidRunLeavesNeitherItsServerNorItsName) {
    for (const bool aborts : {false, true}) {
        SCOPED_TRACE(aborts ? "aborting" : "killed with everything it started");
        DyingTestProcess test("JackTestServers.theTestProcessThatDiesMidRun", aborts);
        ASSERT_TRUE(test.toldOfItsServer()) << "the test process never told of its server\n" << test.printed();
        const std::string& name = test.serverName();
        test.leavesBehind(fs::temp_directory_path() / ("jackd-" + name + ".log"));  // its server's messages
        const pid_t server = test.server();
        EXPECT_TRUE(JackServerRegistry::entryOf(name)) << "jackd " << name << " holds no entry while it runs";

        if (!aborts) test.killWithEverythingItStarted();
        EXPECT_TRUE(test.process().waitForExit(std::chrono::seconds(30)))
            << "the test process did not end\n" << test.printed();
        EXPECT_TRUE(waitFor([&] { return !fs::exists("/proc/" + std::to_string(server)); }))
            << "jackd " << name << " (" << server << ") is still there, "
            << (JackServerRegistry::processRuns(server) ? "running" : "ended and not reaped") << "\n"
            << test.printed();
        EXPECT_TRUE(waitFor([&] { return !JackServerRegistry::entryOf(name); }))
            << "jackd " << name << " left its entry in JACK's registry\n" << test.printed();
    }
}

// The test process that dies mid-run above, when it runs it: it starts a server, tells of it, and is killed while
// it waits (or aborts).
TEST(JackTestServers, theTestProcessThatDiesMidRun) {
    if (!DyingTestProcess::isThisProcess())
        GTEST_SKIP() << "run by aTestProcessThatDiesMidRunLeavesNeitherItsServerNorItsName";
    JackTestServer server("jack-dies-mid-run");
    ASSERT_TRUE(server.connect());
    DyingTestProcess::tellOfServerAndDie(server.name(), server.pid());
}

// The guard itself killed outright takes its server with it: the server quits and takes its name out of JACK's
// registry. (Its guard is run here without the tests' usual hold on it, which would take its loss for a failure.)
TEST(JackTestServers, aGuardKilledOutrightTakesItsServerWithIt) {
    const std::string name = "jack-guard-killed-" + std::to_string(getpid());
    const fs::path messages = fs::temp_directory_path() / ("jackd-" + name + ".log");
    SpawnedProcess starter({SX_JACK_TEST_SERVER, "serve", name, messages.string()},
                           SpawnedProcess::Options{.environment = std::nullopt, .inputHeldOpen = true,
                                                   .errorsToNull = false, .errorsToFile = {}, .outputToPipe = true});
    const auto started = starter.readLine(std::chrono::minutes(1));
    ASSERT_TRUE(started && started->rfind("started ", 0) == 0) << started.value_or("the guard said nothing");
    const pid_t server = std::stoi(started->substr(8));
    EXPECT_TRUE(waitFor([&] { return JackClient::open(name, "probe") != nullptr; })) << "jackd " << name
                                                                                   << " never answered";
    const pid_t guard = parentOf(server);
    ASSERT_GT(guard, 1);

    kill(guard, SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !JackServerRegistry::processRuns(server); }))
        << "jackd " << name << " runs on without its guard";
    EXPECT_TRUE(waitFor([&] { return !JackServerRegistry::entryOf(name); }))
        << "jackd " << name << " left its entry in JACK's registry";
    if (JackServerRegistry::processRuns(server)) {  // nothing of the test left behind
        kill(server, SIGTERM);
        waitFor([&] { return !JackServerRegistry::processRuns(server); });
    }
    fs::remove(messages);
}
