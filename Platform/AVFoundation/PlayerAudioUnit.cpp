/*
 * Mixes scheduled buffers and file segments into the output, handing each item between threads
 * through the atomic state of its slot. schedule queues it, admitQueued gives it a start on the
 * player's timeline, render mixes it and finish marks it rendered; complete then claims the slot,
 * frees it and runs the callback. The slot's other fields are plain, so they must be written
 * before the release store that passes the slot on. stop takes the same path early, with renders
 * held off while it clears the slots.
 */
#include "PlayerAudioUnit.h"

#include "AUArrivalCount.h"
#include "AVAudioNode.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

AudioComponentDescription PlayerAudioUnit::playerDescription() {
    // augn / sspl / appl
    return {kAudioUnitType_Generator, fourCharCode("sspl"), kAudioUnitManufacturer_Apple, 0, 0};
}

PlayerAudioUnit::PlayerAudioUnit(const AudioComponentDescription& description,
                                 AudioComponentInstantiationOptions options)
    : AUAudioUnit(description, options) {
    auto bus = AUAudioUnitBus::make(AVAudioNode::defaultFormat());
    bus->setMaximumChannelCount(kMaximumChannels);
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, {bus});
    // Started in the body, when all members are built, because the thread walks slots_ at once and
    // may call reader_.
    completionThread_ = std::thread([this] { runCompletions(); });
}

PlayerAudioUnit::~PlayerAudioUnit() {
    {
        // Setting quit_ under the mutex keeps the thread from testing it and then going to sleep
        // past the notification.
        std::lock_guard lock(completionMutex_);
        quit_ = true;
    }
    completionWake_.notify_all();
    completionThread_.join();
}

// Takes the first free slot, whatever its place in the array; sequence keeps the order of
// scheduling. A free slot is only looked at, not claimed, and nextSequence_ is a plain integer, so
// two threads must not call this at once. On false the item is dropped without its completion
// being called.
bool PlayerAudioUnit::schedule(Item item) {
    for (auto& slot : slots_) {
        if (slot.state.load(std::memory_order_acquire) != kFree) continue;
        const AVAudioPCMBuffer* buffer = item.buffer.get();
        slot.channelCount = 0;
        slot.frames = 0;
        slot.stream = item.stream.get();
        slot.cutShort = false;
        if (slot.stream) {
            slot.channelCount = std::min(slot.stream->channelCount(), kMaximumChannels);
            slot.frames = uint32_t(slot.stream->frames());
            // Handed to the reader before the slot is published, so a render does not meet a
            // segment the reader has yet to be given.
            reader_.add(item.stream);
        } else if (buffer && buffer->floatChannelData()) {
            slot.channelCount = std::min(buffer->format().channelCount(), kMaximumChannels);
            slot.frames = buffer->frameLength();
            for (uint32_t c = 0; c < slot.channelCount; ++c) slot.channels[c] = buffer->floatChannelData()[c];
        }
        // The raw pointers taken above stay valid after the move, because the item now in the slot
        // owns what they point into until complete clears it.
        slot.item = std::move(item);
        slot.sequence = nextSequence_++;
        // Counted before publishing: once the slot is queued it can be rendered and completed at
        // any moment, and complete subtracts one.
        outstanding_.fetch_add(1, std::memory_order_acq_rel);
        slot.state.store(kQueued, std::memory_order_release);
        { const std::lock_guard lock(completionMutex_); }  // the completion thread sees the count before it sleeps
        completionWake_.notify_one();
        return true;
    }
    return false;
}

void PlayerAudioUnit::play(std::optional<int64_t> nodeSampleTime) {
    // A second play while playing changes nothing, not even the requested start time.
    if (playing_.load(std::memory_order_acquire)) return;
    startHasTime_.store(nodeSampleTime.has_value(), std::memory_order_relaxed);
    requestedStart_.store(nodeSampleTime.value_or(0), std::memory_order_relaxed);
    started_.store(false, std::memory_order_relaxed);
    // Stored last, with release, so a render that sees playing_ also sees the start request and
    // the cleared started_.
    playing_.store(true, std::memory_order_release);
    AUArrivalCount::noteArrival();  // a playing player renders: a resting graph must ask it again
}

