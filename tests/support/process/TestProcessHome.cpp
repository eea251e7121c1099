#include "TestProcessHome.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// Set for the programs a test process starts: the home they inherit is the one the test chose for them.
constexpr const char* kGivenHomeVariable = "SX_TEST_PROCESS_HOME";

bool startedByATestProcess = false;

}  // namespace

bool TestProcessHome::startedByATest() { return startedByATestProcess; }

TestProcessHome::TestProcessHome() : owner_(::getpid()) {
    startedByATestProcess = std::getenv(kGivenHomeVariable) != nullptr;
    if (startedByATestProcess) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "subhowl-test-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        // Never run in the user's home instead.
        std::perror(("no home of its own for the tests (" + pattern + ")").c_str());
        std::abort();
    }
    folder_ = pattern;
    ::setenv("HOME", folder_.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);
    ::setenv(kGivenHomeVariable, folder_.c_str(), 1);
}

TestProcessHome::~TestProcessHome() {
    // A child forked by a test that exits normally leaves its parent's home alone.
    if (folder_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Made before main, during the program's static initialisation; gone after every function-local static (the file
// manager, the interface's settings) has been destroyed, those having been made later.
static const TestProcessHome processHome;
