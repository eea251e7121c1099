#include "PresetsList.h"

#include "LocalizedError.h"
#include "NotificationCenter.h"
#include "MirroredFile.h"
#include "PresetsListMerge.h"
#include "PresetsListReader.h"
#include "PresetsListStartup.h"
#include "PresetsListStore.h"
#include "SXLog.h"
#include "UnchangedFactoryPresets.h"
#include "UnusableFile.h"

#include <algorithm>
#include <iostream>

const std::shared_ptr<PresetsList>& PresetsList::shared() {
    static const auto* instance = new std::shared_ptr<PresetsList>(make(PresetsListStore::standard()));
    return *instance;
}

std::shared_ptr<PresetsList> PresetsList::make(std::shared_ptr<PresetsListStore> store) {
    auto list = std::make_shared<PresetsList>(std::move(store));
    list->loadAtStartup();
    return list;
}

void PresetsList::loadAtStartup() {
    presets_.clear();
    sortedPresets_.clear();
    std::optional<Presets> stored = store_ && store_->container() ? readStoredList() : std::nullopt;
    // Read once: what the factory presets the user never changed follow in every stored list this list reads.
    factoryBytes_ = store_ ? store_->factoryResource() : std::nullopt;
    if (stored) presets_ = std::move(*stored);
    else if (auto factory = factoryBytes_ ? PresetsListStartup::parse(*factoryBytes_) : std::nullopt)
        presets_ = std::move(*factory);
    followFactory(presets_);
    // What the process starts from, the factory list too: none of it is this process's change.
    rememberStored(presets_);
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
}

std::optional<PresetsList::Presets> PresetsList::readStoredList() {
    const auto& shared = *store_->container();
    // A file restored from its copy is written under the savers' lock, as a save is.
    std::optional<std::filesystem::path> lockFile;
    try {
        lockFile = shared.url().fileSystemPath() / lockFileName;
    } catch (const std::exception&) {
    }
    std::optional<Presets> parsed[2];
    const auto reading = MirroredFile::read(
        fileName, shared, store_->copy(),
        [&parsed](const std::string& bytes, MirroredFile::Place place) -> std::optional<std::string> {
            parsed[int(place)] = PresetsListStartup::parse(bytes);
            if (!parsed[int(place)]) return "it is not a JSON array of presets";
            return std::nullopt;
        },
        {"The preset list", "factory presets"}, lockFile);
    for (const auto& unusable : reading.unusable)
        if (unusable.readError && unusable.place == MirroredFile::Place::shared)
            std::cerr << "*** error loading " << fileName << std::endl;
    if (!reading.used) {
        if (!reading.unusable.empty()) unusableAtStartup_ = reading.unusable;
        return std::nullopt;
    }
    return std::move(parsed[int(*reading.used)]);
}

void PresetsList::loadFactoryPresets() {
    if (auto factory = factoryPresets()) presets_ = std::move(*factory);
}

std::optional<PresetsList::Presets> PresetsList::factoryPresets() const {
    auto bytes = store_ ? store_->factoryResource() : std::nullopt;
    if (!bytes) return std::nullopt;
    return PresetsListStartup::parse(*bytes);
}

void PresetsList::loadPresetsFromDevice(const std::string& name) {
    auto bytes = store_ ? store_->retrieve(name) : std::nullopt;
    if (!bytes) {
        std::cerr << "*** error loading " << name << std::endl;
        return;
    }
    loadPresets(*bytes);
}

std::optional<PresetsList::Presets> PresetsList::parseStored(const std::string& bytes, const std::stop_token& stop) const {
    auto presets = PresetsListReader::read(bytes, stop);
    if (presets) followFactory(*presets);
    return presets;
}

void PresetsList::followFactory(const Presets& presets) const {
    if (!factoryBytes_) return;
    if (const auto factory = PresetsListStartup::parse(*factoryBytes_))
        UnchangedFactoryPresets::follow(presets, *factory);
}

bool PresetsList::loadPresets(const std::string& bytes) {
    auto presets = parseStored(bytes);
    if (!presets) return false;
    presets_ = std::move(*presets);
    rememberStored(presets_);
    return true;
}

void PresetsList::rememberStored(const Presets& presets) { storedImage_ = PresetsListImage::of(presets); }