std::optional<int64_t> PlayerAudioUnit::playerStartNodeTime() const {
    // The acquire load of started_ pairs with the release store in render, so the start time read
    // below is the one latched there.
    if (!playing_.load(std::memory_order_acquire) || !started_.load(std::memory_order_acquire)) return std::nullopt;
    return startNodeTime_.load(std::memory_order_relaxed);
}

void PlayerAudioUnit::stop() {
    {
        // No render runs the slots while they are cleared.
        const RenderResourcesChange holdRenders(*this);
        playing_.store(false, std::memory_order_release);
        started_.store(false, std::memory_order_release);
        for (auto& slot : slots_) {
            int state = slot.state.load(std::memory_order_acquire);
            // Slots already rendered are left alone and keep the cutShort they finished with.
            if (state == kQueued || state == kPlaying) {
                slot.cutShort = true;
                slot.state.store(kRendered, std::memory_order_release);
            }
        }
        // The slots are about to be freed and reused, so an index left here would have the render
        // mix whatever is scheduled into them next.
        admittedCount_ = 0;
        tailEnd_ = 0;
    }
    // Runs after the hold has ended, so a slow callback does not keep renders out.
    for (auto& slot : slots_)
        if (slot.state.load(std::memory_order_acquire) == kRendered) complete(slot);
    // The completion thread may have claimed some of them first: they too have run when stop returns (unless
    // stop was called from one of them).
    if (std::this_thread::get_id() != completionThread_.get_id())
        while (completing_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
}

bool PlayerAudioUnit::complete(Slot& slot) {
    // Counted from before the claim until the completion has returned (or thrown), so that stop() sees it.
    struct CompletingMark {
        std::atomic<int>& count;
        explicit CompletingMark(std::atomic<int>& c) : count(c) { count.fetch_add(1, std::memory_order_acq_rel); }
        ~CompletingMark() { count.fetch_sub(1, std::memory_order_release); }
    } mark(completing_);
    int expected = kRendered;
    // stop and the completion thread may both find the slot rendered; the exchange lets just one
    // of them through, so the callback runs once.
    if (!slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) return false;
    Completion completion = std::move(slot.item.completion);
    const bool cutShort = slot.cutShort;
    // Must come before the item is cleared, since the item may hold the last reference to the
    // stream.
    if (slot.stream) reader_.remove(slot.stream);  // what was read ahead goes with the item
    slot.stream = nullptr;
    slot.item = Item{};
    slot.state.store(kFree, std::memory_order_release);
    outstanding_.fetch_sub(1, std::memory_order_acq_rel);
    // The slot is free by now and may be refilled during the call, which is why the completion and
    // cutShort were copied out first.
    if (completion) completion(cutShort);
    return true;
}

void PlayerAudioUnit::runCompletions() {
    std::unique_lock lock(completionMutex_);
    while (!quit_) {
        if (outstanding_.load(std::memory_order_acquire) == 0) {
            completionWake_.wait(lock, [this] { return quit_ || outstanding_.load() > 0; });
            continue;
        }
        // The render thread cannot wake anyone: look for rendered slots every millisecond while any is pending.
        completionWake_.wait_for(lock, std::chrono::milliseconds(1));
        // Callbacks run without the mutex, because schedule locks it too and a callback that
        // schedules would otherwise block on its own thread.
        lock.unlock();
        for (auto& slot : slots_)
            if (slot.state.load(std::memory_order_acquire) == kRendered) complete(slot);
        lock.lock();
    }
}

AUInternalRenderBlock PlayerAudioUnit::internalRenderBlock() {
    // The block holds a plain pointer to the unit, so it must not be called after the unit is
    // gone.
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock&) {
        return render(flags, *ts, frames, out);
    };
}

void PlayerAudioUnit::finish(std::size_t index, bool cutShort) noexcept {
    // Written before the release store, so the thread that claims the slot reads the right value.
    slots_[index].cutShort = cutShort;
    slots_[index].state.store(kRendered, std::memory_order_release);
}

