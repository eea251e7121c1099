/*
 * Checks from the headers alone whether a file is a WAV, AIFF, CAF or AU container whose audio
 * data is all there. The first bytes choose the format; AU is settled from its fixed header, while
 * the others have their chunks walked until the audio chunk is found. The container is set only
 * when the check succeeds, and otherwise a problem text says why not.
 */
#include "AudioFileContainer.h"

#include <array>
#include <cstring>
#include <fstream>

namespace {

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. The bytes 24 08 00 00 (hex) read as 2084.
uint32_t le32(const unsigned char* b) { return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24; }
uint32_t be32(const unsigned char* b) { return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }
uint64_t be64(const unsigned char* b) { return uint64_t(be32(b)) << 32 | be32(b + 4); }

// Chunk headers are walked at most this many times: a file of tiny chunks cannot make the walk long.
constexpr int kMaxChunks = 4096;

}  // namespace

AudioFileContainerCheck AudioFileContainerCheck::inspect(const std::filesystem::path& path) {
    AudioFileContainerCheck result;
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error) {
        result.problem = "the file cannot be read";
        return result;
    }
    if (size == 0) {
        result.problem = "the file is empty";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = uint64_t(in.gcount());
    // Compares only bytes that were really read, so a short file fails the match instead of being
    // compared with the zero fill.
    auto magic = [&](std::size_t at, const char* text) { return got >= at + 4 && std::memcmp(head + at, text, 4) == 0; };

    AudioFileContainer container;
    uint64_t offset;
    std::size_t headerBytes;  // of one chunk header
    // The offset is where the first chunk starts, past the file header. A chunk header is a
    // four-byte id plus a size, of four bytes in WAV and AIFF and eight in CAF, hence 8 or 12.
    if (magic(0, "RIFF") && magic(8, "WAVE")) {
        container = AudioFileContainer::wav, offset = 12, headerBytes = 8;
    } else if (magic(0, "FORM") && (magic(8, "AIFF") || magic(8, "AIFC"))) {
        container = AudioFileContainer::aiff, offset = 12, headerBytes = 8;
    } else if (magic(0, "caff")) {
        container = AudioFileContainer::caf, offset = 8, headerBytes = 12;
    } else if (magic(0, ".snd")) {
        // AU: a fixed header giving where the data starts and how long it is (all ones: to the end).
        if (got < 12) {
            result.problem = "the file is truncated inside its header";
            return result;
        }
        const uint64_t start = be32(head + 4), bytes = be32(head + 8);
        if (start < 24 || start > size) {
            // The sum is done in 64 bits, so two large 32-bit header values cannot wrap and pass
            // as a small total.
            result.problem = "the file is truncated inside its header";
        } else if (bytes != 0xFFFFFFFFu && start + bytes > size) {
            result.problem = "the file is truncated: its audio data is shorter than its header says";
        } else {
            result.container = AudioFileContainer::au;
        }
        return result;
    } else {
        // A RIFF or FORM file too short to show its form type counts as truncated, not foreign.
        // With all 12 bytes present and another form type, it is foreign.
        bool known = magic(0, "RIFF") || magic(0, "FORM");
        result.problem = known && got < 12 ? "the file is truncated inside its header" : "not a WAV, AIFF, CAF or AU file";
        result.foreign = !(known && got < 12);
        return result;
    }
    if (got < 12 && container != AudioFileContainer::caf) {
        result.problem = "the file is truncated inside its header";
        return result;
    }

    const char* dataId = container == AudioFileContainer::aiff ? "SSND" : "data";
    for (int chunks = 0; chunks < kMaxChunks; ++chunks) {
        // Also guards the subtraction below: past this test the chunk's start is never beyond the
        // file size, so the space left cannot wrap.
        if (offset + headerBytes > size) break;
        unsigned char chunk[12] = {};
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(reinterpret_cast<char*>(chunk), std::streamsize(headerBytes));
        if (uint64_t(in.gcount()) < headerBytes) break;
        uint64_t bytes = container == AudioFileContainer::wav    ? le32(chunk + 4)
                         : container == AudioFileContainer::aiff ? be32(chunk + 4)
                                                                 : be64(chunk + 4);
        const uint64_t start = offset + headerBytes;
        const uint64_t available = size - start;
        const bool isData = std::memcmp(chunk, dataId, 4) == 0;
        if (isData) {
            // A CAF data chunk of unknown size (-1) runs to the end of the file, as its writer may leave it.
            if (container == AudioFileContainer::caf && bytes == ~uint64_t(0)) bytes = available;
            // In a 1000-byte WAV whose data starts at 44, 956 bytes are left, so a data size of
            // 2000 is reported as truncated.
            if (bytes > available) {
                result.problem = "the file is truncated: its audio data is shorter than its header says";
                return result;
            }
            result.container = container;
            return result;
        }
        if (bytes > available) {
            result.problem = "the file is truncated inside a chunk";
            return result;
        }
        // WAV and AIFF chunks of odd size are followed by a pad byte, CAF chunks are not: 5 bytes
        // starting at 20 put the next WAV header at 26. If the pad is missing at the end of the
        // file, the offset lands one past it and the test at the top ends the walk.
        offset = start + bytes + (container == AudioFileContainer::caf ? 0 : (bytes & 1));
    }
    // Reached when no further chunk header fits, one cannot be read in full, or the chunk limit is
    // used up.
    result.problem = "the file holds no audio data";
    return result;
}
