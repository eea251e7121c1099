/*
 * Runs audio file edits on a dispatch queue and reports each outcome to the log and to the
 * completion handler, if there is one. The queue methods differ in the SXAudioFile call they wrap
 * and in their log wording; submit does the rest: it numbers the job, runs it, turns exceptions
 * into an NSError and calls the handler. The id list is shared by callers and jobs, under mutex_.
 */
#include "ProcessFactory.h"

#include "SXLog.h"

#include <algorithm>

ProcessFactory& ProcessFactory::shared() {
    static ProcessFactory* factory = new ProcessFactory();  // outlives every job still queued at exit
    return *factory;
}

ProcessFactory::ProcessFactory() : processQueue_(DispatchQueue::make("SXAudioFileProcessQueue")) {}

ProcessFactory::Counts ProcessFactory::counts() const {
    std::lock_guard lock(mutex_);
    // lastProcessID_ is already one past the newest id, as submit increments it after reading; the
    // second number counts jobs waiting or running.
    return {lastProcessID_, int64_t(processIDs_.size())};
}

void ProcessFactory::submit(std::shared_ptr<SXAudioFile> source, Lines lines, Job job, CompletionHandler completionHandler) {
    int64_t id;
    {
        std::lock_guard lock(mutex_);
        id = lastProcessID_++;
        // Listed before the job is queued: the job finds and erases its own id, and erasing at
        // end() would be undefined if the id were not there yet.
        processIDs_.push_back(id);
    }
    processQueue_->async([this, source = std::move(source), lines = std::move(lines), job = std::move(job),
                          completionHandler = std::move(completionHandler), id] {
        const std::string number = " (process #" + std::to_string(id) + ")";
        const std::string sourceName = source->fileNamePlusExtension();
        SXLog("Beginning " + lines.subject + " \"" + sourceName + "\"" + number);
        std::shared_ptr<SXAudioFile> result;
        std::optional<NSError> failure;
        try {
            result = job();
        } catch (const LocalizedError& error) {
            failure = error.bridged();
        } catch (const std::exception& error) {
            // Other standard exceptions keep their what() text as the error's description.
            failure = NSError(NSCocoaErrorDomain, 0, {{NSLocalizedDescriptionKey, std::string(error.what())}});
        }
        {
            std::lock_guard lock(mutex_);
            // Removed before the handler runs, so counts() called from the handler no longer
            // includes this job.
            processIDs_.erase(std::find(processIDs_.begin(), processIDs_.end(), id));
        }
        if (result) {
            // Unquoted lines join the names bare, and substr(1) drops the number's leading space:
            // reversing a.wav into b.wav as process 3 logs "Completed Reversing
            // filea.wav->b.wav(process #3)".
            const std::string resultName = result->fileNamePlusExtension();
            if (lines.quoted)
                SXLog("Completed " + lines.subject + " \"" + sourceName + "\"" + lines.success + "\"" + resultName + "\"" + number);
            else
                SXLog("Completed " + lines.subject + sourceName + lines.success + resultName + number.substr(1));
            if (completionHandler) completionHandler(result, std::nullopt);
        } else {
            // A job that returned null without throwing still owes the handler an error.
            if (!failure) failure = NSError(NSURLErrorDomain, NSURLErrorCannotCreateFile);
            SXLog("Failed " + lines.subject + " \"" + sourceName + "\"" + lines.failure + "\"" + failure->description() +
                  "\"" + number);
            if (completionHandler) completionHandler(nullptr, failure);
        }
    });
}

void ProcessFactory::queueNormalizeAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile, BaseDirectory baseDir,
                                                std::string name, float newMaxLevel, CompletionHandler completionHandler) {
    // Copied before sourceFile is moved: function arguments are evaluated in no fixed order, so a
    // lambda capturing sourceFile itself could get an empty pointer.
    auto source = sourceFile;
    submit(std::move(sourceFile), {"Normalizing file", " -> ", " -> Error: ", true},
           [source, baseDir, name = std::move(name), newMaxLevel] { return source->normalized(baseDir, name, newMaxLevel); },
           std::move(completionHandler));
}

void ProcessFactory::queueReverseAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile, BaseDirectory baseDir,
                                              std::string name, CompletionHandler completionHandler) {
    auto source = sourceFile;
    submit(std::move(sourceFile), {"Reversing file", "->", " -> Error: ", false},
           [source, baseDir, name = std::move(name)] { return source->reversed(baseDir, name); },
           std::move(completionHandler));
}

void ProcessFactory::queueAppendAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile,
                                             std::shared_ptr<SXAudioFile> appendedFile, BaseDirectory baseDir,
                                             std::string name, CompletionHandler completionHandler) {
    // The job holds shared pointers to both files, so they stay alive until it has run, even if
    // the caller lets go of them.
    auto source = sourceFile;
    submit(std::move(sourceFile), {"Appending file", " ->", " ->Error: ", true},
           [source, appendedFile = std::move(appendedFile), baseDir, name = std::move(name)] {
               return source->appendedBy(appendedFile, baseDir, name);
           },
           std::move(completionHandler));
}

void ProcessFactory::queueExtractAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile, int64_t fromSample,
                                              int64_t toSample, BaseDirectory baseDir, std::string name,
                                              CompletionHandler completionHandler) {
    // The range goes to extracted unchanged when the job runs, so a standard exception thrown over
    // it reaches the handler as an error, not the caller.
    auto source = sourceFile;
    submit(std::move(sourceFile), {"Extracting from file", " -> ", " -> Error: ", true},
           [source, fromSample, toSample, baseDir, name = std::move(name)] {
               return source->extracted(fromSample, toSample, baseDir, name);
           },
           std::move(completionHandler));
}
