/*
 * Lists the WAV files of one assets folder by sorted path; the URLs are built from that same list,
 * so an index means the same file in both.
 */
#include "AudioConstants.h"

#include "SubhowlBundles.h"

#include <algorithm>

std::vector<std::string> AudioConstants::soundPaths() {
    std::vector<std::string> paths;
    auto assets = SubhowlBundles::assets();
    if (!assets) return paths;
    for (const auto& url : assets->urls("wav", SubhowlBundles::tunedWavesFolder)) paths.push_back(url.path());
    // Byte order of UTF-8 texts is their code-point order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<URL> AudioConstants::soundURLs() {
    std::vector<URL> urls;
    for (const auto& path : soundPaths()) urls.push_back(URL::fileURLWithPath(path));
    return urls;
}
