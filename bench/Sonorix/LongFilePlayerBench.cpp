// Time the calling thread spends in a file player's start, seek and loop restart on an hour of AAC, against the same
// on a minute of it: the main thread runs these, so nothing there may grow with the file's length.
//   Play          play() from the start of a stopped player
//   SetPosition   setPosition() to the middle (minute 30 of the hour, second 30 of the minute) while playing
//   LoopRestart   the restart that ends a loop pass in dynamic buffering (handleComplete), the loop starting in the
//                 middle of the file
// "ms" is the wall-clock time of the one call, "x minute" its ratio to the same call on the minute (which runs first).
// The player is stopped again between calls, untimed. Both M4A files (44.1 kHz stereo, 128 kbit/s, written by the
// framework's own AAC writer) are made once into a temporary folder, removed at exit; the player opens its file
// before the first timed call.

#include "AudioTestFiles.h"
#include "LongAudioFiles.h"
#include "OfflineChainRig.h"
#include "SXPlayer.h"
#include "StereoFrameBench.h"

#include <chrono>
#include <map>
#include <memory>

namespace {

using StereoFrameBench::FrameworkSession;

enum class Operation { play, setPosition, loopRestart };

struct LongFiles {
    AudioTestFiles::ScratchFolder folder{"long-player-bench"};
    std::filesystem::path minute = folder / "minute.m4a", hour = folder / "hour.m4a";
    LongFiles() {
        LongAudioFiles::writeLongAAC(minute, StereoFrameBench::kRate, 2, int64_t(StereoFrameBench::kRate) * 60);
        LongAudioFiles::writeLongAAC(hour, StereoFrameBench::kRate, 2, int64_t(StereoFrameBench::kRate) * 3600);
    }
    static LongFiles& shared() {
        static LongFiles files;
        return files;
    }
};

// Milliseconds per call of each operation on the minute, the reference of the hour's.
std::map<Operation, double> minuteMilliseconds;

void timeCalls(benchmark::State& state, Operation operation, int minutes) {
    const auto& path = minutes == 60 ? LongFiles::shared().hour : LongFiles::shared().minute;
    FrameworkSession session;
    OfflineChainRig rig;
    auto player = SXPlayer::make(path);
    rig.play(player);
    const double middle = player->duration() / 2;
    if (operation == Operation::loopRestart) {
        player->setIsLooping(true);
        player->loop().setStart(middle);
    }
    auto untimed = [&] {
        switch (operation) {
            case Operation::play: player->stop(); break;
            case Operation::setPosition:
                player->stop();
                player->setStartTime(0);
                player->play();
                break;
            case Operation::loopRestart:
                if (!player->isPlaying()) player->play();
                break;
        }
    };
    double total = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        untimed();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        switch (operation) {
            case Operation::play: player->play(); break;
            case Operation::setPosition: player->setPosition(middle); break;
            case Operation::loopRestart: player->handleComplete(); break;
        }
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000);
        total += elapsed.count();
        ++calls;
    }
    player->stop();
    const double ms = calls ? total / double(calls) : 0;
    state.counters["ms"] = ms;
    if (minutes == 1) minuteMilliseconds[operation] = ms;
    else if (auto found = minuteMilliseconds.find(operation); found != minuteMilliseconds.end() && found->second > 0)
        state.counters["x minute"] = ms / found->second;
    SXManager::stop();
}

void FilePlayer_LongM4A_Play(benchmark::State& state) { timeCalls(state, Operation::play, int(state.range(0))); }
BENCHMARK(FilePlayer_LongM4A_Play)->Arg(1)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void FilePlayer_LongM4A_SetPosition(benchmark::State& state) {
    timeCalls(state, Operation::setPosition, int(state.range(0)));
}
BENCHMARK(FilePlayer_LongM4A_SetPosition)->Arg(1)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void FilePlayer_LongM4A_LoopRestart(benchmark::State& state) {
    timeCalls(state, Operation::loopRestart, int(state.range(0)));
}
BENCHMARK(FilePlayer_LongM4A_LoopRestart)->Arg(1)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
