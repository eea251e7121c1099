/*
 * Lets openings of the same file share one counting pass. The list holds a shared future per file
 * stamp: whoever finds none adds one, counts, and fulfils the promise, while others wait on the
 * future. Both the counting and the waiting happen outside the lock, so a long pass does not hold
 * up lookups of other files.
 */
#include "FFmpegStreamIndexCache.h"

#include "AudioFileStamp.h"

#include <algorithm>
#include <future>
#include <list>
#include <mutex>

namespace {

using CachedIndex = std::shared_ptr<const FFmpegStreamIndex>;

struct CachedFile {
    AudioFileStamp stamp;
    std::shared_future<CachedIndex> index;
};

std::mutex cacheMutex;
std::list<CachedFile> cachedFiles;  // the one used last first

}  // namespace

std::shared_ptr<const FFmpegStreamIndex> FFmpegStreamIndexCache::indexOf(const std::filesystem::path& path) {
    const auto stamp = AudioFileStamp::of(path);
    if (!stamp) return FFmpegStreamIndex::count(path);  // it fails on its own
    std::promise<CachedIndex> counted;
    std::shared_future<CachedIndex> index;
    {
        const std::lock_guard lock(cacheMutex);
        auto found = std::find_if(cachedFiles.begin(), cachedFiles.end(), [&](const CachedFile& f) { return f.stamp == *stamp; });
        if (found != cachedFiles.end()) {
            cachedFiles.splice(cachedFiles.begin(), cachedFiles, found);
            index = found->index;
        } else {
            // `index` stays invalid on this branch, which marks this thread below as the one that
            // counts.
            cachedFiles.push_front({*stamp, counted.get_future().share()});
            if (cachedFiles.size() > kFiles) cachedFiles.pop_back();  // one still counting goes on for those waiting on it
        }
    }
    if (index.valid()) return index.get();
    try {
        auto result = FFmpegStreamIndex::count(path);
        counted.set_value(result);
        return result;
    } catch (...) {
        // Those already waiting get the same exception; once the entry is gone, the next opening
        // counts again.
        counted.set_exception(std::current_exception());
        const std::lock_guard lock(cacheMutex);
        cachedFiles.remove_if([&](const CachedFile& f) { return f.stamp == *stamp; });
        throw;
    }
}
