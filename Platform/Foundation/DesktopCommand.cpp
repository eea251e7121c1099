/*
 * Looks programs up on $PATH and starts them as child processes, then follows each child to its
 * end by polling. A started child's process id goes to awaitCommand, which puts itself on the main
 * queue again until waitpid has reaped the child. The callback travels along in a shared pointer
 * and is called from a main queue item, whether the start failed or the command ended.
 */
#include "DesktopCommand.h"

#include "DispatchQueue.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

extern char** environ;

namespace {

// Looks again until the command has ended, less often the longer it runs.
void awaitCommand(pid_t pid, double interval, std::shared_ptr<std::function<void(bool)>> finished) {
    DispatchQueue::main().asyncAfter(DispatchTime::now() + interval, [pid, interval, finished] {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) {
            // The gap doubles up to one second: 0.05, 0.1, 0.2, 0.4, 0.8, then 1.0 from there on.
            awaitCommand(pid, std::min(interval * 2, 1.0), finished);
            return;
        }
        // A waitpid error (-1) or a death by signal counts as failure too.
        const bool ok = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (*finished) (*finished)(ok);
    });
}

}  // namespace

bool DesktopCommand::isOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path || program.empty() || program.find('/') != std::string::npos) return false;
    const std::string folders = path;
    // `<=` lets an empty last entry through: "/bin:" gives "/bin", then an empty folder, which is
    // searched as the current one.
    for (std::size_t start = 0; start <= folders.size();) {
        const auto end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

void DesktopCommand::run(const std::string& program, const std::vector<std::string>& arguments,
                         std::function<void(bool)> finished) {
    auto told = std::make_shared<std::function<void(bool)>>(std::move(finished));
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, which must stay unchanged until the spawn call.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        // Queued rather than called here, so a caller on the main thread never gets its callback
        // before run() returns.
        DispatchQueue::main().async([told] {
            if (*told) (*told)(false);
        });
        return;
    }
    awaitCommand(pid, 0.05, told);
}
