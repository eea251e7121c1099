/*
 * Answers questions about an audio file from its own format and its URL, and clears audio files
 * out of the temporary folder. The accessors keep no state and build on one another: duration
 * divides samplesCount by sampleRate, and mimeType passes fileExt on to mimeTypeForExtension.
 * cleanTempDirectory stands apart: it lists the folder, filters the names by ending and reports
 * through the log alone.
 */
#include "AVAudioFileExtension.h"

#include "FileManager.h"
#include "NSError.h"
#include "SXLog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace {

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

URL urlOf(const AVAudioFile& file) { return URL::fileURLWithPath(file.url()); }

// The temporary folder's path, ending with a separator as the platform gives it.
std::string temporaryDirectoryPath() {
    std::string path = FileManager::defaultManager().temporaryDirectory().path();
    // cleanTempDirectory appends file names straight to this path, so without the separator they
    // would point beside the folder.
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

int64_t AVAudioFileExtension::samplesCount(const AVAudioFile& file) { return file.length(); }

double AVAudioFileExtension::sampleRate(const AVAudioFile& file) { return file.fileFormat().sampleRate(); }

uint32_t AVAudioFileExtension::channelCount(const AVAudioFile& file) { return file.fileFormat().channelCount(); }

// 66150 frames at 44100 Hz give 1.5 seconds.
double AVAudioFileExtension::duration(const AVAudioFile& file) { return double(samplesCount(file)) / sampleRate(file); }

bool AVAudioFileExtension::interleaved(const AVAudioFile& file) { return file.fileFormat().isInterleaved(); }

bool AVAudioFileExtension::standard(const AVAudioFile& file) { return file.fileFormat().isStandard(); }

std::string AVAudioFileExtension::commonFormatString(const AVAudioFile& file) {
    // The leading :: reaches the free function at the end of the file; inside the class the plain
    // name finds the member that takes an AVAudioFile.
    return ::description(file.fileFormat().commonFormat());
}

URL AVAudioFileExtension::directoryPath(const AVAudioFile& file) { return urlOf(file).deletingLastPathComponent(); }

std::string AVAudioFileExtension::fileNamePlusExtension(const AVAudioFile& file) { return urlOf(file).lastPathComponent(); }

std::string AVAudioFileExtension::fileName(const AVAudioFile& file) {
    return urlOf(file).deletingPathExtension().lastPathComponent();
}

std::string AVAudioFileExtension::fileExt(const AVAudioFile& file) { return urlOf(file).pathExtension(); }

std::string AVAudioFileExtension::lowercasedFileExt(const AVAudioFile& file) { return lowercased(fileExt(file)); }

std::string AVAudioFileExtension::description(const AVAudioFile& file) {
    char self[64];
    std::snprintf(self, sizeof self, "<AVAudioFile: %p>", static_cast<const void*>(&file));
    return std::string(self) + "\n" + file.fileFormat().description();
}

std::optional<std::string> AVAudioFileExtension::mimeType(const AVAudioFile& file) {
    return mimeTypeForExtension(fileExt(file));
}

std::optional<std::string> AVAudioFileExtension::mimeTypeForExtension(const std::string& extension) {
    // Built once, on first use. Keys are lower case and have no dot, and the lookup lowers its
    // argument to match: "WAV" finds audio/wav, ".wav" finds nothing.
    static const std::map<std::string, std::string> types{
        {"wav", "audio/wav"},    {"caf", "audio/x-caf"},   {"aif", "audio/aiff"},  {"aiff", "audio/aiff"},
        {"aifc", "audio/aiff"},  {"m4r", "audio/x-m4r"},   {"m4a", "audio/x-m4a"}, {"mp4", "audio/mp4"},
        {"m2a", "audio/mpeg"},   {"mp2", "audio/mpeg"},    {"aac", "audio/aac"},   {"mp3", "audio/mpeg3"},
    };
    auto it = types.find(lowercased(extension));
    if (it == types.end()) return std::nullopt;
    return it->second;
}

void AVAudioFileExtension::cleanTempDirectory() {
    const std::string directory = temporaryDirectoryPath();
    std::vector<std::string> names;
    try {
        names = FileManager::defaultManager().contentsOfDirectory(directory);
    } catch (const NSError& error) {
        SXLogTo(SXSettings::fileHandling(), OSLogType::error,
                "Couldn't access Temp Directory " + error.localizedDescription());
        return;
    }
    int deleted = 0;
    for (const auto& name : names) {
        // Only the comparison uses the lowered name; the removal needs the name as listed, since a
        // file system may tell case apart. "Take.WAV" matches, "take.aiff" does not, because its
        // last four characters are "aiff".
        const std::string lower = lowercased(name);
        const bool audio = endsWith(lower, ".wav") || endsWith(lower, ".caf") || endsWith(lower, ".aif") ||
                           endsWith(lower, ".mp4") || endsWith(lower, ".m4a");
        if (!audio) continue;
        // Only plain files: a link is never followed (nor removed), a folder never emptied.
        const std::filesystem::path path = directory + name;
        std::error_code status;
        // With an error code the status call reports failure without throwing; an entry that has
        // vanished or cannot be examined does not count as a regular file and is skipped.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, status))) continue;
        std::error_code removal;
        std::filesystem::remove(path, removal);
        if (removal) {
            SXLogTo(SXSettings::fileHandling(), OSLogType::error,
                    "Couldn't delete " + name + " from Temp Directory " +
                        NSError::withErrno(removal.value()).localizedDescription());
            // One failed removal neither stops the loop nor enters the count.
            continue;
        }
        SXLogTo(SXSettings::fileHandling(), OSLogType::info, "\"" + name + "\" deleted.");
        ++deleted;
    }
    SXLogTo(SXSettings::fileHandling(), OSLogType::error, std::to_string(deleted) + " files deleted");
}

std::string description(AVAudioCommonFormat format) {
    switch (format) {
        case AVAudioCommonFormat::otherFormat: return "OtherFormat";
        case AVAudioCommonFormat::pcmFormatFloat32: return "PCMFormatFloat32";
        case AVAudioCommonFormat::pcmFormatFloat64: return "PCMFormatFloat64";
        case AVAudioCommonFormat::pcmFormatInt16: return "PCMFormatInt16";
        case AVAudioCommonFormat::pcmFormatInt32: return "PCMFormatInt32";
    }
    // Reached only by a value outside the cases above. The switch has no default label, so
    // compilers can warn when an enumerator is added without a case.
    std::fprintf(stderr, "Fatal error: Unknown Type\n");
    std::abort();
}
