/*
 * Holds the one store the process shares, made on first request, and reads stored files and the
 * factory list. A read that throws a standard exception comes back as none, so callers handle a
 * missing and an unreadable file alike.
 */
#include "PresetsListStore.h"

#include "AppGroup.h"

#include <mutex>

namespace fs = std::filesystem;

namespace {

std::mutex standardMutex;
// Callers hold standardMutex while they use the returned reference.
std::shared_ptr<PresetsListStore>& installedStore() {
    static std::shared_ptr<PresetsListStore> store;
    return store;
}

std::optional<std::string> readWhole(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    try {
        return FilePersistence::readContents(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<PresetsListStore> PresetsListStore::standard() {
    std::lock_guard lock(standardMutex);
    // Also true after setStandard(nullptr), so the next request builds the usual store again.
    if (!installedStore())
        installedStore() =
            std::make_shared<PresetsListStore>(AppGroup::sharedContainer(), nullptr, PersistenceDirectory::documents());
    return installedStore();
}

void PresetsListStore::setStandard(std::shared_ptr<PresetsListStore> store) {
    std::lock_guard lock(standardMutex);
    installedStore() = std::move(store);
}

std::shared_ptr<PresetsListStore> PresetsListStore::factoryOnly(std::shared_ptr<Bundle> resources) {
    return std::shared_ptr<PresetsListStore>(new PresetsListStore(std::move(resources)));
}

std::optional<std::string> PresetsListStore::retrieve(const std::string& fileName) const {
    // A factory-only store ends here, before any file is touched.
    if (!container_) return std::nullopt;
    try {
        return FilePersistence::retrieveData(fileName, *container_);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> PresetsListStore::factoryResource() const {
    // Looked up on each call, so without a bundle of its own the store follows the current main
    // bundle.
    auto bundle = resources();
    auto url = bundle ? bundle->url(factoryResourceName, factoryResourceType) : std::nullopt;
    if (!url) return std::nullopt;
    return readWhole(url->fileSystemPath());
}
