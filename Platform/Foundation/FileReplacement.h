#pragma once

#include <filesystem>

// Writing a file so that it replaces an older one only when complete: the work goes into a hidden
// temporary file beside the target (same folder, so the final rename is atomic, same extension, so
// that whatever picks a format by extension picks the target's), which commit() renames over the
// target. Until then the old file stays whole; a replacement dropped without commit removes its file.
// A target that is a symbolic link keeps its link: what the link points to is replaced.
class FileReplacement {
public:
    explicit FileReplacement(const std::filesystem::path& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // Flushes the temporary file, renames it over the target and flushes the folder, so that a crash leaves
    // either the old file or the whole new one. Throws NSError (POSIX domain) when this fails; the temporary
    // file is removed then too.
    void commit();

private:
    std::filesystem::path target_, destination_, temporary_;
    bool committed_ = false;
};
