/*
 * Feeds queued export sessions to the platform one by one. queueExportSession starts a session at
 * once when the factory is idle and otherwise leaves it in the map; completionHandler then
 * delivers the result and starts the next until the map is empty. isBusy and runningSessionID
 * carry that chain from thread to thread and change only under the mutex.
 */
#include "ExportFactory.h"

#include "SXLog.h"

ExportFactory::State& ExportFactory::state() {
    static State* shared = new State();  // outlives sessions still ending at exit
    return *shared;
}

std::mutex& ExportFactory::mutex() {
    static std::mutex* shared = new std::mutex();
    return *shared;
}

bool ExportFactory::isBusy() {
    std::lock_guard lock(mutex());
    return state().isBusy;
}

int64_t ExportFactory::nextSessionID() {
    std::lock_guard lock(mutex());
    return state().nextSessionID;
}

// Call this without holding the mutex: it is not recursive, and a completion handler run on the
// same thread would lock it again.
void ExportFactory::start(const ExportSession& session) {
    session.avAssetExportSession->exportAsynchronously([] { completionHandler(); });
}

void ExportFactory::queueExportSession(ExportSession session) {
    std::optional<ExportSession> startNow;
    {
        std::lock_guard lock(mutex());
        auto& s = state();
        // Numbered under the lock, replacing any id the caller set, so map order is queueing
        // order. The first session gets 0 and runs; a second one queued meanwhile gets 1 and
        // waits.
        session.id = s.nextSessionID++;
        const int64_t id = session.id;
        s.pendingSessions.emplace(id, session);
        if (!s.isBusy) {
            s.isBusy = true;
            s.runningSessionID = id;
            SXLog("ExportFactory: exporting session #" + std::to_string(id));
            startNow = s.pendingSessions.at(id);
        } else {
            SXLog("ExportFactory: is busy");
            SXLog("ExportFactory: Queuing session #" + std::to_string(id));
        }
    }
    if (startNow) start(*startNow);
}

// Nothing passed in says which session ended; runningSessionID does, which works because one runs
// at a time.
void ExportFactory::completionHandler() {
    std::optional<ExportSession> ended;
    {
        std::lock_guard lock(mutex());
        auto& s = state();
        auto it = s.pendingSessions.find(s.runningSessionID);
        if (it != s.pendingSessions.end()) ended = it->second;
        else SXLog("ExportFactory: Error : sessionId: " + std::to_string(s.runningSessionID) + " doesn't exist");
    }
    // The session stays in the map and isBusy stays true during the callback, so an export queued
    // from inside it waits and is picked up below.
    if (ended) {
        const auto& session = ended->avAssetExportSession;
        const auto status = session->status();
        if (status == AVAssetExportSessionStatus::failed || status == AVAssetExportSessionStatus::cancelled) {
            if (ended->callback) ended->callback(nullptr, session->error());
        } else if (const auto url = session->outputURL(); !url) {
            SXLog("ERROR SXAudioFile export: outputURL is nil");
            if (ended->callback) ended->callback(nullptr, NSError(NSURLErrorDomain, NSURLErrorCannotCreateFile));
        } else {
            std::shared_ptr<SXAudioFile> file;
            std::optional<NSError> error;
            try {
                file = SXAudioFile::makeForReading(url->fileSystemPath());
            } catch (const NSError& e) {
                error = e;
            }
            if (ended->callback) ended->callback(file, error);
        }
        SXLog("ExportFactory: session #" + std::to_string(ended->id) + " Completed");
    }
    std::optional<ExportSession> next;
    {
        std::lock_guard lock(mutex());
        auto& s = state();
        if (ended) s.pendingSessions.erase(ended->id);
        if (!s.pendingSessions.empty()) {
            // Ids are consecutive, so this is the one after the ended session; after a session that could
            // not be found it is the oldest waiting, so the queue never stalls.
            next = s.pendingSessions.begin()->second;
            s.runningSessionID = next->id;
            SXLog("ExportFactory: exporting session #" + std::to_string(next->id));
        } else {
            // Cleared under the same lock as the empty check: a session queued at this moment is
            // either seen above or finds the factory idle and starts itself.
            s.isBusy = false;
            SXLog("ExportFactory: All exports have been completed");
        }
    }
    if (next) start(*next);
}
