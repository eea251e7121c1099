#include "PresetsListStore.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::mutex standardMutex;
std::shared_ptr<PresetsListStore>& standardStore() {
    static std::shared_ptr<PresetsListStore> store;
    return store;
}

}  // namespace

std::shared_ptr<PresetsListStore> PresetsListStore::standard() {
    std::lock_guard lock(standardMutex);
    return standardStore();
}

void PresetsListStore::setStandard(std::shared_ptr<PresetsListStore> store) {
    std::lock_guard lock(standardMutex);
    standardStore() = std::move(store);
}

bool PresetsListStore::exists(const std::string& fileName) const {
    std::error_code error;
    auto status = fs::symlink_status(containerDirectory_ / fileName, error);
    return !error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

std::optional<std::string> PresetsListStore::readWhole(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(content).str();
}

std::optional<std::string> PresetsListStore::retrieve(const std::string& fileName) const {
    return readWhole(containerDirectory_ / fileName);
}

std::optional<std::string> PresetsListStore::factoryResource() const {
    return readWhole(resourcesDirectory_ / (std::string(factoryResourceName) + "." + factoryResourceType));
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
    fs::path from = containerDirectory_ / fileName;
    std::string stem = fileName + badFileSuffix(foundBad);
    fs::path to = containerDirectory_ / stem;
    std::error_code error;
    for (int n = 2; fs::exists(fs::symlink_status(to, error)); ++n) {
        if (n > 1000) return std::nullopt;
        to = containerDirectory_ / (stem + "-" + std::to_string(n));
    }
    fs::rename(from, to, error);
    if (error) return std::nullopt;
    return to;
}