void PlayerAudioUnit::admitQueued(int64_t position) noexcept {
    // Published slots, oldest first (at most kSlots; a short insertion sort).
    std::array<std::size_t, kSlots> queued;
    std::size_t count = 0;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (slots_[i].state.load(std::memory_order_acquire) != kQueued) continue;
        std::size_t j = count++;
        // Slots are reused as they come free, so their index says nothing about age: sequences 70,
        // 65 and 68 in slots 0, 1 and 2 are admitted as slots 1, 2, 0.
        while (j > 0 && slots_[queued[j - 1]].sequence > slots_[i].sequence) {
            queued[j] = queued[j - 1];
            --j;
        }
        queued[j] = i;
    }
    for (std::size_t q = 0; q < count; ++q) {
        Slot& slot = slots_[queued[q]];
        // Cuts everything admitted so far, including older items from this same pass; items
        // scheduled later queue up behind the interrupting one.
        if (slot.item.interrupts) {
            for (std::size_t a = 0; a < admittedCount_; ++a) finish(admitted_[a], true);
            admittedCount_ = 0;
            tailEnd_ = position;
        }
        // With position 1000, an item without a time starts at 4800 if the tail ends there, but at
        // 1000 if the tail ended at 600. A given time is taken as it is, even when it has passed;
        // render then skips the frames before the cycle.
        slot.start = slot.item.playerTime ? *slot.item.playerTime : std::max(tailEnd_, position);
        if (slot.frames == 0) {  // nothing to play: rendered as soon as it is seen
            finish(queued[q], false);
            continue;
        }
        if (slot.item.loops)
            tailEnd_ = std::numeric_limits<int64_t>::max();
        else if (tailEnd_ != std::numeric_limits<int64_t>::max())
            tailEnd_ = std::max(tailEnd_, slot.start + int64_t(slot.frames));
        slot.state.store(kPlaying, std::memory_order_relaxed);
        admitted_[admittedCount_++] = queued[q];
    }
}

bool PlayerAudioUnit::mixSegment(Slot& slot, int64_t position, int64_t end, int64_t from, int64_t to,
                                 AudioBufferList* out, uint32_t outputs, const float* gains) noexcept {
    PlayerSegmentStream& stream = *slot.stream;
    if (from < to) {
        const int64_t offset = from - slot.start;
        const auto count = uint32_t(to - from);
        const uint32_t ready = stream.readable(offset, count, waitsForData_.load(std::memory_order_relaxed));
        // Frames the file holds but the reader has not brought yet are silence, and counted.
        const auto due = uint32_t(std::clamp<int64_t>(stream.dataEnd() - offset, 0, count));
        // With dataEnd 1000, offset 900 and a count of 512, 100 frames are due; if 60 are ready,
        // 40 are missing. The 412 past the end of the data are not counted.
        const uint32_t missing = due > ready ? due - ready : 0;
        for (uint32_t c = 0; c < std::min(outputs, kMaximumChannels) && ready > 0; ++c) {
            auto* dst = static_cast<float*>(out->mBuffers[c].mData);
            // A mono segment feeds every output; otherwise outputs beyond its channels get nothing
            // from it.
            const uint32_t source = slot.channelCount == 1 ? 0 : c;
            if (dst && source < slot.channelCount) stream.mixInto(dst + (from - position), source, offset, ready, gains[c]);
        }
        // Covers the whole stretch, missing frames included: the next offset comes from the clock,
        // so frames that arrive late are not played afterwards.
        stream.consumed(offset + count, missing);
        if (missing > 0) underruns_.fetch_add(missing, std::memory_order_relaxed);
    }
    return slot.start + stream.dataEnd() > end;
}

