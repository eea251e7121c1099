// Background processing and export: one job or session at a time, in order, each reporting once.
#include "SXAudioFile.h"

#include "AudioTestFiles.h"
#include "ExportFactory.h"
#include "FileManager.h"
#include "OSLog.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace fs = std::filesystem;
using namespace AudioTestFiles;
using Base = SXAudioFile::BaseDirectory;
using Format = SXAudioFile::ExportFormat;

namespace {

// A file whose samples are read only once the test lets them go: a job on it holds the queue.
class HeldFile : public SXAudioFile {
public:
    using SXAudioFile::SXAudioFile;
    // Runs on the thread that reads the file: it reports that the reader has arrived, then blocks
    // until release(). After 60 seconds without one it records a failure and reads on, so a broken
    // test cannot block the reader for good.
    std::unique_ptr<SXAudioFileBlocks> sampleBlocks() override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return released_; }))
            ADD_FAILURE() << "the held file was never let go";
        // The lock is dropped before the real opening, so release() and waitUntilHeld() never wait
        // for disk work.
        lock.unlock();
        return SXAudioFile::sampleBlocks();
    }
    // Whether a job came to read the file within the limit.
    bool waitUntilHeld() {
        // The predicate looks at the flag, so a job that arrived before this call is seen at once
        // and its notification is not missed.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    // Guards both flags. The one condition variable serves both directions, reader to test and
    // test to reader, which is why each side waits with its own predicate.
    std::mutex mutex_;
    std::condition_variable changed_;
    // Neither flag is ever set back, so after release() a further opening of the file passes
    // straight through.
    bool entered_ = false, released_ = false;
};

struct ProcessingOutcome {
    std::shared_ptr<SXAudioFile> file;
    std::optional<NSError> error;
};

// Collects outcomes in the order they come, and lets a test wait for a number of them.
class Outcomes {
public:
    // The returned function keeps a plain pointer to this object, which must therefore outlive
    // every job it is handed to.
    SXAudioFile::CompletionHandler handler(int tag) {
        return [this, tag](std::shared_ptr<SXAudioFile> file, std::optional<NSError> error) {
            std::lock_guard lock(mutex_);
            // Each call adds an entry, so a job that reported twice would show up as a repeated
            // tag in order(), although its second outcome replaces the first in the map.
            order_.push_back(tag);
            outcomes_[tag] = {std::move(file), std::move(error)};
            changed_.notify_all();
        };
    }
    // Counts calls, not distinct tags, and returns false if the number is not reached within 60
    // seconds.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return order_.size() >= count; });
    }
    std::vector<int> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }
    // A tag that has not reported gets an empty entry here, with neither file nor error, so wait
    // for the outcome before asking for it.
    ProcessingOutcome at(int tag) {
        std::lock_guard lock(mutex_);
        return outcomes_[tag];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> order_;
    std::map<int, ProcessingOutcome> outcomes_;
};

