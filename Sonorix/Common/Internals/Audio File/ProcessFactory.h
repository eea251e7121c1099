#pragma once

#include "DispatchQueue.h"
#include "SXAudioFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs the audio file's background jobs: one at a time, in submission order, on the serial queue
// "SXAudioFileProcessQueue", each reporting to its completion handler once. Job ids count from 0 over
// every kind of job. Submitting is safe from any thread: the ids and counters change under one lock.
class ProcessFactory {
public:
    using CompletionHandler = SXAudioFile::CompletionHandler;
    using BaseDirectory = SXAudioFile::BaseDirectory;

    // Made on first use from any thread, kept until the process ends.
    static ProcessFactory& shared();

    void queueNormalizeAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile, BaseDirectory baseDir, std::string name,
                                    float newMaxLevel, CompletionHandler completionHandler);
    void queueReverseAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile, BaseDirectory baseDir, std::string name,
                                  CompletionHandler completionHandler);
    void queueAppendAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile, std::shared_ptr<SXAudioFile> appendedFile,
                                 BaseDirectory baseDir, std::string name, CompletionHandler completionHandler);
    void queueExtractAsyncProcess(std::shared_ptr<SXAudioFile> sourceFile, int64_t fromSample, int64_t toSample,
                                  BaseDirectory baseDir, std::string name, CompletionHandler completionHandler);

    // Jobs ever submitted, and those submitted and not yet finished (the running one included), read together.
    struct Counts {
        int64_t submitted = 0, pending = 0;
    };
    Counts counts() const;

private:
    // How a kind of job writes its log lines.
    struct Lines {
        std::string subject;   // "Normalizing file" ...
        std::string success;   // between the source's name and the result's, quotes included
        std::string failure;   // between the source's name and the error, quotes included
        bool quoted = true;    // the names stand in double quotes with blanks around
    };
    using Job = std::function<std::shared_ptr<SXAudioFile>()>;

    ProcessFactory();
    void submit(std::shared_ptr<SXAudioFile> source, Lines lines, Job job, CompletionHandler completionHandler);

    mutable std::mutex mutex_;
    std::vector<int64_t> processIDs_;
    int64_t lastProcessID_ = 0;
    std::shared_ptr<DispatchQueue> processQueue_;
};
