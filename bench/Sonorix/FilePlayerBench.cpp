// Cost per stereo frame of a file player's graph (player node, mixer, fader at a gain) rendered offline at 44.1 kHz:
// on a 48 kHz file, which the mixer converts, against the same graph on a 44.1 kHz file, which it only passes on
// (see StereoFrameBench.h for the measure and its copy reference). The file loops from its buffer, so it never ends.
//
// Streaming against memory: the same graph on a minute of 44.1 kHz 16-bit stereo, played from a buffer read whole
// (buffering always, looping in the player node) or streamed from disk (dynamic: the node's reader fills a ring
// and the render copies from it, waiting for the reader when it is ahead, as offline rendering does). The stream
// is started again whenever its minute has played: opening the file and reading its first second are counted.

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "AudioTestFiles.h"
#include "LongAudioFiles.h"
#include "OfflineChainRig.h"
#include "SXPlayer.h"
#include "StereoFrameBench.h"

#include <memory>

namespace {

using namespace StereoFrameBench;

void renderFilePlayer(benchmark::State& state, double fileRate) {
    FrameworkSession session;
    AudioTestFiles::ScratchFolder folder("player-bench");
    const auto path = folder / "tone.wav";
    AudioTestFiles::writeTone(path, {fileRate, 2, int64_t(fileRate * 2), 441, 0.5}, 32, true);
    OfflineChainRig rig;
    // The mixer is put in by hand, so that both files play through the same graph.
    auto player = SXPlayer::make();
    player->setMixerNode(AVAudioMixerNode::make());
    player->load(path);
    player->setBuffering(SXPlayer::BufferingType::always);
    player->setIsLooping(true);
    player->setGain(0.8);
    rig.play(player);
    player->play();
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kBlock);
    measure(state, [&](Block&) { SXManager::engine()->renderOffline(kBlock, *buffer); });
    player->stop();
    SXManager::stop();
}

void Chain_Engine_FilePlayer_SameRate(benchmark::State& state) { renderFilePlayer(state, 44100); }
BENCHMARK(Chain_Engine_FilePlayer_SameRate);

void Chain_Engine_FilePlayer_48kHzFile(benchmark::State& state) { renderFilePlayer(state, 48000); }
BENCHMARK(Chain_Engine_FilePlayer_48kHzFile);

void renderFromMemoryOrDisk(benchmark::State& state, bool streamed) {
    FrameworkSession session;
    AudioTestFiles::ScratchFolder folder("player-stream-bench");
    const auto path = folder / "minute.wav";
    const int64_t frames = int64_t(kRate) * 60;
    LongAudioFiles::writePatternWav(path, kRate, 2, frames);
    OfflineChainRig rig;
    auto player = SXPlayer::make(path);
    if (!streamed) {
        player->setBuffering(SXPlayer::BufferingType::always);
        player->setIsLooping(true);
    }
    rig.play(player);
    player->play();
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kBlock);
    int64_t played = 0;
    measure(state, [&](Block&) {
        if (streamed && (played += kBlock) > frames) {
            player->stop();
            player->play();
            played = kBlock;
        }
        SXManager::engine()->renderOffline(kBlock, *buffer);
    });
    player->stop();
    SXManager::stop();
}

void Chain_Engine_FilePlayer_InMemory(benchmark::State& state) { renderFromMemoryOrDisk(state, false); }
BENCHMARK(Chain_Engine_FilePlayer_InMemory);

void Chain_Engine_FilePlayer_Streamed(benchmark::State& state) { renderFromMemoryOrDisk(state, true); }
BENCHMARK(Chain_Engine_FilePlayer_Streamed);

}  // namespace
