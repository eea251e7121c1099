#pragma once

#include "AVAssetReader.h"
#include "NSError.h"
#include "URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Converts one audio file into another format (rate, channels, bit depth, interleaving, container, linear
// PCM or AAC), choosing by the files' extensions:
//   PCM output                          the extended audio file service, streaming through one buffer
//   compressed output, other input      an asset reader feeding an asset writer on a queue of its own
//   compressed input and output         an export session with the AppleM4A preset (M4A or MP4 output)
// Every outcome reaches the completion handler, once: none on success, else the error. The output never
// replaces the input, and replaces an older file only once it is complete.
class SXConverter : public std::enable_shared_from_this<SXConverter> {
public:
    struct Options {
        std::optional<std::string> format;   // "wav", "aif", "caf", "m4a"; none: the output's extension
        std::optional<double> sampleRate;    // Hz; none: the input's
        std::optional<uint32_t> bitDepth;    // none: the input's
        std::optional<uint32_t> channels;    // none: the input's
        std::optional<bool> isInterleaved;   // none: as the input (asset conversion only)
        bool eraseFile = true;               // an existing output may be replaced (asset conversion only)

        // AAC bits per second; below 64000 stores 64000.
        uint32_t bitRate() const { return bitRate_; }
        void setBitRate(uint32_t bitRate) { bitRate_ = std::max<uint32_t>(bitRate, 64000); }

    private:
        uint32_t bitRate_ = 128000;
    };
    using CompletionHandler = std::function<void(std::optional<NSError>)>;

    static const std::vector<std::string>& outputFormats();
    static const std::vector<std::string>& inputFormats();

    static std::shared_ptr<SXConverter> make(std::optional<URL> inputURL, std::optional<URL> outputURL,
                                             std::optional<Options> options = std::nullopt);
    virtual ~SXConverter() = default;

    virtual std::optional<URL> inputURL() const { return inputURL_; }
    virtual void setInputURL(std::optional<URL> url) { inputURL_ = std::move(url); }
    virtual std::optional<URL> outputURL() const { return outputURL_; }
    virtual void setOutputURL(std::optional<URL> url) { outputURL_ = std::move(url); }
    virtual std::optional<Options> options() const { return options_; }
    virtual void setOptions(std::optional<Options> options) { options_ = std::move(options); }
    virtual std::shared_ptr<AVAssetReader> reader() const { return reader_; }
    virtual void setReader(std::shared_ptr<AVAssetReader> reader) { reader_ = std::move(reader); }

    // Picks the conversion by the files' extensions and runs it.
    virtual void start(CompletionHandler completionHandler);
    // On the caller's thread.
    virtual void convertToPCM(CompletionHandler completionHandler);
    // Prepares on the caller's thread, copies on a serial queue of its own.
    virtual void convertAsset(CompletionHandler completionHandler);
    // Ends on the export session's thread.
    virtual void convertCompressed(CompletionHandler completionHandler);

    // m4a, mp3, mp4, m4v and mpg (any case).
    static bool isCompressed(const URL& url);
    // An error in the converter's domain (the framework's identifier + ".SXConverter.error").
    static NSError createError(const std::string& message, int64_t code = 1);

protected:
    SXConverter(std::optional<URL> inputURL, std::optional<URL> outputURL, std::optional<Options> options)
        : inputURL_(std::move(inputURL)), outputURL_(std::move(outputURL)), options_(std::move(options)) {}

private:
    // A handler that passes on only the first report.
    static CompletionHandler once(CompletionHandler handler);
    // The checks every conversion starts with; the error to report, if any.
    std::optional<NSError> missingFiles() const;
    std::string outputFormat() const;
    static std::string lowercasedExtension(const URL& url);

    std::optional<URL> inputURL_, outputURL_;
    std::optional<Options> options_;
    std::shared_ptr<AVAssetReader> reader_;
};
