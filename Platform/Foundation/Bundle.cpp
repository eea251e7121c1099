/*
 * Finds folders that hold an information dictionary in JSON and serves their dictionary values,
 * resource files and localized texts. A lookup by identifier tries the registered bundles, then
 * the main bundle, then earlier finds, and at last scans the search folders on disk. The lists of
 * bundles are shared by the whole process under bundlesMutex, while each bundle reads its
 * dictionary and string tables on first use under its own mutex_. Where both locks are needed,
 * bundlesMutex is taken first.
 */
#include "Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

namespace {

std::mutex bundlesMutex;
std::shared_ptr<Bundle> mainBundle;
std::vector<std::shared_ptr<Bundle>> registered;
std::map<std::string, std::shared_ptr<Bundle>> found;

std::filesystem::path defaultMainPath() {
    // A variable that is set but empty counts as unset. The executable's folder comes next, and
    // the current directory only if the link cannot be read.
    if (const char* path = std::getenv("SX_MAIN_BUNDLE"); path && *path) return path;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : executable.parent_path();
}

std::optional<nlohmann::json> readDictionary(const std::filesystem::path& folder) {
    std::ifstream in(folder / Bundle::infoFileName);
    if (!in) return std::nullopt;
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so ends as no dictionary at the next check.
    auto dictionary = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!dictionary.is_object()) return std::nullopt;
    return dictionary;
}

bool hasIdentifier(const Bundle& bundle, const std::string& identifier) {
    auto id = bundle.bundleIdentifier();
    return id && *id == identifier;
}

// Folders to look through, each with its subfolders (one level), for a bundle with the identifier.
std::vector<std::filesystem::path> searchRoots(const std::filesystem::path& mainPath) {
    std::vector<std::filesystem::path> roots{mainPath};
    if (const char* list = std::getenv("SX_BUNDLE_PATH"); list && *list) {
        std::string text = list;
        std::size_t start = 0;
        // "/a::/b" adds "/a" and "/b": the empty piece between the colons has end equal to start
        // and is skipped. After the last piece start is one past the size, which ends the loop.
        while (start <= text.size()) {
            auto end = text.find(':', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) roots.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return roots;
}

}  // namespace

// A dictionary passed in counts as loaded, so the folder's file is not read; without one, the
// first infoDictionary() call reads it.
Bundle::Bundle(std::filesystem::path path, std::optional<nlohmann::json> infoDictionary)
    : path_(std::move(path)), infoLoaded_(infoDictionary.has_value()), info_(std::move(infoDictionary)) {}

std::shared_ptr<Bundle> Bundle::atPath(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) return nullptr;
    return std::make_shared<Bundle>(path);
}

std::shared_ptr<Bundle> Bundle::main() {
    std::lock_guard lock(bundlesMutex);
    // Made on first use, and again after setMain() was given null.
    if (!mainBundle) mainBundle = std::make_shared<Bundle>(defaultMainPath());
    return mainBundle;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(bundlesMutex);
    mainBundle = std::move(bundle);
    // Earlier finds came from a search that began at the old main bundle's folder, so they no
    // longer hold.
    found.clear();
}

void Bundle::registerBundle(std::shared_ptr<Bundle> bundle) {
    if (!bundle) return;
    std::lock_guard lock(bundlesMutex);
    // Put in front, so that of two registered bundles with the same identifier the later one is
    // found.
    registered.insert(registered.begin(), std::move(bundle));
}

void Bundle::unregisterAll() {
    std::lock_guard lock(bundlesMutex);
    registered.clear();
    found.clear();
}

