#pragma once

#include "Bundle.h"
#include "FilePersistence.h"

#include <memory>
#include <optional>
#include <string>

// Where the preset list lives: the named files of a persistence directory (the app group's shared
// container) through the file-persistence helper, with a copy in another (the documents folder), and the factory
// list resource of a bundle (the main bundle unless another is given). A store without a container offers the
// factory list alone.
class PresetsListStore {
public:
    static constexpr const char* factoryResourceName = "subSubhowl";
    static constexpr const char* factoryResourceType = "json";

    // `resources` none: the main bundle at the time the factory list is asked for. `copy` none: no copy is read.
    explicit PresetsListStore(PersistenceDirectory container, std::shared_ptr<Bundle> resources = nullptr,
                              std::optional<PersistenceDirectory> copy = std::nullopt)
        : container_(std::move(container)), copy_(std::move(copy)), resources_(std::move(resources)) {}
    virtual ~PresetsListStore() = default;

    // A store of the bundle's factory list only: no stored file is looked for, read or written, so a process
    // that describes the bundle (its Turtle files) lists what the bundle carries, not the user's presets.
    static std::shared_ptr<PresetsListStore> factoryOnly(std::shared_ptr<Bundle> resources = nullptr);

    // The store the shared preset list uses: the app group's shared container with its copy in the documents
    // folder, and the main bundle, unless another one was set (none: back to that one).
    static std::shared_ptr<PresetsListStore> standard();
    static void setStandard(std::shared_ptr<PresetsListStore> store);

    // None for a factory-only store.
    const std::optional<PersistenceDirectory>& container() const { return container_; }
    // Where the preset list file's copy is kept; none when no copy is read.
    const std::optional<PersistenceDirectory>& copy() const { return copy_; }
    std::shared_ptr<Bundle> resources() const { return resources_ ? resources_ : Bundle::main(); }

    // The whole content of the named file, or none when it cannot be read.
    virtual std::optional<std::string> retrieve(const std::string& fileName) const;
    // The factory list resource "subSubhowl" of type "json"; none when missing or unreadable.
    virtual std::optional<std::string> factoryResource() const;

private:
    explicit PresetsListStore(std::shared_ptr<Bundle> resources) : resources_(std::move(resources)) {}

    std::optional<PersistenceDirectory> container_;
    std::optional<PersistenceDirectory> copy_;
    std::shared_ptr<Bundle> resources_;
};
