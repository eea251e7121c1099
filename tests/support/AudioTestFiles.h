#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Sound files the tests make themselves, and what reading one back gives.
namespace AudioTestFiles {

// A folder of its own under the system's temporary folder, removed with the object.
struct ScratchFolder {
    explicit ScratchFolder(const std::string& tag);
    ~ScratchFolder();
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    std::filesystem::path path;
};

struct Tone {
    double sampleRate = 44100;
    uint32_t channels = 1;
    int64_t frames = 44100;
    double frequency = 1000;
    double amplitude = 0.5;
};

// Channel c of a tone: its sine, the channels a quarter cycle apart.
std::vector<float> toneChannel(const Tone& tone, uint32_t channel);

// Writes a tone through AVAudioFile: linear PCM of `bits` bits (float when asked) into WAV, AIFF or CAF by
// the path's extension, or AAC (bits 0) into an M4A file at `bitRate`.
void writeTone(const std::filesystem::path& path, const Tone& tone, int bits, bool isFloat = false, int bitRate = 128000);

// Writes float samples, one vector per channel (all of one length), into a 32-bit float WAV file at the rate.
void writeSamples(const std::filesystem::path& path, double sampleRate, const std::vector<std::vector<float>>& channels);

// Encodes a tone with an FFmpeg encoder ("libmp3lame", "aac") into a container ("mp3", "adts", "ipod"), with the
// encoder's options given as "name=value:name=value". False when this build has no such encoder or muxer.
bool encodeTone(const std::filesystem::path& path, const Tone& tone, const char* encoder, const char* muxer,
                int bitRate = 128000, const char* options = nullptr);

struct Decoded {
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;
    int64_t frames() const { return channels.empty() ? 0 : int64_t(channels[0].size()); }
};
// Every frame of a file AVAudioFile reads, as floats.
Decoded readAll(const std::filesystem::path& path);

std::vector<char> bytesOf(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<char>& bytes);

}  // namespace AudioTestFiles
