#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Where the preset list lives: the named files of the shared container and the factory list among the
// deliverable's resources. A small file store on std::filesystem; the app and the plug-in install theirs
// (standard()) before the preset list is first used.
class PresetsListStore {
public:
    static constexpr const char* factoryResourceName = "subSubhowl";
    static constexpr const char* factoryResourceType = "json";

    PresetsListStore(std::filesystem::path containerDirectory, std::filesystem::path resourcesDirectory)
        : containerDirectory_(std::move(containerDirectory)), resourcesDirectory_(std::move(resourcesDirectory)) {}
    virtual ~PresetsListStore() = default;

    // The store the shared preset list uses. Until one is installed: none, so the list starts empty.
    static std::shared_ptr<PresetsListStore> standard();
    static void setStandard(std::shared_ptr<PresetsListStore> store);

    const std::filesystem::path& containerDirectory() const { return containerDirectory_; }
    const std::filesystem::path& resourcesDirectory() const { return resourcesDirectory_; }

    // Whether the named file of the shared container exists (as anything but a missing entry).
    virtual bool exists(const std::string& fileName) const;
    // The whole content of the named file, or none when it cannot be read.
    virtual std::optional<std::string> retrieve(const std::string& fileName) const;
    // The factory list resource "subSubhowl" of type "json"; none when missing or unreadable.
    virtual std::optional<std::string> factoryResource() const;
    // Renames the named file to "<name>.bad-<UTC time found>" (a number added if that is taken); the new
    // path, or none when renaming failed.
    virtual std::optional<std::filesystem::path> setAside(const std::string& fileName,
                                                          std::chrono::system_clock::time_point foundBad) const;

    static std::string badFileSuffix(std::chrono::system_clock::time_point foundBad);

private:
    static std::optional<std::string> readWhole(const std::filesystem::path& path);

    std::filesystem::path containerDirectory_;
    std::filesystem::path resourcesDirectory_;
};
