/*
 * Chooses the conversion path and holds the checks and helpers that the paths share. start
 * validates the URLs and the input's extension, then passes a once-only handler to
 * convertCompressed, convertAsset or convertToPCM. Each of those can also be called directly, so
 * each wraps its handler and checks the files again. The compressed-to-compressed path is carried
 * out here, by an export session that ends asynchronously.
 */
#include "SXConverter.h"

#include "AVAssetExportSession.h"
#include "FileManager.h"
#include "SXLog.h"
#include "SXSettings.h"

#include <algorithm>
#include <atomic>
#include <cctype>

std::string SXConverter::lowercasedExtension(const URL& url) {
    std::string text = url.pathExtension();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which non-ASCII bytes can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

SXConverter::CompletionHandler SXConverter::once(CompletionHandler handler) {
    // The flag is shared by all copies of the returned function, and exchange lets just one of
    // several racing threads through. An empty handler is accepted and simply not called.
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [handler = std::move(handler), called](std::optional<NSError> error) {
        if (!called->exchange(true) && handler) handler(std::move(error));
    };
}

const std::vector<std::string>& SXConverter::outputFormats() {
    static const std::vector<std::string> formats{"wav", "aif", "caf", "m4a"};
    return formats;
}

const std::vector<std::string>& SXConverter::inputFormats() {
    static const std::vector<std::string> formats = [] {
        // Extends a copy of outputFormats, so a format that can be written is also accepted as
        // input.
        auto all = outputFormats();
        for (const char* more : {"mp3", "snd", "au", "sd2", "aiff", "aifc", "aac", "mp4", "m4v", "mov", ""}) all.push_back(more);
        return all;
    }();
    return formats;
}

std::shared_ptr<SXConverter> SXConverter::make(std::optional<URL> inputURL, std::optional<URL> outputURL,
                                               std::optional<Options> options) {
    // make_shared cannot reach the protected constructor, so new is used here.
    return std::shared_ptr<SXConverter>(new SXConverter(std::move(inputURL), std::move(outputURL), std::move(options)));
}

bool SXConverter::isCompressed(const URL& url) {
    static const std::string compressed[] = {"m4a", "mp3", "mp4", "m4v", "mpg"};
    const std::string ext = lowercasedExtension(url);
    return std::find(std::begin(compressed), std::end(compressed), ext) != std::end(compressed);
}

NSError SXConverter::createError(const std::string& message, int64_t code) {
    return NSError(SXSettings::frameworkIdentifier() + ".SXConverter.error", code, {{NSLocalizedDescriptionKey, message}});
}

std::optional<NSError> SXConverter::missingFiles() const {
    if (!inputURL()) return createError("Input file can't be nil.");
    if (!outputURL()) return createError("Output file can't be nil.");
    // Writing over the file being read would destroy it before it is read.
    if (FileManager::defaultManager().isSameFile(*inputURL(), *outputURL())) return createError("The output file can't be the input file.");
    return std::nullopt;
}

// Needs the output URL to be set: without a format option its extension decides.
std::string SXConverter::outputFormat() const {
    const auto opts = options();
    if (opts && opts->format) return *opts->format;
    return lowercasedExtension(*outputURL());
}

void SXConverter::start(CompletionHandler completionHandler) {
    auto report = once(std::move(completionHandler));
    if (auto error = missingFiles()) return report(error);
    const std::string ext = lowercasedExtension(*inputURL());
    const auto& inputs = inputFormats();
    if (std::find(inputs.begin(), inputs.end(), ext) == inputs.end())
        return report(createError("The input file format isn't able to be processed."));
    // mp3 to m4a is exported, wav to m4a goes through convertAsset, and mp3 to wav through
    // convertToPCM. The output's extension decides this, even if the options name another format.
    if (isCompressed(*inputURL()) && isCompressed(*outputURL())) convertCompressed(report);
    else if (isCompressed(*outputURL())) convertAsset(report);
    else convertToPCM(report);
}

void SXConverter::convertCompressed(CompletionHandler completionHandler) {
    auto report = once(std::move(completionHandler));
    if (auto error = missingFiles()) return report(error);
    // The export writes an M4A file: only a name that says so may take it.
    const std::string ext = lowercasedExtension(*outputURL());
    if (ext != "m4a" && ext != "mp4") return report(createError("The output file format isn't able to be produced by this class."));
    auto session = AVAssetExportSession::make(AVURLAsset::make(*inputURL()), AVAssetExportPresetAppleM4A);
    if (!session) return report(createError("Unable to create the export session."));
    SXLog("Converting to AVAssetExportPresetAppleM4A with default settings.");
    session->setOutputURL(*outputURL());
    session->setOutputFileType(AVFileTypeAppleM4A);
    // The block holds the session, keeping it alive until the export ends. It does not capture the
    // converter, as createError is static.
    session->exportAsynchronously([session, report] {
        const auto status = session->status();
        if (status == AVAssetExportSessionStatus::failed || status == AVAssetExportSessionStatus::cancelled)
            report(session->error().value_or(createError("Conversion cancelled")));
        else
            report(std::nullopt);
    });
}