class AudioFileAsyncTest : public ::testing::Test {
protected:
    // The default manager is shared by the whole process, so TearDown must undo this redirection
    // or later tests would work in a folder that is gone.
    void SetUp() override { FileManager::defaultManager().setRootForTesting(folder.path); }
    void TearDown() override { FileManager::defaultManager().setRootForTesting(std::nullopt); }
    fs::path temp() const { return FileManager::defaultManager().temporaryDirectory().fileSystemPath(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        for (const auto& entry : capture.entries()) texts.push_back(entry.text);
        return texts;
    }
    // Finds the text anywhere in a line, so a test may give only the part of a message that it can
    // predict.
    bool logged(const std::string& text) const {
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    ScratchFolder folder{"async"};
    OSLogCapture capture;
};

// The counters belong to the process and not to a test, so tests take a reading first and compare
// differences.
struct ProcessCounts {
    int64_t scheduled, queued, completed;
    // Makes three separate reads, not one snapshot: the values fit together only while no job is
    // submitted or finishes in between.
    static ProcessCounts now() {
        return {SXAudioFile::scheduledAsyncProcessesCount(), SXAudioFile::queuedAsyncProcessCount(),
                SXAudioFile::completedAsyncProcessesCount()};
    }
};

}  // namespace

TEST_F(AudioFileAsyncTest, jobsRunInOrderAndCountThemselves) {
    writeTone(temp() / "src.wav", {44100, 1, 2000, 440, 0.5}, 16);
    auto held = std::make_shared<HeldFile>(temp() / "src.wav");
    auto plain = SXAudioFile::makeForReading(temp() / "src.wav");
    const auto before = ProcessCounts::now();
    // The queue lengths below are compared as absolute numbers, so a job left over from elsewhere
    // would spoil them.
    ASSERT_EQ(before.queued, 0);
    Outcomes outcomes;
    ProcessCounts insideFirst{};
    held->normalizeAsynchronously(Base::temp, "normal", 0, [&, first = outcomes.handler(0)](auto file, auto error) {
        // Written on the job's side before first() takes the mutex in Outcomes. The test reads it
        // only after waitFor() has taken the same mutex, so the two accesses do not race.
        insideFirst = ProcessCounts::now();
        first(file, error);
    });
    ASSERT_TRUE(held->waitUntilHeld()) << "no job came to read the held file";
    plain->extractAsynchronously(5000, 0, Base::temp, "past", outcomes.handler(1));  // fails: past the end
    plain->reverseAsynchronously(Base::temp, "reversed", outcomes.handler(2));
    const auto submitted = ProcessCounts::now();
    EXPECT_EQ(submitted.scheduled - before.scheduled, 3);
    // The running job counts as queued too: one held and two waiting make 3.
    EXPECT_EQ(submitted.queued, 3);
    // The extraction that is bound to fail has not reported either: its range error must wait its
    // turn behind the held job.
    EXPECT_EQ(submitted.completed - before.completed, 0);
    held->release();
    ASSERT_TRUE(outcomes.waitFor(3)) << "not all three jobs reported";
    EXPECT_EQ(outcomes.order(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(insideFirst.scheduled - before.scheduled, 3);
    // A job leaves the queue count and enters the completed count before its handler is called: 3
    // queued become 2, and completed goes from 0 to 1.
    EXPECT_EQ(insideFirst.queued, 2);
    EXPECT_EQ(insideFirst.completed - before.completed, 1);

    ASSERT_TRUE(outcomes.at(0).file);
    EXPECT_NEAR(outcomes.at(0).file->maxLevel(), 0, 0.01);
    EXPECT_FALSE(outcomes.at(1).file);
    ASSERT_TRUE(outcomes.at(1).error);
    EXPECT_EQ(outcomes.at(1).error->code(), -3000);
    ASSERT_TRUE(outcomes.at(2).file);

    // The log numbers jobs from the scheduled count before submission: if that was 7, the three
    // jobs are #7, #8 and #9.
    const auto n = [&](int k) { return std::to_string(before.scheduled + k); };
    for (const std::string& line : std::vector<std::string>{
             "Beginning Normalizing file \"src.wav\" (process #" + n(0) + ")",
          "Completed Normalizing file \"src.wav\" -> \"normal.caf\" (process #" + n(0) + ")",
          "Beginning Extracting from file \"src.wav\" (process #" + n(1) + ")",
          std::string("Failed Extracting from file \"src.wav\" -> Error: \"Error Domain=NSURLErrorDomain Code=-3000"),
          "Completed Reversing filesrc.wav->reversed.caf(process #" + n(2) + ")"})
        EXPECT_TRUE(logged(line)) << line;
}

TEST_F(AudioFileAsyncTest, countersStayConsistentUnderSubmissionsFromManyThreads) {
    writeTone(temp() / "src.wav", {44100, 1, 200, 440, 0.5}, 16);
    const auto before = ProcessCounts::now();
    Outcomes outcomes;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                auto file = SXAudioFile::makeForReading(temp() / "src.wav");
                // The tags t * 5 + i run from 0 to 19 without a repeat, and each job has an output
                // name of its own, so no two jobs write the same file. The local file pointer may
                // be gone before the job runs.
                file->extractAsynchronously(0, 100, Base::temp, "cut" + std::to_string(t) + "-" + std::to_string(i),
                                            outcomes.handler(t * 5 + i));
                // The three counters cannot be read at one instant while jobs finish on other threads; both
                // only grow, so a completed count read first never passes a scheduled count read after it.
                const auto completed = SXAudioFile::completedAsyncProcessesCount();
                EXPECT_LE(completed, SXAudioFile::scheduledAsyncProcessesCount());
            }
        });
    // Joined before the first ASSERT, because returning from the test with a joinable std::thread
    // would terminate the process.
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(outcomes.waitFor(20)) << "not all twenty jobs reported";
    EXPECT_EQ(ProcessCounts::now().scheduled - before.scheduled, 20);
    EXPECT_TRUE(waitFor([] { return ProcessCounts::now().queued == 0; })) << "the queue never emptied";
    EXPECT_EQ(ProcessCounts::now().completed - before.completed, 20);
}

