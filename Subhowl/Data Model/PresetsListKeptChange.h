#pragma once

#include "PresetsListImage.h"
#include "SubhowlPreset.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A change of the preset list that a process could not write before it ended (another program held the list, or
// the list could not be written then), kept in a file of its own beside the list, "subSubhowl.json.kept-<time>-…",
// until a process that can write the list applies it. The file holds the list as that process had it and the list
// file as it last read it, so that the change is merged into the list as it is then, as a window's save is
// (PresetsListMerge). Each keeper writes a file of its own under a name no other takes, atomically: two processes
// keeping changes at once never meet. Kept files are applied and removed only under the list's lock, oldest first.
class PresetsListKeptChange {
public:
    using Presets = std::vector<std::shared_ptr<SubhowlPreset>>;
    // How a kept list's presets are read: as the list reads a stored list; none when they are not a list.
    using Parse = std::function<std::optional<Presets>(const std::string& bytes)>;
    static constexpr const char* filePrefix = "subSubhowl.json.kept-";

    // Keeps `working` (a list in its order) against `base` (the list file as it was last read) in a new file in
    // `folder`; its path. Throws with the system's reason when it cannot be written.
    static std::filesystem::path keep(const std::filesystem::path& folder, const PresetsListImage& base,
                                      const Presets& working);
    // The kept files in `folder`, oldest first; none when there are none or the folder cannot be read.
    static std::vector<std::filesystem::path> found(const std::filesystem::path& folder);
    // A kept file as written by keep(); none when it cannot be read or is not a kept change.
    static std::optional<PresetsListKeptChange> read(const std::filesystem::path& file, const Parse& parse);

    // `stored` with this change applied as a save of the process that kept it would have merged it. A preset this
    // change altered that `stored` no longer holds was deleted after the change was kept: the deletion stands,
    // and the preset's name (as the change has it) goes into `notApplied`.
    Presets applyTo(const Presets& stored, std::vector<std::string>& notApplied) const;

    const std::filesystem::path& file() const { return file_; }

private:
    PresetsListKeptChange(std::filesystem::path file, PresetsListImage base, Presets working)
        : file_(std::move(file)), base_(std::move(base)), working_(std::move(working)) {}

    std::filesystem::path file_;
    PresetsListImage base_;
    Presets working_;
};
