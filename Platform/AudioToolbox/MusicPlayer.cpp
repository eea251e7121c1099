/*
 * Implements the player calls on top of MusicPlayerScheduler objects held in the shared
 * MusicSequenceStore. State such as time, rate and the playing flag is changed through the store's
 * withPlayer, while messages are gathered first and delivered after the store's lock is released.
 * A playing player is moved on by moveOn, called either from its clock or from
 * MusicPlayerAdvanceManualClock. Starting and stopping the clock also happen outside the
 * explicitly held lock.
 */
#include "MusicPlayer.h"

#include "MusicPlayerScheduler.h"
#include "MusicSequenceStore.h"

#include <cmath>
#include <memory>
#include <utility>

namespace {

template <typename Action>
OSStatus withPlayer(MusicPlayer player, Action&& action) {
    return MusicSequenceStore::shared().withPlayer(player, std::forward<Action>(action));
}

// The shared pointer keeps the scheduler alive after the lock is gone, even if the player is
// disposed meanwhile. Callers test it for null before use.
std::shared_ptr<MusicPlayerScheduler> schedulerOf(MusicPlayer player) {
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    return store.player(player);
}

// The clock's tick: moves the player on and sends what falls due, out of the store's lock.
void moveOn(const std::weak_ptr<MusicPlayerScheduler>& weak, double seconds) {
    // Declared outside the locked block so the messages outlive the lock and can be delivered
    // after it.
    std::vector<MusicPlayerScheduler::Message> due;
    {
        auto& store = MusicSequenceStore::shared();
        std::lock_guard lock(store.mutex());
        // A tick can arrive after the player is gone; the weak pointer then yields nothing and the
        // tick ends here.
        auto scheduler = weak.lock();
        if (!scheduler) return;
        due = scheduler->advance(store, seconds);
    }
    // Receivers are arbitrary functions. Called under the lock, one that used a player or iterator
    // call would try to take the same mutex again.
    MusicPlayerScheduler::deliver(due);
}

}  // namespace

OSStatus NewMusicPlayer(MusicPlayer* outPlayer) {
    if (!outPlayer) return kAudio_ParamError;
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    *outPlayer = store.addPlayer(std::make_shared<MusicPlayerScheduler>());
    return noErr;
}

OSStatus DisposeMusicPlayer(MusicPlayer player) {
    // Holds the scheduler through the steps below, as the store no longer does once the player is
    // removed.
    std::shared_ptr<MusicPlayerScheduler> removed;
    {
        auto& store = MusicSequenceStore::shared();
        std::lock_guard lock(store.mutex());
        removed = store.removePlayer(player);
    }
    if (!removed) return kAudio_ParamError;
    // The clock is stopped before silence, so that ticks do not add messages after the closing
    // ones. It is done without the lock because a tick needs that lock to finish.
    removed->clock.stop();
    MusicPlayerScheduler::deliver(removed->silence());
    return noErr;
}

OSStatus MusicPlayerSetSequence(MusicPlayer player, MusicSequence sequence) {
    return withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        // Changes only the sequence; the time, rate and playing flag stay as they are.
        scheduler.sequence = sequence;
        return noErr;
    });
}

OSStatus MusicPlayerGetSequence(MusicPlayer player, MusicSequence* outSequence) {
    if (!outSequence) return kAudio_ParamError;
    return withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        if (!scheduler.sequence) return kAudioToolboxErr_NoSequence;
        *outSequence = scheduler.sequence;
        return noErr;
    });
}

// Nothing is loaded ahead here; the call only tells whether the player has a sequence to start.
OSStatus MusicPlayerPreroll(MusicPlayer player) {
    return withPlayer(player, [](MusicPlayerScheduler& scheduler) {
        return scheduler.sequence ? noErr : kAudioToolboxErr_NoSequence;
    });
}