TEST_F(AudioFileAsyncTest, exportsFormatsAndRangesOneAtATime) {
    writeTone(temp() / "src.wav", {44100, 2, 88200, 1000, 0.5}, 24);
    auto file = SXAudioFile::makeForReading(temp() / "src.wav");
    const int64_t firstID = ExportFactory::nextSessionID();
    Outcomes outcomes;
    struct Case {
        Format format;
        int64_t from, to, frames;  // frames 0: the encoder decides within its slack
    };
    // An end of 0 means the end of the file, and a negative start counts by its magnitude: -100 to
    // 200 gives 200 - 100 = 100 frames.
    const Case cases[] = {{Format::wav, 44100, 88200, 44100}, {Format::aif, 0, 0, 88200}, {Format::caf, -100, 200, 100},
                          {Format::m4a, 0, 22050, 0},         {Format::mp4, 0, 0, 0}};
    std::unordered_set<Format> formats;
    for (const auto& c : cases) formats.insert(c.format);
    // Fails if two of the formats compare equal, since the set would then drop one.
    EXPECT_EQ(formats.size(), std::size(cases));
    int tag = 0;
    for (const auto& c : cases) {
        file->exportAsynchronously("out" + std::to_string(tag), Base::temp, c.format, c.from, c.to, outcomes.handler(tag));
        // The session must be set by the time the call returns, even if earlier exports are still
        // ahead of it.
        EXPECT_TRUE(file->currentExportSession());
        ++tag;
    }
    ASSERT_TRUE(outcomes.waitFor(5)) << "not all five exports reported";
    EXPECT_EQ(outcomes.order(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ExportFactory::nextSessionID() - firstID, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto outcome = outcomes.at(i);
        ASSERT_TRUE(outcome.file) << (outcome.error ? outcome.error->description() : "");
        EXPECT_EQ(outcome.file->fileExt(), cases[i].format.extension());
        EXPECT_EQ(outcome.file->sampleRate(), 44100);
        // Repeats the range rules by hand: for the mp4 case the end 0 becomes 88200, so 88200
        // frames are wanted.
        const int64_t wanted = (cases[i].to ? cases[i].to : 88200) - cases[i].from * (cases[i].from < 0 ? -1 : 1);
        if (cases[i].frames) {
            EXPECT_EQ(outcome.file->samplesCount(), cases[i].frames);
        } else {
            // The allowance is 3072 frames either way, so the m4a case, with 22050 wanted, passes
            // from 18978 to 25122.
            EXPECT_NEAR(double(outcome.file->samplesCount()), double(wanted), 2048 + 1024);
        }
    }
    // The second second of the file is what the first export holds.
    const auto& source = *file->floatChannelData();
    const auto& second = *outcomes.at(0).file->floatChannelData();
    EXPECT_TRUE(std::equal(second[1].begin(), second[1].end(), source[1].begin() + 44100));
    EXPECT_TRUE(logged("ExportFactory: exporting session #" + std::to_string(firstID)));
    EXPECT_TRUE(logged("ExportFactory: Queuing session #" + std::to_string(firstID + 4)));
    // The queue says it is done after the last completion handler has returned.
    EXPECT_TRUE(waitFor([] { return !ExportFactory::isBusy(); })) << "the export factory stayed busy";
    EXPECT_TRUE(waitFor([&] { return logged("ExportFactory: All exports have been completed"); })) << "the export factory never said all exports were done";
}

// A refused request reports once, before returning, and takes no id; an export that fails keeps the old output.
TEST_F(AudioFileAsyncTest, refusalsAndFailuresLeaveEverythingAsItWas) {
    writeTone(temp() / "src.wav", {44100, 1, 1000, 440, 0.5}, 16);
    writeTone(temp() / "src.aiff", {44100, 1, 1000, 440, 0.5}, 16);
    writeTone(temp() / "src.m4a", {44100, 1, 1000, 440, 0.5}, 0);
    auto wav = SXAudioFile::makeForReading(temp() / "src.wav");
    auto aiff = SXAudioFile::makeForReading(temp() / "src.aiff");
    auto m4a = SXAudioFile::makeForReading(temp() / "src.m4a");
    struct Refusal {
        const char* name;
        std::shared_ptr<SXAudioFile> file;
        std::string output;
        Base base;
        Format format;
        int64_t from, to;
        std::string line;
    };
    // In the empty range the end 0 stands for frame 1000, which the start does not precede. The
    // smallest int64_t has no positive counterpart, so it must be refused instead of negated.
    const Refusal refusals[] = {
        {"aiff source", aiff, "x", Base::temp, Format::wav, 0, 0, "ERROR: SXAudioFile \".aiff\" is not supported for export."},
        {"compressed to PCM", m4a, "x", Base::temp, Format::wav, 0, 0, "ERROR SXAudioFile: cannot export from .m4a to .wav"},
        {"empty range", wav, "x", Base::temp, Format::wav, 1000, 0, "ERROR SXAudioFile export: In time must be less than Out time"},
        {"no negative of it", wav, "x", Base::temp, Format::wav, std::numeric_limits<int64_t>::min(), 0,
         "ERROR SXAudioFile export: In time must be less than Out time"},
        {"resources", wav, "x", Base::resources, Format::wav, 0, 0, "ERROR export: cannot create a file in applications resources"},
        {"the source itself", wav, "src", Base::custom, Format::wav, 0, 0, "ERROR export: the output file is the source file"},
        {"a path", wav, "../x", Base::temp, Format::wav, 0, 0, "ERROR export: \"../x.wav\" is not a file name"},
    };
    const int64_t firstID = ExportFactory::nextSessionID();
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        // Two rows expect the same message, so without clearing, the second could pass on the line
        // logged for the first.
        capture.clear();
        int calls = 0;
        // The handler refers to a local of this loop turn, which works only because a refusal
        // calls it before returning; the count is checked right after, with no wait.
        r.file->exportAsynchronously(r.output, r.base, r.format, r.from, r.to, [&](auto file, auto error) {
            ++calls;
            EXPECT_FALSE(file);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), -3000);
        });
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(logged(r.line)) << r.line;
    }
    EXPECT_EQ(ExportFactory::nextSessionID(), firstID);
    // The row that names the source as its own output must not have truncated it.
    EXPECT_EQ(AVAudioFile(temp() / "src.wav").length(), 1000);

    // Ten channels cannot become AAC: that export fails when it runs, and the old output stays as it was.
    writeTone(temp() / "wide.wav", {44100, 10, 1000, 440, 0.5}, 16);
    // Three recognisable bytes under the output's name show whether the failing export touched the
    // old file.
    writeBytes(temp() / "wide.m4a", {'o', 'l', 'd'});
    Outcomes outcomes;
    SXAudioFile::makeForReading(temp() / "wide.wav")->exportAsynchronously("wide", Base::temp, Format::m4a, 0, 0, outcomes.handler(0));
    ASSERT_TRUE(outcomes.waitFor(1)) << "the export never reported";
    EXPECT_FALSE(outcomes.at(0).file);
    EXPECT_TRUE(outcomes.at(0).error);
    EXPECT_EQ(bytesOf(temp() / "wide.m4a"), (std::vector<char>{'o', 'l', 'd'}));

    // A finished session the factory cannot find leaves it idle, not stuck.
    ASSERT_TRUE(waitFor([] { return !ExportFactory::isBusy(); })) << "the export factory stayed busy";
    // Cleared while the factory is idle, so the message looked for next can only come from the
    // direct call below, made with no session running.
    capture.clear();
    ExportFactory::completionHandler();
    EXPECT_TRUE(logged("doesn't exist"));
    EXPECT_FALSE(ExportFactory::isBusy());
}
