#include "PresetsListStore.h"

#include "AppGroup.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::mutex standardMutex;
std::shared_ptr<PresetsListStore>& installedStore() {
    static std::shared_ptr<PresetsListStore> store;
    return store;
}

std::optional<std::string> readWhole(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(content).str();
}

}  // namespace

std::shared_ptr<PresetsListStore> PresetsListStore::standard() {
    std::lock_guard lock(standardMutex);
    if (!installedStore()) installedStore() = std::make_shared<PresetsListStore>(AppGroup::sharedContainer());
    return installedStore();
}

void PresetsListStore::setStandard(std::shared_ptr<PresetsListStore> store) {
    std::lock_guard lock(standardMutex);
    installedStore() = std::move(store);
}

bool PresetsListStore::exists(const std::string& fileName) const {
    return FilePersistence::exists(fileName, container_);
}

std::optional<std::string> PresetsListStore::retrieve(const std::string& fileName) const {
    try {
        return FilePersistence::retrieveData(fileName, container_);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> PresetsListStore::factoryResource() const {
    auto bundle = resources();
    auto url = bundle ? bundle->url(factoryResourceName, factoryResourceType) : std::nullopt;
    if (!url) return std::nullopt;
    return readWhole(url->fileSystemPath());
}

std::string PresetsListStore::badFileSuffix(std::chrono::system_clock::time_point foundBad) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(foundBad);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, ".bad-%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::optional<fs::path> PresetsListStore::setAside(const std::string& fileName,
                                                   std::chrono::system_clock::time_point foundBad) const {
    fs::path from;
    try {
        from = FilePersistence::url(fileName, container_).fileSystemPath();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const fs::path folder = from.parent_path();
    const std::string stem = from.filename().string() + badFileSuffix(foundBad);
    fs::path to = folder / stem;
    std::error_code error;
    for (int n = 2; fs::exists(fs::symlink_status(to, error)); ++n) {
        if (n > 1000) return std::nullopt;
        to = folder / (stem + "-" + std::to_string(n));
    }
    fs::rename(from, to, error);
    if (error) return std::nullopt;
    return to;
}
