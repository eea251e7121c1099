#pragma once

#include "ExportSession.h"

#include <cstdint>
#include <map>
#include <mutex>

// Runs export sessions one at a time, in the order of their ids, process-wide. When a session ends,
// its callback gets the exported file opened for reading, or the error; then the next one starts. The
// state is changed by requesting threads and by the threads sessions end on, always under one lock,
// which no callback and no session start runs under.
class ExportFactory {
public:
    ExportFactory() = delete;

    // Gives the session the next id and runs it now or after those before it.
    static void queueExportSession(ExportSession session);
    // Every platform session's completion handler: reports the running session and starts the next.
    static void completionHandler();

    // The factory's state, read together (for tests and diagnosis).
    struct State {
        std::map<int64_t, ExportSession> pendingSessions;
        int64_t nextSessionID = 0;
        bool isBusy = false;
        int64_t runningSessionID = 0;
    };
    static bool isBusy();
    static int64_t nextSessionID();

private:
    static State& state();
    static std::mutex& mutex();
    static void start(const ExportSession& session);
};
