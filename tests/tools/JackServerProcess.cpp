#include "JackServerProcess.h"

#include <chrono>

namespace {

// The server is asked to quit (SIGTERM) when the process that started it ends, however it ends.
std::vector<std::string> arguments(const std::string& name, const std::vector<std::string>& driverOptions) {
    std::vector<std::string> args{"setpriv", "--pdeathsig", "TERM", "--", "jackd", "--no-realtime", "-n", name,
                                  "-d", "dummy"};
    args.insert(args.end(), driverOptions.begin(), driverOptions.end());
    return args;
}

// As SpawnedProcess tells an ending: an exit status, or minus a signal.
std::string describe(int ended) {
    return ended >= 0 ? "exit " + std::to_string(ended) : "signal " + std::to_string(-ended);
}

}  // namespace

JackServerProcess::JackServerProcess(const std::string& name, const std::vector<std::string>& driverOptions,
                                     const std::string& messagesFile)
    : process_(arguments(name, driverOptions), SpawnedProcess::Options{.environment = std::nullopt,
                                                                       .inputHeldOpen = false,
                                                                       .errorsToNull = false,
                                                                       .errorsToFile = messagesFile}),
      pid_(process_.pid()) {
    if (pid_ == 0) ended_ = "exit 127";  // as a shell says of a program it cannot run
}

bool JackServerProcess::running() {
    if (!ended_.empty()) return false;
    if (process_.running()) return true;
    ended_ = describe(process_.endedOnItsOwn().value_or(127));
    return false;
}

const std::string& JackServerProcess::stop() {
    if (!running()) return ended_;
    const auto ended = process_.stop(std::chrono::seconds(30));
    ended_ = ended ? describe(*ended) : "killed";
    return ended_;
}
