/*
 * Turns an export request into a configured session and hands it to the export queue. The checks
 * run in order, from format, rate and range to the output path, and the first that fails ends the
 * request through the callback. Once the session is queued, the callback has moved along with it.
 */
#include "SXAudioFile.h"

#include "CMTimeRange.h"
#include "ExportFactory.h"
#include "FileManager.h"
#include "SXLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::string SXAudioFile::ExportFormat::extension() const {
    switch (value_) {
        case wav: return "wav";
        case aif: return "aif";
        case mp4: return "mp4";
        case m4a: return "m4a";
        case caf: return "caf";
    }
    return "";
}

AVFileType SXAudioFile::ExportFormat::fileType() const {
    switch (value_) {
        case wav: return AVFileTypeWAVE;
        case aif: return AVFileTypeAIFF;
        case mp4:
        case m4a: return AVFileTypeAppleM4A;
        case caf: return AVFileTypeCoreAudioFormat;
    }
    return AVFileTypeWAVE;
}

// Exports do not use this kept asset: exportAsynchronously() makes a fresh one for each session.
std::shared_ptr<AVURLAsset> SXAudioFile::internalAVAsset() {
    if (!internalAVAsset_) internalAVAsset_ = AVURLAsset::make(URL::fileURLWithPath(url()));
    return internalAVAsset_;
}

void SXAudioFile::exportAsynchronously(const std::string& name, BaseDirectory baseDir, ExportFormat exportFormat,
                                       int64_t fromSample, int64_t toSample, CompletionHandler callback) {
    // Holds the callback by reference, so it must not run after the callback is moved into the
    // queue at the end. Without a callback, a refusal is only logged.
    auto refuse = [&](const std::string& line, const NSError& error = cannotCreateFile()) {
        if (!line.empty()) SXLog(line);
        if (callback) callback(nullptr, error);
    };
    // Cleared first, so that a request refused before its session exists does not leave an earlier
    // request's session in place.
    setCurrentExportSession(nullptr);

    const std::string ext = AVAudioFileExtension::lowercasedFileExt(*this);
    static const std::string exportable[] = {"wav", "aif", "mp4", "m4a", "caf"};
    if (std::find(std::begin(exportable), std::end(exportable), ext) == std::end(exportable))
        return refuse("ERROR: SXAudioFile \"." + ext + "\" is not supported for export.");
    const bool sourceCompressed = ext == "m4a" || ext == "mp4";
    const std::string target = exportFormat.extension();
    if (sourceCompressed && !exportFormat.isCompressed())
        return refuse("ERROR SXAudioFile: cannot export from ." + fileExt() + " to ." + target);
    // Passthrough keeps the data as it is encoded, which suits PCM to PCM and compressed to
    // compressed, such as m4a to mp4. Only a source not counted as compressed, going to mp4 or
    // m4a, needs the encoding preset.
    const char* preset = !sourceCompressed && exportFormat.isCompressed() ? AVAssetExportPresetAppleM4A
                                                                          : AVAssetExportPresetPassthrough;

    // Frames are counted on a timescale of the file's rate: it must be whole and fit 32 bits.
    const double rate = sampleRate();
    // Written as a negated condition so that NaN, which fails every comparison, is refused too.
    // 44100 passes, 22050.5 does not.
    if (!(rate >= 1 && rate <= double(std::numeric_limits<int32_t>::max()) && rate == std::floor(rate)))
        return refuse("ERROR SXAudioFile export: the sample rate " + std::to_string(rate) + " cannot be a timescale");
    const int64_t count = samplesCount();
    const int64_t to = toSample == 0 ? count : std::min(toSample, count);
    // With 1000 frames, -200 to 0 gives frames 200 up to 1000, while a start of 5000 is cut to
    // 1000 and refused as empty. A negative end is refused as well, since no start lies below it.
    // The smallest int64_t is tested first because negating it would overflow.
    const int64_t lower = std::min(fromSample, count);
    if (lower == std::numeric_limits<int64_t>::min() || (lower < 0 ? -lower : lower) >= to)
        return refuse("ERROR SXAudioFile export: In time must be less than Out time");
    const int64_t from = lower < 0 ? -lower : lower;

    auto asset = AVURLAsset::make(URL::fileURLWithPath(url()));
    auto session = AVAssetExportSession::make(asset, preset);
    if (!session) return refuse("ERROR export: cannot create AVAssetExportSession");
    SXLog("internalExportSession session created");
    setCurrentExportSession(session);

    const std::string outputName = name.ends_with(target) ? name : name + "." + target;
    // A plain name only: the output stays in its folder.
    if (outputName.find('/') != std::string::npos || outputName == "." || outputName == "..")
        return refuse("ERROR export: \"" + outputName + "\" is not a file name");
    // For custom the output goes to the source file's own folder, whereas BaseDirectory::create()
    // refuses custom.
    URL folder;
    switch (baseDir.value()) {
        case BaseDirectory::temp: folder = FileManager::defaultManager().temporaryDirectory(); break;
        case BaseDirectory::documents: folder = FileManager::defaultManager().documentsDirectory(); break;
        case BaseDirectory::resources: return refuse("ERROR export: cannot create a file in applications resources");
        case BaseDirectory::custom: folder = directoryPath(); break;
    }
    const URL output = folder.appendingPathComponent(outputName);
    std::error_code error;
    if (!std::filesystem::exists(output.deletingLastPathComponent().fileSystemPath(), error))
        return refuse("ERROR export: directory \"" + output.deletingLastPathComponent().description() + "\" doesn't exist");
    // Exporting a.wav as "a" to wav with custom would otherwise name the source itself as output.
    if (FileManager::defaultManager().isSameFile(output, URL::fileURLWithPath(url())))
        return refuse("ERROR export: the output file is the source file");
    // An older file there is replaced only when the export succeeds.
    if (std::filesystem::exists(output.fileSystemPath(), error))
        SXLog("Export: Output file already exists, it is replaced once the export succeeds");

    session->setOutputURL(output);
    SXLog("Exporting to " + output.path());
    session->setOutputFileType(exportFormat.fileType());
    // The cast is exact because the rate was checked above. At 48000, frames 24000 to 96000 become
    // 0.5 s to 2 s with no rounding of either position.
    const auto timescale = int32_t(rate);
    session->setTimeRange(CMTimeRangeFromTimeToTime(CMTimeMake(from, timescale), CMTimeMake(to, timescale)));
    ExportFactory::queueExportSession(ExportSession{session, 0, std::move(callback)});
}
