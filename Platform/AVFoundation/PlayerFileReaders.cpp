#include "PlayerFileReaders.h"

PlayerFileReaders::Reader PlayerFileReaders::take(const std::filesystem::path& url) {
    auto stamp = AudioFileStamp::of(url);  // before opening: a file changed afterwards is not taken for this one
    Reader kept;
    {
        const std::lock_guard lock(mutex_);
        kept = std::move(kept_);
        kept_ = {};
    }
    if (kept.file && stamp && kept.stamp == stamp) return kept;
    return {std::make_unique<AVAudioFile>(url), std::move(stamp)};
}

void PlayerFileReaders::giveBack(Reader reader) {
    if (!reader.file || !reader.stamp) return;
    const std::lock_guard lock(mutex_);
    std::swap(kept_, reader);  // the one kept before goes after the lock
}
