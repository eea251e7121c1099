#pragma once

#include "FilePersistence.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A file kept in two places: the app group's shared container, which both deliverables read and write, and a copy
// in the documents folder, written after each save there. Reading takes the shared file when it can be used, else
// the copy; a file that cannot be used is kept aside (UnusableFile) and written again from the other place, so
// that one damaged file loses nothing. Only when neither place holds a usable file is there nothing to use.
class MirroredFile {
public:
    enum class Place { shared, copy };

    // Why the bytes read from a place cannot be used, or none when they can. A caller that needs what it parsed
    // keeps it by place: the reading tells which place's bytes it took.
    using Check = std::function<std::optional<std::string>(const std::string& bytes, Place place)>;

    // How the file is named in the log: "The settings file", and what is used when neither place serves.
    struct Description {
        std::string what;
        std::string fallback;
    };

    struct Unusable {
        Place place;
        std::string problem;                          // why it could not be used
        std::optional<std::filesystem::path> keptAs;  // none when it could not be renamed
        std::optional<std::string> readError;         // when it could not be read: what the read said
    };

    struct Reading {
        std::optional<Place> used;       // none: neither place holds a usable file
        std::vector<Unusable> unusable;  // in the order shared, copy
    };

    // `copy` none: the shared place alone. Each unusable file is logged once (file handling, error) with the name it
    // was kept as and what was used instead; a write back that fails is logged too. `lockFile`: the lock that
    // writers of the file take, taken here only when a file is to be kept aside or written again, the places then
    // read again under it. Reads only, when both places are whole or missing. Never throws.
    static Reading read(const std::string& fileName, const PersistenceDirectory& shared,
                        const std::optional<PersistenceDirectory>& copy, const Check& check,
                        const Description& description,
                        const std::optional<std::filesystem::path>& lockFile = std::nullopt,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};