PresetsList::SaveOutcome PresetsList::saveMerged(Presets working, const PersistenceDirectory& shared,
                                                 const PersistenceDirectory& copy) {
    SaveOutcome outcome;
    std::string bytes;
    // Held until the copy and the follower have the list written: what they write lands in the order the lists were
    // stored, whichever process stored them.
    std::optional<PresetsListLock> lock;
    try {
        lock.emplace(shared.url().fileSystemPath());
        if (!lock->isLocked()) {
            SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list's lock", lockFileName,
                    "could not be taken; nothing saved");
            return keepUnsaved(std::move(working));
        }
        // No file, or none that can be read as a list: nothing was stored elsewhere that could be kept.
        std::optional<Presets> current;
        if (FilePersistence::exists(fileName, shared)) {
            try {
                current = parseStored(FilePersistence::retrieveData(fileName, shared));
            } catch (const std::exception&) {
            }
            if (!current) {
                const auto kept = UnusableFile::setAside(fileName, shared, std::chrono::system_clock::now());
                SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list", fileName,
                        "is unusable; kept aside as", kept ? kept->filename().string() : std::string("nothing"));
            }
        }
        Presets merged = current ? PresetsListMerge::merge(*current, storedImage_, working) : std::move(working);
        for (std::size_t i = 0; i < merged.size(); ++i) merged[i]->setPosition(std::int64_t(i));
        bytes = encode(merged).dump();
        FilePersistence::saveData(bytes, shared, fileName);
        outcome.stored = true;
    } catch (const std::exception& error) {
        lock.reset();
        const auto* described = dynamic_cast<const LocalizedError*>(&error);
        outcome.failure = described ? described->localizedDescription() : error.what();
        takeStoredList(shared, copy);
        return outcome;
    }
    // Read back as the file holds it: fresh objects, as every other process reads them.
    loadPresets(bytes);
    outcome.followerFailure = follow(presets_);
    try {
        FilePersistence::saveData(bytes, copy, fileName);
        outcome.copied = true;
    } catch (const std::exception&) {
    }
    lock.reset();
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
    NotificationCenter::defaultCenter().post(storedListChanged(), this);
    return outcome;
}

std::string PresetsList::follow(const Presets& stored) const {
    const auto follower = follower_.lock();
    if (!follower || !*follower) return {};
    try {
        return (*follower)(stored);
    } catch (const std::exception& error) {
        return error.what();
    }
}

PresetsList::SaveOutcome PresetsList::keepUnsaved(Presets working) {
    // The file as last read stays the base of the next save, which finds this change in the lists.
    presets_ = std::move(working);
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
    SaveOutcome outcome;
    outcome.kept = true;
    outcome.failure = "Another program held the preset list for more than " +
                      std::to_string(int(PresetsListLock::savePatienceSeconds())) + " seconds while saving it.";
    return outcome;
}

void PresetsList::takeStoredList(const PersistenceDirectory& shared, const PersistenceDirectory& copy) {
    std::optional<Presets> stored;
    for (const auto* place : {&shared, &copy}) {
        try {
            if (!stored) stored = parseStored(FilePersistence::retrieveData(fileName, *place));
        } catch (const std::exception&) {
        }
    }
    if (!stored) stored = factoryPresets();
    presets_ = stored ? std::move(*stored) : Presets{};
    rememberStored(presets_);
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
    NotificationCenter::defaultCenter().post(storedListChanged(), this);
}

bool PresetsList::followStoredList(const std::string& bytes) {
    auto current = parseStored(bytes);
    if (!current) return false;
    auto image = PresetsListImage::of(*current);
    if (image == storedImage_) return false;
    auto merged = PresetsListMerge::merge(*current, storedImage_, sortedPresets_);
    for (std::size_t i = 0; i < merged.size(); ++i) merged[i]->setPosition(std::int64_t(i));
    storedImage_ = std::move(image);
    presets_ = merged;
    sortedPresets_ = std::move(merged);
    NotificationCenter::defaultCenter().post(storedListChanged(), this);
    return true;
}

const std::string& PresetsList::storedListChanged() {
    static const std::string name = "PresetsListStoredListChanged";
    return name;
}

void PresetsList::sortPresetsByPosition(Presets& presets) {
    std::stable_sort(presets.begin(), presets.end(),
                     [](const auto& a, const auto& b) { return a->position() < b->position(); });
}

nlohmann::json PresetsList::encode(const Presets& presets) {
    auto array = nlohmann::json::array();
    for (const auto& preset : presets) array.push_back(preset->encode());
    return array;
}
