/*
 * Forwards each background request to the shared process queue with this file as the job's source,
 * and derives the job counters from one pair of numbers kept there. The source goes along as a
 * shared_ptr to itself, so the submitting methods need an object already owned by a shared_ptr; on
 * any other, shared_from_this() throws std::bad_weak_ptr.
 */
#include "SXAudioFile.h"

#include "ProcessFactory.h"

void SXAudioFile::normalizeAsynchronously(BaseDirectory baseDir, const std::string& name, float newMaxLevel,
                                          CompletionHandler completionHandler) {
    ProcessFactory::shared().queueNormalizeAsyncProcess(shared_from_this(), baseDir, name, newMaxLevel,
                                                        std::move(completionHandler));
}

void SXAudioFile::reverseAsynchronously(BaseDirectory baseDir, const std::string& name,
                                        CompletionHandler completionHandler) {
    ProcessFactory::shared().queueReverseAsyncProcess(shared_from_this(), baseDir, name, std::move(completionHandler));
}

void SXAudioFile::appendAsynchronously(std::shared_ptr<SXAudioFile> file, BaseDirectory baseDir,
                                       const std::string& name, CompletionHandler completionHandler) {
    ProcessFactory::shared().queueAppendAsyncProcess(shared_from_this(), std::move(file), baseDir, name,
                                                     std::move(completionHandler));
}

void SXAudioFile::extractAsynchronously(int64_t fromSample, int64_t toSample, BaseDirectory baseDir,
                                        const std::string& name, CompletionHandler completionHandler) {
    ProcessFactory::shared().queueExtractAsyncProcess(shared_from_this(), fromSample, toSample, baseDir, name,
                                                      std::move(completionHandler));
}

int64_t SXAudioFile::scheduledAsyncProcessesCount() { return ProcessFactory::shared().counts().submitted; }

int64_t SXAudioFile::queuedAsyncProcessCount() { return ProcessFactory::shared().counts().pending; }

int64_t SXAudioFile::completedAsyncProcessesCount() {
    // Both numbers come from one read and so belong together; two separate calls could straddle a
    // submission or a finish. With 5 submitted and 2 pending, 3 are finished.
    const auto counts = ProcessFactory::shared().counts();
    return counts.submitted - counts.pending;
}
