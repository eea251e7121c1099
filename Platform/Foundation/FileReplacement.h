#pragma once

#include <filesystem>

// Writing a file so that it replaces an older one only when complete: the work goes into a hidden
// temporary file beside the target (same folder, so the final rename is atomic, same extension, so
// that whatever picks a format by extension picks the target's), which commit() renames over the
// target. Until then the old file stays whole; a replacement dropped without commit removes its file.
class FileReplacement {
public:
    explicit FileReplacement(const std::filesystem::path& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // Throws NSError (POSIX domain) when the rename fails; the temporary file is removed then too.
    void commit();

private:
    std::filesystem::path target_, temporary_;
    bool committed_ = false;
};
