#pragma once

#include "URL.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// A bundle is a folder of resources with an information dictionary, the JSON file "Info.json" at its
// top ("CFBundleIdentifier", "CFBundleShortVersionString", "UIBackgroundModes" ...).
//
// The main bundle is the folder named by the environment variable SX_MAIN_BUNDLE, else the folder of
// the executable. Other bundles are found by identifier among the registered ones and then in the
// folders below the main bundle and the folders listed in SX_BUNDLE_PATH (colon-separated).
class Bundle {
public:
    static constexpr const char* infoFileName = "Info.json";

    // A bundle at `path`; its dictionary is read from Info.json on first use unless one is given.
    explicit Bundle(std::filesystem::path path, std::optional<nlohmann::json> infoDictionary = std::nullopt);
    // The bundle at `path`; none when no such folder exists.
    static std::shared_ptr<Bundle> atPath(const std::filesystem::path& path);

    static std::shared_ptr<Bundle> main();
    // Replaces the main bundle (tests, or a plug-in naming its own folder); none restores the default.
    static void setMain(std::shared_ptr<Bundle> bundle);

    // The bundle whose dictionary has this "CFBundleIdentifier"; none when no bundle has it.
    static std::shared_ptr<Bundle> withIdentifier(const std::string& identifier);
    // Makes a bundle findable by its identifier ahead of any search.
    static void registerBundle(std::shared_ptr<Bundle> bundle);
    static void unregisterAll();

    const std::filesystem::path& bundlePath() const { return path_; }
    URL bundleURL() const { return URL::fileURLWithPath(path_); }
    std::filesystem::path resourcePath() const { return path_; }

    std::optional<nlohmann::json> infoDictionary() const;
    void setInfoDictionary(std::optional<nlohmann::json> dictionary);
    // The dictionary's entry for `key`; none when the dictionary or the entry is missing.
    std::optional<nlohmann::json> objectForInfoDictionaryKey(const std::string& key) const;
    std::optional<std::string> bundleIdentifier() const;

    // A resource file: `name` with `extension` (empty: none) in `subdirectory` (empty: the top).
    std::optional<URL> url(const std::string& name, const std::string& extension,
                           const std::string& subdirectory = {}) const;
    // Every regular file with the extension in the subdirectory, sorted by name.
    std::vector<URL> urls(const std::string& extension, const std::string& subdirectory = {}) const;

    // The text for `key` in a strings table: the JSON object "<table>.strings.json" at the bundle's top, read on
    // first use ("Localizable" when `table` is empty). A key the table lacks (or a missing table) gives `value`
    // when it is not empty, else the key itself.
    static constexpr const char* defaultStringsTable = "Localizable";
    std::string localizedString(const std::string& key, const std::string& value = {},
                                const std::string& table = {}) const;

private:
    std::filesystem::path path_;
    mutable std::mutex mutex_;
    mutable bool infoLoaded_ = false;
    mutable std::optional<nlohmann::json> info_;
    mutable std::map<std::string, nlohmann::json> stringsTables_;
};
