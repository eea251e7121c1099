#pragma once

#include "CoreAudioTypes.h"
#include "FFmpegInput.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

// The audio of a compressed file decoded in order, a frame at a time, from the start of the stream or from one of
// its packets. Failures throw AVAudioFileError naming the path.
class FFmpegDecoding {
public:
    // Told of every packet just before the decoder gets it, after every frame of the packets before it was taken.
    using PacketObserver = std::function<void(const AVPacket&)>;

    explicit FFmpegDecoding(const std::filesystem::path& path);
    ~FFmpegDecoding();
    FFmpegDecoding(const FFmpegDecoding&) = delete;
    FFmpegDecoding& operator=(const FFmpegDecoding&) = delete;

    const AVCodecParameters& parameters() const;
    void setPacketObserver(PacketObserver observer) { observer_ = std::move(observer); }

    // The next decoded frame; none at the end of the stream. A damaged stream throws.
    const AVFrame* next();
    // Goes on from the packet found at that timestamp (MP4 and MOV, whose demuxer places by timestamp) or byte
    // position (raw AAC and MP3), as a decoder does after a seek: what it held is forgotten, and the encoder's
    // priming is dropped there only when it is the stream's first packet. Returns false, the decoding then being
    // unusable, when the demuxer cannot land on that very packet.
    bool seek(int64_t timestamp, int64_t bytePosition, bool streamStart);

    // Frames decoded by every decoding in this process so far (tests see what a seek costs).
    static uint64_t framesDecoded() { return framesDecoded_.load(std::memory_order_relaxed); }

private:
    void release();
    // A fresh decoder in place of the one there is.
    void openDecoder();
    // Hands the decoder the stream's next packet, or the end of the stream.
    void feed();
    // Reads the stream's next audio packet into packet_; false at its end.
    bool readPacket();
    [[noreturn]] void fail(OSStatus code, int error) const;
    [[noreturn]] void fail(OSStatus code, const std::string& why) const;

    std::filesystem::path path_;
    FFmpegInput input_;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool packetHeld_ = false;  // packet_ was read by a seek and waits for the decoder
    PacketObserver observer_;

    static inline std::atomic<uint64_t> framesDecoded_{0};
};