OSStatus MusicPlayerStart(MusicPlayer player) {
    bool live = false;
    OSStatus status = withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        if (!scheduler.sequence) return kAudioToolboxErr_NoSequence;
        scheduler.playing = true;
        // Read together with setting the playing flag, so both belong to the same moment; the
        // clock is started later, outside this action.
        live = !scheduler.manualClock;
        return noErr;
    });
    // With a manual clock the work ends here: the player counts as playing but moves only through
    // MusicPlayerAdvanceManualClock.
    if (status != noErr || !live) return status;
    auto scheduler = schedulerOf(player);
    // The player may have been disposed between the two lookups.
    if (!scheduler) return kAudio_ParamError;
    // The clock belongs to the scheduler, so a callback holding a shared pointer would keep its
    // own owner alive forever.
    std::weak_ptr<MusicPlayerScheduler> weak = scheduler;
    scheduler->clock.start([weak](double seconds) { moveOn(weak, seconds); });
    return noErr;
}

OSStatus MusicPlayerStop(MusicPlayer player) {
    std::vector<MusicPlayerScheduler::Message> offs;
    OSStatus status = withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        scheduler.playing = false;
        // Taken in the same action that clears the flag, then delivered at the end once the clock
        // has been stopped.
        offs = scheduler.silence();
        return noErr;
    });
    if (status != noErr) return status;
    if (auto scheduler = schedulerOf(player)) scheduler->clock.stop();
    MusicPlayerScheduler::deliver(offs);
    return noErr;
}

OSStatus MusicPlayerIsPlaying(MusicPlayer player, Boolean* outIsPlaying) {
    if (!outIsPlaying) return kAudio_ParamError;
    return withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        *outIsPlaying = scheduler.playing;
        return noErr;
    });
}

OSStatus MusicPlayerSetTime(MusicPlayer player, MusicTimeStamp time) {
    if (!std::isfinite(time) || time < 0) return kAudio_ParamError;
    std::vector<MusicPlayerScheduler::Message> offs;
    OSStatus status = withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        scheduler.time = time;
        // Notes begun at the old position might never meet their ends after a jump, so they are
        // silenced now.
        offs = scheduler.silence();
        return noErr;
    });
    // If the player was not found, the list is still empty and nothing is sent.
    MusicPlayerScheduler::deliver(offs);
    return status;
}

OSStatus MusicPlayerGetTime(MusicPlayer player, MusicTimeStamp* outTime) {
    if (!outTime) return kAudio_ParamError;
    return withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        *outTime = scheduler.time;
        return noErr;
    });
}

OSStatus MusicPlayerSetPlayRateScalar(MusicPlayer player, Float64 scaleRate) {
    // Zero is refused too, so a rate cannot serve as a pause; MusicPlayerStop does that.
    if (!std::isfinite(scaleRate) || scaleRate <= 0) return kAudio_ParamError;
    return withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        scheduler.rate = scaleRate;
        return noErr;
    });
}

OSStatus MusicPlayerGetPlayRateScalar(MusicPlayer player, Float64* outScaleRate) {
    if (!outScaleRate) return kAudio_ParamError;
    return withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        *outScaleRate = scheduler.rate;
        return noErr;
    });
}

OSStatus MusicPlayerSetManualClock(MusicPlayer player, Boolean manual) {
    return withPlayer(player, [&](MusicPlayerScheduler& scheduler) {
        // MusicPlayerStart picks the clock once, from this flag. Switching during play would leave
        // a live clock running beside manual steps, or a player with no clock at all.
        if (scheduler.playing) return kAudioToolboxErr_InvalidPlayerState;
        scheduler.manualClock = manual;
        return noErr;
    });
}

OSStatus MusicPlayerAdvanceManualClock(MusicPlayer player, Float64 seconds) {
    // Zero seconds is accepted, while NaN, infinite and negative steps are not.
    if (!std::isfinite(seconds) || seconds < 0) return kAudio_ParamError;
    auto scheduler = schedulerOf(player);
    if (!scheduler) return kAudio_ParamError;
    {
        auto& store = MusicSequenceStore::shared();
        std::lock_guard lock(store.mutex());
        // The flag is read under the lock, in a block of its own, because moveOn takes the same
        // mutex again.
        if (!scheduler->manualClock) return kAudioToolboxErr_InvalidPlayerState;
    }
    // Follows the same path as a clock tick but on the caller's thread, so the due messages have
    // been handed to deliver before this returns. The local shared pointer keeps the scheduler
    // alive throughout.
    moveOn(scheduler, seconds);
    return noErr;
}
