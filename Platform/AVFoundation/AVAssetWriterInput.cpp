/*
 * Feeds an asset writer by running the client's block on its queue as long as more data is wanted.
 * Each run schedules the next, and appended buffers go straight to the writer, which is held
 * weakly. Finishing is final and drops the block and the queue.
 */
#include "AVAssetWriterInput.h"

#include "AVAssetWriter.h"

void AVAssetWriterInput::requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        if (finished_ || !queue || !block) return;
        queue_ = std::move(queue);
        request_ = std::move(block);
    }
    scheduleRequest();
}

void AVAssetWriterInput::scheduleRequest() {
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_;
    }
    if (!queue) return;
    // The queued work holds the input weakly, so a pending run does not keep it alive.
    queue->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        std::function<void()> block;
        {
            std::lock_guard lock(self->mutex_);
            block = self->request_;  // a copy: the block may drop the input's own while it runs
        }
        if (!block) return;
        block();
        if (self->isReadyForMoreMediaData()) {
            self->scheduleRequest();
        } else {
            // Done, or the writer stopped: the block (and what it holds) is let go.
            std::lock_guard lock(self->mutex_);
            self->request_ = nullptr;
            self->queue_.reset();
        }
    });
}

bool AVAssetWriterInput::isReadyForMoreMediaData() const {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return false;
    }
    // The input's mutex is already released here, so it is never held while the writer takes its
    // own.
    auto writer = writer_.lock();
    return writer && writer->status() == AVAssetWriterStatus::writing;
}

bool AVAssetWriterInput::append(const std::shared_ptr<CMSampleBuffer>& buffer) {
    if (!buffer || isFinished()) return false;
    auto writer = writer_.lock();
    return writer && writer->append(*buffer);
}

void AVAssetWriterInput::markAsFinished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    // Breaks the cycle that arises when the block itself holds this input.
    request_ = nullptr;
    queue_.reset();
}

bool AVAssetWriterInput::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}
