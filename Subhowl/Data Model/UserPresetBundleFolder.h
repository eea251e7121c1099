#pragma once

#include "FileStamp.h"
#include "UserPresetBundleLayout.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

// The user's preset bundle as a folder: what it holds, and the steps that bring it in step with a list's entries.
// Its index vouches only for files that say what it says: before a file it names is replaced, its line goes, so a
// write cut short anywhere leaves an index the next write can trust. Every step is taken under the list's lock.
class UserPresetBundleFolder {
public:
    using Entry = UserPresetBundleLayout::Entry;

    // Reads what the folder holds now: its manifest, its index and the names of its files.
    explicit UserPresetBundleFolder(std::filesystem::path place);

    // The entries whose files do not say what they should: a file the index does not vouch for (or vouches for
    // with another fingerprint), or that is gone. Without an index, `compareContents` reads each file and compares
    // it with what it should say (a file that does is vouched for from then on); else each counts as changed.
    // Stops early, with what it found so far, when `stop` is requested.
    std::vector<const Entry*> changed(const std::vector<Entry>& entries, bool compareContents,
                                      const std::stop_token& stop = {});
    bool exists() const { return exists_; }
    // Whether its index and manifest are as this last read or wrote them: no other writer came in between.
    bool isAsLeft() const;

    // Writes the files of `entries` in order, each replaced whole, as long as `goOn` (asked after each file) holds;
    // how many it wrote.
    std::size_t replace(const std::vector<const Entry*>& entries, const std::function<bool()>& goOn = {});
    // Lists what the folder holds: the manifest names the entries whose files are there (written now, when it
    // changed), then the files no entry names go. A bundle left at this point, however its writing ends, lists
    // exactly the presets it holds, and its manifest never names a file that is not there.
    void listWritten(const std::vector<Entry>& entries);
    // What is left once every file is written: every entry listed, the temporaries of writes cut short removed, and
    // an index of exactly the entries.
    void finish(const std::vector<Entry>& entries);

    // Logs why the bundle could not be written, and returns it in the system's words.
    std::string failed(const std::exception& failure) const;

private:
    void writeIndex(const std::map<std::string, std::string>& fingerprints);
    void writeManifest(const std::string& manifest);

    std::filesystem::path place_;
    bool exists_ = false;
    std::optional<std::string> manifest_;
    // What the index on disk vouches for; none while there is none.
    std::optional<std::map<std::string, std::string>> index_;
    // Files found to say what they should, although no index vouched for them.
    std::map<std::string, std::string> compared_;
    std::set<std::string> names_;
    std::optional<FileStamp> indexStamp_, manifestStamp_;
};
