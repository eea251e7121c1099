/*
 * Saves a preset list that could not be written, together with the base it started from, and later
 * merges it into whatever the list file holds by then. keep() and read() share one JSON layout, an
 * object with the arrays "base" and "presets", so the two must change together. A caller goes from
 * found() to read() to applyTo(), which filters the kept presets before PresetsListMerge combines
 * them with the stored ones.
 */
#include "PresetsListKeptChange.h"

#include "FilePersistence.h"
#include "PresetsListMerge.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// Later keeps sort after earlier ones by name: the time, at a fixed width, then what tells keepers apart.
std::string keptFileName() {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // At most 62 bytes are needed: 21 of prefix, 20 digits, a pid of up to 10, 8 hex digits, two
    // dashes and the terminator.
    char name[96];
    std::snprintf(name, sizeof name, "%s%020lld-%d-%08x", PresetsListKeptChange::filePrefix,
                  static_cast<long long>(now), static_cast<int>(::getpid()), unsigned(std::random_device{}()));
    return name;
}

}  // namespace

fs::path PresetsListKeptChange::keep(const fs::path& folder, const PresetsListImage& base, const Presets& working) {
    auto baseEntries = nlohmann::json::array();
    for (const auto& entry : base.entries())
        baseEntries.push_back({{"uid", entry.uid}, {"position", entry.position}, {"content", entry.content}});
    auto presets = nlohmann::json::array();
    for (const auto& preset : working) presets.push_back(preset->encode());
    const auto file = folder / keptFileName();
    FilePersistence::writeAtomically(URL::fileURLWithPath(file),
                                     nlohmann::json{{"base", baseEntries}, {"presets", presets}}.dump());
    return file;
}

std::vector<fs::path> PresetsListKeptChange::found(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(filePrefix) && it->is_regular_file(error))
            files.push_back(it->path());
    // The paths share their folder, so the names decide; zero padding makes text order time order,
    // with ...0999 before ...1000.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<PresetsListKeptChange> PresetsListKeptChange::read(const fs::path& file, const Parse& parse) {
    nlohmann::json kept;
    try {
        // With exceptions turned off, malformed JSON yields a discarded value, which is_object()
        // below turns away; the catch covers a failing read.
        kept = nlohmann::json::parse(FilePersistence::readContents(file), nullptr, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!kept.is_object() || !kept.contains("base") || !kept["base"].is_array() || !kept.contains("presets") ||
        !kept["presets"].is_array())
        return std::nullopt;
    std::vector<PresetsListImage::Entry> entries;
    for (const auto& entry : kept["base"]) {
        // One bad entry rejects the whole file: were it skipped, its preset would look newly added
        // to the merge.
        if (!entry.is_object() || !entry.contains("uid") || !entry["uid"].is_string() || !entry.contains("content") ||
            !entry["content"].is_string() || !entry.contains("position") || !entry["position"].is_number_integer())
            return std::nullopt;
        entries.push_back({entry["uid"], entry["position"], entry["content"]});
    }
    auto working = parse(kept["presets"].dump());
    if (!working) return std::nullopt;
    return PresetsListKeptChange(file, PresetsListImage(std::move(entries)), std::move(*working));
}

PresetsListKeptChange::Presets PresetsListKeptChange::applyTo(const Presets& stored,
                                                              std::vector<std::string>& notApplied) const {
    // Points into base_, which outlives this call; for a duplicate uid the first entry counts, as
    // in the merge.
    std::unordered_map<std::string, const std::string*> baseContent;
    for (const auto& entry : base_.entries()) baseContent.emplace(entry.uid, &entry.content);
    std::unordered_set<std::string> storedUids;
    for (const auto& preset : stored) storedUids.insert(preset->uid());
    Presets applicable;
    for (const auto& preset : working_) {
        const auto known = baseContent.find(preset->uid());
        // A preset that cannot be encoded has no content, which differs from any base text, so it
        // counts as changed.
        const bool changed = known != baseContent.end() && PresetsListImage::contentOf(*preset) != *known->second;
        // The merge would bring such a preset back, since a change made here wins there. A preset
        // the base lacks is new and passes through.
        if (changed && !storedUids.count(preset->uid())) {
            notApplied.push_back(preset->name());
            continue;
        }
        applicable.push_back(preset);
    }
    return PresetsListMerge::merge(stored, base_, applicable);
}
