#include "JackServerRegistry.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The registry's layout: a header of six 32-bit fields (magic, protocol, type, size, header length, entry length),
// then the eight servers, each a process id and a name of up to 256 bytes, padded to 264 bytes. A name is stored
// as "jack-<user id>:<server name>:".
constexpr const char* kRegistryPath = "/dev/shm/jack-shm-registry";
constexpr uint32_t kMagic = 0x4a41434b;  // "JACK", as the server stores it
constexpr std::size_t kHeaderFields = 6;
constexpr std::size_t kServers = 8;
constexpr std::size_t kServerBytes = 264;
constexpr std::size_t kNameBytes = 257;
constexpr std::size_t kServersStart = kHeaderFields * sizeof(uint32_t);
constexpr std::size_t kHeaderLength = kServersStart + kServers * kServerBytes;

std::optional<std::string> registryBytes() {
    std::ifstream in(kRegistryPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(kHeaderLength, '\0');
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return std::nullopt;
    uint32_t fields[kHeaderFields];
    std::memcpy(fields, bytes.data(), sizeof fields);
    if (fields[0] != kMagic || fields[4] != kHeaderLength) return std::nullopt;
    return bytes;
}

// The server's own name inside the stored one; none for a form this reader does not know.
std::optional<std::string> serverName(const std::string& stored) {
    const auto colon = stored.find(':');
    if (stored.rfind("jack-", 0) != 0 || colon == std::string::npos || stored.back() != ':' || colon + 1 >= stored.size())
        return std::nullopt;
    return stored.substr(colon + 1, stored.size() - colon - 2);
}

}  // namespace

bool JackServerRegistry::readable() { return registryBytes().has_value(); }

std::vector<JackServerRegistry::Entry> JackServerRegistry::entries() {
    std::vector<Entry> found;
    const auto bytes = registryBytes();
    if (!bytes) return found;
    for (std::size_t i = 0; i < kServers; ++i) {
        const char* server = bytes->data() + kServersStart + i * kServerBytes;
        int32_t pid = 0;
        std::memcpy(&pid, server, sizeof pid);
        const char* stored = server + sizeof pid;
        const std::string name(stored, strnlen(stored, kNameBytes));
        if (pid == 0 && name.empty()) continue;
        if (auto own = serverName(name)) found.push_back({pid_t(pid), *own});
    }
    return found;
}

std::optional<JackServerRegistry::Entry> JackServerRegistry::entryOf(const std::string& serverName) {
    for (auto& entry : entries())
        if (entry.name == serverName) return entry;
    return std::nullopt;
}

bool JackServerRegistry::holdsDeadEntry(const std::string& serverName) {
    const auto entry = entryOf(serverName);
    return entry && !processRuns(entry->pid);
}

bool JackServerRegistry::processRuns(pid_t pid) {
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    // The state follows the command name, which is in parentheses and may hold any character.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}