std::shared_ptr<Bundle> Bundle::withIdentifier(const std::string& identifier) {
    // Fetched before the lock is taken: main() locks the same mutex, which is not recursive, so
    // calling it further down would deadlock.
    const auto mainPath = main()->bundlePath();
    std::lock_guard lock(bundlesMutex);
    for (const auto& bundle : registered)
        if (hasIdentifier(*bundle, identifier)) return bundle;
    if (mainBundle && hasIdentifier(*mainBundle, identifier)) return mainBundle;
    if (auto it = found.find(identifier); it != found.end()) return it->second;
    for (const auto& root : searchRoots(mainPath)) {
        std::error_code error;
        // The root itself is tried before its subfolders. A root that cannot be listed adds no
        // subfolders and the search goes on.
        std::vector<std::filesystem::path> candidates{root};
        for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error)) candidates.push_back(it->path());
        for (const auto& folder : candidates) {
            auto dictionary = readDictionary(folder);
            if (!dictionary) continue;
            auto id = dictionary->find("CFBundleIdentifier");
            if (id != dictionary->end() && id->is_string() && id->get<std::string>() == identifier) {
                auto bundle = std::make_shared<Bundle>(folder, dictionary);
                // Remembered, so that later calls return this same object without another scan.
                found[identifier] = bundle;
                return bundle;
            }
        }
    }
    // A miss is not remembered: the next call scans again and can find a bundle added since.
    return nullptr;
}

std::optional<nlohmann::json> Bundle::infoDictionary() const {
    std::lock_guard lock(mutex_);
    // The flag is separate from info_, so a missing or malformed file is remembered as no
    // dictionary and not read again on each call.
    if (!infoLoaded_) {
        info_ = readDictionary(path_);
        infoLoaded_ = true;
    }
    return info_;
}

void Bundle::setInfoDictionary(std::optional<nlohmann::json> dictionary) {
    std::lock_guard lock(mutex_);
    info_ = std::move(dictionary);
    infoLoaded_ = true;
}

std::optional<nlohmann::json> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto dictionary = infoDictionary();
    if (!dictionary || !dictionary->is_object()) return std::nullopt;
    auto it = dictionary->find(key);
    if (it == dictionary->end()) return std::nullopt;
    return *it;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    auto id = objectForInfoDictionaryKey("CFBundleIdentifier");
    if (!id || !id->is_string()) return std::nullopt;
    return id->get<std::string>();
}

std::optional<URL> Bundle::url(const std::string& name, const std::string& extension,
                               const std::string& subdirectory) const {
    // "icon" with "png" in "images" becomes images/icon.png under the resource path; without an
    // extension the name is used as it stands.
    auto file = resourcePath() / subdirectory / (extension.empty() ? name : name + "." + extension);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return URL::fileURLWithPath(file);
}

std::vector<URL> Bundle::urls(const std::string& extension, const std::string& subdirectory) const {
    std::vector<URL> result;
    std::error_code error;
    for (std::filesystem::directory_iterator it(resourcePath() / subdirectory, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        auto url = URL::fileURLWithPath(it->path());
        if (url.pathExtension() == extension) result.push_back(url);
    }
    // Directory iteration has no specified order, so sorting by name keeps the result the same
    // from call to call.
    std::sort(result.begin(), result.end(),
              [](const URL& a, const URL& b) { return a.lastPathComponent() < b.lastPathComponent(); });
    return result;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& table) const {
    const std::string name = table.empty() ? defaultStringsTable : table;
    std::lock_guard lock(mutex_);
    auto it = stringsTables_.find(name);
    if (it == stringsTables_.end()) {
        // A table that is missing or not an object of texts counts as empty: the fallback is shown, never a failure.
        nlohmann::json texts = nlohmann::json::object();
        if (std::ifstream in(path_ / (name + ".strings.json")); in) {
            auto parsed = nlohmann::json::parse(in, nullptr, false);
            if (parsed.is_object()) texts = std::move(parsed);
        }
        // An empty table is stored too, so a missing file is looked for only once per bundle and
        // table name.
        it = stringsTables_.emplace(name, std::move(texts)).first;
    }
    // An entry that is not a string is treated like a missing one.
    if (auto found = it->second.find(key); found != it->second.end() && found->is_string())
        return found->get<std::string>();
    return value.empty() ? key : value;
}