OSStatus PlayerAudioUnit::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& ts, AUAudioFrameCount frames,
                                 AudioBufferList* out) noexcept {
    const uint32_t outputs = out->mNumberBuffers;
    for (uint32_t c = 0; c < outputs; ++c) {
        // Cleared first because items are added on top of each other, and so that outputs no item
        // reaches are silent.
        if (out->mBuffers[c].mData) std::memset(out->mBuffers[c].mData, 0, frames * sizeof(float));
        out->mBuffers[c].mDataByteSize = frames * sizeof(float);
    }
    bool sounded = false;
    if (playing_.load(std::memory_order_acquire)) {
        const int64_t cycleStart = int64_t(ts.mSampleTime);
        if (!started_.load(std::memory_order_relaxed)) {
            const bool timed = startHasTime_.load(std::memory_order_relaxed);
            startNodeTime_.store(timed ? requestedStart_.load(std::memory_order_relaxed) : cycleStart,
                                 std::memory_order_relaxed);
            started_.store(true, std::memory_order_release);
        }
        // Negative while a requested start lies ahead: start 48000 with a cycle at 47900 gives
        // -100, so an item at player time 0 begins 100 frames into the output.
        const int64_t position = cycleStart - startNodeTime_.load(std::memory_order_relaxed);
        // Held at 0 or above so that items without a time, admitted before the start, begin at
        // player time 0 and not earlier.
        admitQueued(std::max<int64_t>(position, 0));
        const int64_t end = position + int64_t(frames);

        const float volume = volume_.load(std::memory_order_relaxed);
        const float pan = std::clamp(pan_.load(std::memory_order_relaxed), -1.0f, 1.0f);
        float gains[kMaximumChannels];
        for (uint32_t c = 0; c < std::min(outputs, kMaximumChannels); ++c) {
            gains[c] = volume;
            // A pan of 0.25 gives the left 0.75 and leaves the right at 1.
            if (outputs == 2)  // balance: the far side fades, the near side stays
                gains[c] *= c == 0 ? std::min(1.0f, 1.0f - pan) : std::min(1.0f, 1.0f + pan);
        }

        // Compacts admitted_ in place: kept cannot pass a, so no entry is overwritten before it is
        // read, and the order stays.
        std::size_t kept = 0;
        for (std::size_t a = 0; a < admittedCount_; ++a) {
            const std::size_t index = admitted_[a];
            Slot& slot = slots_[index];
            const int64_t length = int64_t(slot.frames);
            const bool loops = slot.item.loops;
            const int64_t from = std::max(position, slot.start);
            const int64_t to = loops ? end : std::min(end, slot.start + length);
            if (slot.stream) {
                sounded = sounded || from < to;
                // A segment whose data ends before its planned length is reported as cut short.
                if (mixSegment(slot, position, end, from, to, out, outputs, gains))
                    admitted_[kept++] = index;
                else
                    finish(index, slot.stream->dataEnd() < length);
                continue;
            }
            if (from < to) {
                sounded = true;
                for (uint32_t c = 0; c < std::min(outputs, kMaximumChannels); ++c) {
                    auto* dst = static_cast<float*>(out->mBuffers[c].mData);
                    if (!dst) continue;
                    const float* src = slot.channelCount == 1 ? slot.channels[0]
                                       : c < slot.channelCount ? slot.channels[c]
                                                               : nullptr;
                    if (!src) continue;
                    const float gain = gains[c];
                    int64_t t = from;
                    // Finds the place within the buffer after any number of passes. length is not
                    // 0 here, since admitQueued finishes empty items.
                    int64_t frame = (t - slot.start) % length;
                    while (t < to) {
                        // Copies up to the cycle's or the buffer's end, whichever is nearer. For a
                        // 1000-frame loop at player time 2700, a cycle of 512 takes 300 frames
                        // from 700 on, then 212 from the top; an item that does not loop needs one
                        // run.
                        const int64_t run = std::min(to - t, length - frame);
                        float* d = dst + (t - position);
                        const float* s = src + frame;
                        for (int64_t i = 0; i < run; ++i) d[i] += gain * s[i];
                        t += run;
                        frame = 0;
                    }
                }
            }
            // An item ending exactly on the cycle's last frame finishes now, not a cycle later. A
            // loop stays until it is interrupted or stopped.
            if (!loops && slot.start + length <= end)
                finish(index, false);
            else
                admitted_[kept++] = index;
        }
        admittedCount_ = kept;
    }
    lastFrames_.store(frames, std::memory_order_relaxed);
    // Decided by whether an item overlapped the cycle, not by its level: an item playing at volume
    // 0 does not raise the flag.
    if (!sounded && flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}
